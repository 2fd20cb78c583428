// The file and folder commands as script lines, on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch/engine_test_support.h"
#include "testsupport/file_modes.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// The single-scenario tests use the folder, engine and prompt that come with the fixture. The
// table tests build their own for each row, so that no file left by one row can decide the result
// of the next.
class FileCommandsTest : public EngineTest {};

// Each row writes its files, runs one CopyFile, MoveFile or DeleteFile line and compares the
// folder with what the row expects. Rows where the command can do nothing list the untouched files
// too, so a wrong overwrite or deletion shows.
TEST_F(FileCommandsTest, CopyMoveAndDeleteFiles) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // file, bytes
    std::string line;
    // Since empty bytes mean absent, a row cannot expect a file of zero length; give every file
    // that must exist some content.
    std::vector<std::pair<std::string, std::string>> after;  // "" = absent
  };
  // The last CopyFile field decides what happens when the target exists: with a.txt holding A and
  // b.txt holding B, flag 1 leaves B in b.txt and flag 0 puts A there. MoveFile has no such field
  // and leaves an existing target alone.
  const Row rows[] = {
      {"copy to a new name",
       {{"a.txt", "A"}},
       "CopyFile@a.txt@b.txt@0@",
       {{"a.txt", "A"}, {"b.txt", "A"}}},
      {"copy keeps an existing target with a true flag",
       {{"a.txt", "A"}, {"b.txt", "B"}},
       "CopyFile@a.txt@b.txt@1@",
       {{"a.txt", "A"}, {"b.txt", "B"}}},
      {"copy replaces an existing target with a false flag",
       {{"a.txt", "A"}, {"b.txt", "B"}},
       "CopyFile@a.txt@b.txt@0@",
       {{"a.txt", "A"}, {"b.txt", "A"}}},
      {"copy reaches folders written in another letter case",
       {{"gamedata/config/a.txt", "A"}},
       "CopyFile@.\\Gamedata\\CONFIG\\A.TXT@.\\GAMEDATA\\b.txt@0@",
       {{"gamedata/b.txt", "A"}}},
      {"copy of a missing source does nothing",
       {},
       "CopyFile@missing.txt@b.txt@0@",
       {{"b.txt", ""}}},
      {"copy into a missing folder does nothing",
       {{"a.txt", "A"}},
       "CopyFile@a.txt@.\\nofolder\\b.txt@0@",
       {{"nofolder", ""}}},
      {"move to a new name",
       {{"a.txt", "A"}},
       "MoveFile@a.txt@.\\b.txt@",
       {{"a.txt", ""}, {"b.txt", "A"}}},
      {"move onto an existing file does nothing",
       {{"a.txt", "A"}, {"b.txt", "B"}},
       "MoveFile@a.txt@b.txt@",
       {{"a.txt", "A"}, {"b.txt", "B"}}},
      {"move of a missing source does nothing",
       {},
       "MoveFile@a.txt@b.txt@",
       {{"b.txt", ""}}},
      {"delete a file",
       {{"gamedata/a.txt", "A"}},
       "DeleteFile@.\\gamedata\\a.txt@",
       {{"gamedata/a.txt", ""}}},
      {"delete a missing file does nothing",
       {{"b.txt", "B"}},
       "DeleteFile@a.txt@",
       {{"b.txt", "B"}}},
      {"delete of a folder does nothing",
       {{"gamedata/a.txt", "A"}},
       "DeleteFile@gamedata@",
       {{"gamedata/a.txt", "A"}}},
      {"drive-letter source names nothing",
       {{"b.txt", "B"}},
       "CopyFile@C:\\b.txt@c.txt@0@",
       {{"b.txt", "B"}, {"c.txt", ""}}},
      {"drive-letter target names nothing",
       {{"b.txt", "B"}},
       "CopyFile@b.txt@C:\\c.txt@0@",
       {{"b.txt", "B"}, {"C:", ""}, {"C:\\c.txt", ""}}},
      {"drive-letter delete names nothing",
       {{"b.txt", "B"}},
       "DeleteFile@C:b.txt@",
       {{"b.txt", "B"}}},
      {"network path names nothing",
       {{"b.txt", "B"}},
       "MoveFile@b.txt@\\\\server\\share\\b.txt@",
       {{"b.txt", "B"}}},
  };
  for (const Row& row : rows) {
    TempDir game;
    GameFolder dir(game.str());
    RecordingPrompt prompt;
    PatchEngine engine(dir, prompt);
    // The files are written after the folder object and the engine are built, so a row also
    // depends on names being looked up when the command runs, not when these objects are made.
    for (const auto& [name, bytes] : row.before) game.Write(name, bytes);
    // No row expects an error text: a missing source, an existing move target or a path that names
    // nothing must not stop the script.
    EXPECT_EQ(RunLine(engine, row.line), "") << row.name;
    for (const auto& [name, bytes] : row.after) {
      if (bytes.empty()) {
        // The name is checked as spelled because a backslash is an ordinary character in file
        // names on some systems. A drive-letter target handled wrongly could then turn up inside
        // the game folder as C: or as one file called C:\c.txt.
        EXPECT_FALSE(testing::ExistsAsSpelled(game.path(), name))
            << row.name << ": " << name;
      } else {
        EXPECT_EQ(game.Read(name), bytes) << row.name << ": " << name;
      }
    }
  }
}

