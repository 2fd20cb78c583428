// The game folder as a boundary: script paths whose '..' climbs above it
// name nothing, for every command and in both directions, and each such
// field is reported as a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "patch/engine_test_support.h"
#include "testsupport/file_modes.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// outer/game is the game folder; outer holds sentinels above it, and
// outer/beside a folder next to it.
struct BoundedGame {
  BoundedGame() {
    outer.Write("sentinel.txt", "above");
    outer.Write("sentinel.ltx", "[s]\r\nk=1\r\n");
    outer.Write("beside/sentinel.txt", "beside");
    outer.Write("beside/sub/deep.txt", "deep");
    outer.Write("game/keep.txt", "keep");
    outer.Write("game/gamedata/config/a.ltx", "[s]\r\nk = 10\r\n");
    outer.Write("game/gamedata/t.txt", "alpha\r\nbeta\r\n");
    outer.Write("game/temp/new.txt", "new");
    for (const char* line :
         {"Load@.\\gamedata\\t.txt@", "LTXLoad@.\\gamedata\\config\\a.ltx@",
          "LTXSelectSection@s@"}) {
      EXPECT_EQ(RunLine(engine, line), "") << line;
    }
    engine.set_warnings(&warnings);
  }

  TempDir outer;
  GameFolder dir{(outer / "game").string()};
  RecordingPrompt prompt;
  PatchEngine engine{dir, prompt};
  KeptWarnings warnings;
};

// Ways out of the game folder, each followed by a name of the folder that
// holds it ("sentinel.txt", "beside", ...).
const char* const kWaysOut[] = {
    "..\\",
    "../",
    ".\\..\\",
    "gamedata\\..\\..\\",
    "gamedata\\config\\..\\..\\..\\",
    "new\\..\\..\\",
    "..\\game\\..\\",
    "..\\\\",
};

// Ten levels up from anywhere below /tmp is the top of the file system.
constexpr std::string_view kTenUp = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\";

TEST(GameBoundaryTest, PathsAboveTheGameFolderNameNothingForEveryCommand) {
  // $ stands for a way out. Each row: the lines, and the message the last
  // line raises (a profile file that names nothing cannot be written).
  struct Row {
    std::vector<std::string> lines;
    std::string error;
    bool at_the_top = true;  // also tried at the top of the file system
  };
  const Row rows[] = {
      {{"CopyFile@keep.txt@$sentinel.txt@0@"}, ""},
      {{"CopyFile@keep.txt@$made.txt@0@"}, ""},
      {{"CopyFile@$sentinel.txt@.\\got.txt@0@"}, ""},
      {{"CopyFile@$sentinel.txt@$beside\\copy.txt@0@"}, ""},
      {{"DeleteFile@$sentinel.txt@"}, ""},
      {{"DeleteFile@$beside\\sentinel.txt@"}, ""},
      {{"MoveFile@keep.txt@$made.txt@"}, ""},
      {{"MoveFile@$sentinel.txt@.\\got.txt@"}, ""},
      {{"MoveFile@$beside@.\\beside@"}, ""},
      {{"CreateDir@$madedir@"}, ""},
      {{"CreateDir@$beside\\madedir\\@"}, ""},
      {{"DelDir@$beside@"}, ""},
      {{"DelDir@$beside\\*@"}, ""},
      // Never tried at the top: a fault here must not empty the system.
      {{"DelDir@$*@"}, "", false},
      {{"DelDir@$@"}, "", false},
      {{"MoveDir@$beside@.\\gamedata\\b@"}, ""},
      {{"MoveDir@$beside\\*@.\\gamedata\\b@"}, ""},
      {{"MoveDir@.\\temp@$beside@"}, ""},
      {{"MoveDir@.\\temp\\*@$beside\\@"}, ""},
      {{"CopyDir@$beside@.\\gamedata\\b@"}, ""},
      {{"CopyDir@$beside\\*.txt@.\\gamedata\\b@"}, ""},
      {{"CopyDir@.\\temp@$beside\\@"}, ""},
      {{"CopyDir@.\\temp\\new.txt@$made.txt@"}, ""},
      {{"LTXLoad@$sentinel.ltx@", "LTXSetValue@k@5@"},
       "Unable to write to $sentinel.ltx"},
      {{"LTXLoad@$made.ltx@", "LTXSetValue@k@5@"},
       "Unable to write to $made.ltx"},
      {{"LTXLoad@$sentinel.ltx@", "LTXDeleteKey@k@"}, ""},
      {{"LTXLoad@$sentinel.ltx@", "LTXDeleteSection@@"}, ""},
      {{"Load@$sentinel.txt@"}, ""},
      {{"Load@$beside\\sub\\deep.txt@"}, ""},
  };
  std::vector<std::string> ways(std::begin(kWaysOut), std::end(kWaysOut));
  ways.emplace_back(kTenUp);
  for (const std::string& way : ways) {
    for (const Row& row : rows) {
      if (way == kTenUp && !row.at_the_top) continue;
      BoundedGame g;
      const auto before = Tree(g.outer.path());
      std::string error;
      std::vector<std::string> expected_warnings;
      for (const std::string& written : row.lines) {
        // Each path field that leaves is reported once, as written.
        std::string line;
        size_t start = 0;
        for (size_t at; (at = written.find('@', start)) != std::string::npos;
             start = at + 1) {
          std::string field = written.substr(start, at - start);
          if (size_t way_at = field.find('$'); way_at != std::string::npos) {
            field.replace(way_at, 1, way);
            if (start != 0) {
              expected_warnings.push_back(field + " leaves the game folder");
            }
          }
          line += field + "@";
        }
        error = RunLine(g.engine, line);
      }
      std::string want_error = row.error;
      if (size_t at = want_error.find('$'); at != std::string::npos) {
        want_error.replace(at, 1, way);
      }
      const std::string where = way + " | " + row.lines.back();
      EXPECT_EQ(error, want_error) << where;
      // Nothing above, beside or in the game folder changed: the lines act
      // as on a missing path.
      EXPECT_EQ(Tree(g.outer.path()), before) << where;
      EXPECT_FALSE(fs::exists("/made.txt")) << where;
      EXPECT_FALSE(fs::exists("/madedir")) << where;
      EXPECT_EQ(g.warnings.messages, expected_warnings) << where;
      // The text buffer and the LTX file kept theirs.
      EXPECT_EQ(g.engine.text_file(), ".\\gamedata\\t.txt") << where;
    }
  }
}