// Separates three outcomes of CreateDir: the whole chain is made, nothing is made without an
// error, or an empty field raises an error.
TEST_F(FileCommandsTest, CreateDirBuildsTheChain) {
  struct Row {
    const char* name;
    std::string line;
    std::string error;
    std::vector<std::string> exist;
    std::vector<std::string> absent;
  };
  // Length matters for short names: an empty field raises the error, the two characters of "ab"
  // are passed over silently, and "newdir" is made. Without its closing @, "newdir" is not taken
  // as a field at all, so that line fails just like the empty one.
  const Row rows[] = {
      {"three missing levels",
       "CreateDir@.\\gamedata\\config\\weapons@",
       "",
       {"gamedata/config/weapons"},
       {}},
      {"trailing backslash",
       "CreateDir@.\\gamedata\\config\\weapons\\@",
       "",
       {"gamedata/config/weapons"},
       {}},
      {"forward slashes",
       "CreateDir@./gamedata/config@",
       "",
       {"gamedata/config"},
       {}},
      {"two characters are too few", "CreateDir@ab@", "", {}, {"ab"}},
      {"empty field", "CreateDir@@", "Unable to create directory", {}, {}},
      {"missing @ gives an empty field",
       "CreateDir@newdir",
       "Unable to create directory",
       {},
       {"newdir"}},
      {"bare name lies in the game folder",
       "CreateDir@newdir@",
       "",
       {"newdir"},
       {}},
      {"relative chain without .\\",
       "CreateDir@gamedata\\config@",
       "",
       {"gamedata/config"},
       {}},
      {"drive letter names nothing",
       "CreateDir@C:\\games\\x@",
       "",
       {},
       {"C:", "games", "C:\\games"}},
      {"network path names nothing",
       "CreateDir@\\\\server\\share\\x@",
       "",
       {},
       {"server", "share"}},
  };
  for (const Row& row : rows) {
    TempDir game;
    GameFolder dir(game.str());
    RecordingPrompt prompt;
    PatchEngine engine(dir, prompt);
    EXPECT_EQ(RunLine(engine, row.line), row.error) << row.name;
    // Checking the deepest folder is enough, since it cannot exist without each level above it.
    for (const std::string& d : row.exist) {
      EXPECT_TRUE(fs::is_directory(game / d)) << row.name << ": " << d;
    }
    for (const std::string& d : row.absent) {
      EXPECT_FALSE(testing::ExistsAsSpelled(game.path(), d))
          << row.name << ": " << d;
    }
    // A row that expects no folder also expects nothing else, which catches a folder made under a
    // name that the absent list doesn't mention.
    if (row.exist.empty()) {
      EXPECT_TRUE(fs::is_empty(game.path())) << row.name;
    }
  }
}

TEST_F(FileCommandsTest, CreateDirOfAnExistingFolderChangesNothing) {
  tmp_.Write("gamedata/config/a.ltx", "x");
  EXPECT_EQ(Run("CreateDir@.\\GAMEDATA\\Config@"), "");
  EXPECT_EQ(tmp_.Read("gamedata/config/a.ltx"), "x");
  // On a file system that tells letter case apart, a wrong lookup would make a second folder
  // GAMEDATA beside gamedata. The check goes by spelling so that gamedata itself isn't taken for
  // it where case is ignored.
  EXPECT_FALSE(testing::ExistsAsSpelled(tmp_.path(), "GAMEDATA"));
  // A missing level below an existing one written in another case is made
  // inside the existing folder.
  EXPECT_EQ(Run("CreateDir@.\\GAMEDATA\\Config\\new@"), "");
  EXPECT_TRUE(fs::is_directory(tmp_ / "gamedata/config/new"));
}

TEST_F(FileCommandsTest, DelDirRemovesTheTreeWithoutAsking) {
  tmp_.Write("gamedata/config/a.ltx", "x");
  tmp_.Write("gamedata/textures/t.dds", "t");
  // A file outside the deleted tree, to show that DelDir stops at the named folder.
  tmp_.Write("keep.txt", "k");
  EXPECT_EQ(Run("DelDir@.\\gamedata@"), "");
  EXPECT_FALSE(tmp_.Exists("gamedata"));
  EXPECT_EQ(tmp_.Read("keep.txt"), "k");
  // The prompt records each question put to the user; none may come up even though the folder
  // holds files.
  EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(FileCommandsTest, FolderCommandsOnMissingSourcesLetTheScriptGoOn) {
  tmp_.Write("keep/file.txt", "k");
  // CreateDir comes last on purpose: the folder "after" can exist only if the three commands
  // before it, each with a missing source, let the script continue.
  EXPECT_EQ(RunAll({"DelDir@.\\missing@", "MoveDir@.\\missing@.\\to@",
                    "CopyDir@.\\missing\\*@.\\to@", "CreateDir@.\\after@"}),
            "");
  EXPECT_TRUE(fs::is_directory(tmp_ / "after"));
  // Neither MoveDir nor CopyDir may leave an empty destination behind when there was nothing to
  // transfer.
  EXPECT_FALSE(tmp_.Exists("to"));
  EXPECT_EQ(tmp_.Read("keep/file.txt"), "k");
}

// An empty name joined to the game folder would be the game folder itself, and DelDir would then
// wipe the whole game. These lines cover the ways a field can end up empty, be only a root, or
// point to a drive or a network share.
TEST_F(FileCommandsTest, DelDirOfNamesThatNameNothingKeepsTheGameFolder) {
  tmp_.Write("gamedata/a.txt", "a");
  tmp_.Write("b.txt", "b");
  // The files are not written again between lines, so they have to survive all of them; checking
  // after each one tells which line did the damage.
  for (std::string_view line :
       {"DelDir@@", "DelDir@", "DelDir", "DelDir@C:\\@", "DelDir@C:@",
        "DelDir@\\@", "DelDir@/@", "DelDir@\\\\server\\share@"}) {
    EXPECT_EQ(Run(line), "") << line;
    EXPECT_EQ(tmp_.Read("gamedata/a.txt"), "a") << line;
    EXPECT_EQ(tmp_.Read("b.txt"), "b") << line;
  }
}

// The destination decides where the tree lands. If gamedata is missing, temp/mod becomes gamedata
// and its file is gamedata/config/a.ltx; if gamedata exists, mod goes inside it and the file is
// gamedata/mod/config/a.ltx.
TEST_F(FileCommandsTest, CopyDirAndMoveDirPlaceTheFolder) {
  struct Row {
    const char* name;
    std::string line;
    std::vector<std::string> before_dirs;
    std::vector<std::pair<std::string, std::string>> after;  // "" = absent
  };
  // With a pattern, the matching files go straight into the destination and subfolders stay
  // behind: even a bare * takes r.txt but not config.
  const Row rows[] = {
      {"copy to a missing destination",
       "CopyDir@.\\temp\\mod@.\\gamedata@",
       {},
       {{"gamedata/config/a.ltx", "A"}, {"temp/mod/config/a.ltx", "A"}}},
      {"copy into an existing destination",
       "CopyDir@.\\temp\\mod@.\\gamedata@",
       {"gamedata"},
       {{"gamedata/mod/config/a.ltx", "A"}}},
      {"copy of a pattern",
       "CopyDir@.\\temp\\mod\\*.txt@.\\gamedata@",
       {},
       {{"gamedata/r.txt", "R"}, {"gamedata/config", ""}}},
      {"a star takes files only",
       "CopyDir@.\\temp\\mod\\*@.\\gamedata@",
       {},
       {{"gamedata/r.txt", "R"},
        {"gamedata/config", ""},
        {"temp/mod/config/a.ltx", "A"}}},
      {"move to a missing destination",
       "MoveDir@.\\temp\\mod@.\\gamedata@",
       {},
       {{"gamedata/config/a.ltx", "A"}, {"temp/mod", ""}}},
      {"move reaches a source in another letter case",
       "MoveDir@.\\TEMP\\Mod@.\\gamedata@",
       {},
       {{"gamedata/config/a.ltx", "A"}, {"temp/mod", ""}}},
  };
  for (const Row& row : rows) {
    TempDir game;
    GameFolder dir(game.str());
    RecordingPrompt prompt;
    PatchEngine engine(dir, prompt);
    // Every row starts from the same source: one file in a subfolder and one at the top, so
    // whole-tree and files-only transfers give different results.
    game.Write("temp/mod/config/a.ltx", "A");
    game.Write("temp/mod/r.txt", "R");
    for (const std::string& d : row.before_dirs) {
      fs::create_directories(game / d);
    }
    EXPECT_EQ(RunLine(engine, row.line), "") << row.name;
    for (const auto& [name, bytes] : row.after) {
      if (bytes.empty()) {
        EXPECT_FALSE(testing::ExistsAsSpelled(game.path(), name))
            << row.name << ": " << name;
      } else {
        EXPECT_EQ(game.Read(name), bytes) << row.name << ": " << name;
      }
    }
  }
}

TEST_F(FileCommandsTest, CopyDirAsksBeforeReplacingAFile) {
  tmp_.Write("temp/mod/a.ltx", "new");
  tmp_.Write("temp/mod/b.ltx", "b");
  tmp_.Write("gamedata/mod/a.ltx", "old");
  // gamedata exists, so the source goes to gamedata/mod. There a.ltx meets an old file while b.ltx
  // is new, which is why exactly one question is expected.
  EXPECT_EQ(Run("CopyDir@.\\temp\\mod@.\\gamedata@"), "");
  // Must be an ASSERT, because the next line reads the first element and would run past the end of
  // an empty list.
  ASSERT_EQ(prompt_.asked.size(), 1u);
  EXPECT_EQ(fs::path(prompt_.asked[0]), tmp_ / "gamedata/mod/a.ltx");
  EXPECT_EQ(tmp_.Read("gamedata/mod/a.ltx"), "new");
  EXPECT_EQ(tmp_.Read("gamedata/mod/b.ltx"), "b");
}

}  // namespace
}  // namespace mirvald::testing