TEST(GameBoundaryTest, DotDotThatStaysInsideKeepsWorking) {
  BoundedGame g;
  const std::string lines[] = {
      "CopyFile@gamedata\\..\\keep.txt@gamedata\\config\\..\\k2.txt@0@",
      "CreateDir@.\\gamedata\\x\\..\\made\\@",
      "MoveFile@gamedata\\made\\..\\k2.txt@gamedata\\..\\gamedata\\made\\k3."
      "txt@",
      "LTXLoad@gamedata\\made\\..\\config\\a.ltx@",
      "LTXSetValue@k@+1@",
      "Load@gamedata\\config\\..\\t.txt@",
      "SetStrNum@1@changed@",
      "CopyDir@temp\\..\\temp@gamedata\\..\\copied@",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(RunLine(g.engine, line), "") << line;
  }
  EXPECT_TRUE(g.warnings.messages.empty());
  EXPECT_EQ(g.outer.Read("game/gamedata/made/k3.txt"), "keep");
  EXPECT_EQ(g.outer.Read("game/gamedata/config/a.ltx"), "[s]\r\nk = 11\r\n");
  EXPECT_EQ(g.outer.Read("game/gamedata/t.txt"), "changed\r\nbeta\r\n");
  EXPECT_EQ(g.outer.Read("game/copied/new.txt"), "new");
}

// A link that the user made in the game folder is followed; what the link
// leads to is the user's choice.
TEST(GameBoundaryTest, LinksMadeByTheUserAreFollowed) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  BoundedGame g;
  std::error_code ec;
  fs::create_directory_symlink(g.outer / "beside", g.outer / "game" / "linked",
                               ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  EXPECT_EQ(RunLine(g.engine, "CopyFile@keep.txt@linked\\sub\\k.txt@0@"), "");
  EXPECT_EQ(g.outer.Read("beside/sub/k.txt"), "keep");
  EXPECT_TRUE(g.warnings.messages.empty());
}

}  // namespace
}  // namespace mirvald::testing
