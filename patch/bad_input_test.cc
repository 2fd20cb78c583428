// Hostile and malformed script lines: each ends in its message or does
// nothing, and never takes down the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "patch/engine_test_support.h"
#include "testsupport/file_modes.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;
using std::string_literals::operator""s;

// Every file below the game folder with its bytes, to compare before and
// after a line.
std::vector<std::pair<std::string, std::string>> Snapshot(
    const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Folders are listed with a fixed text in place of bytes, so an empty folder that appears or
    // vanishes also changes the snapshot.
    files.emplace_back(rel,
                       e.is_regular_file() ? ReadBytes(e.path()) : "<dir>");
  }
  // Directory iteration has no specified order; without sorting, two snapshots of the same tree
  // could differ.
  std::sort(files.begin(), files.end());
  return files;
}

// A game folder with a text buffer loaded and an LTX selection made.
// A game folder with an LTX file and a text file, and an engine that has
// loaded the text file and selected section s of the LTX file.
struct PreparedGame {
  PreparedGame() {
    game.Write("gamedata/config/a.ltx", "[s]\r\nk = 10\r\n");
    game.Write("gamedata/t.txt", "alpha\r\nbeta\r\n");
    game.Write("keep.txt", "keep");
    for (const char* line :
         {"Load@.\\gamedata\\t.txt@", "LTXLoad@.\\gamedata\\config\\a.ltx@",
          "LTXSelectSection@s@"}) {
      // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
      // used in a constructor.
      EXPECT_EQ(RunLine(engine, line), "") << line;
    }
  }

  // The order of these members matters twice. dir is built from game, and engine from dir and
  // prompt, so each must come after what it uses; and the tests unpack the struct by position with
  // a structured binding, so a moved or added member has to be matched there.
  TempDir game;
  GameFolder dir{game.str()};
  RecordingPrompt prompt;
  PatchEngine engine{dir, prompt};
};

// A field that is missing is read as empty. Commands that need a number or a boolean then fail in
// the conversion, while an empty file name mostly does nothing; CreateDir is the one here that
// raises an error for it.
TEST(BadInputTest, EveryCommandWithMissingFields) {
  struct Row {
    std::string line;
    std::string error;
    bool changes_files;  // a save or write that may rewrite a file
  };
  // CopyFile@@@1@ shows that empty names raise nothing once the boolean is valid. SetStrNum@1@ has
  // a valid number and an empty text, so it may write the buffer and is marked as changing files.
  const Row rows[] = {
      {"CopyFile@", "'' is not a valid boolean value", false},
      {"CopyFile@keep.txt@", "'' is not a valid boolean value", false},
      {"CopyFile@@@1@", "", false},
      {"DeleteFile@", "", false},
      {"MoveFile@", "", false},
      {"MoveFile@keep.txt@", "", false},
      {"CreateDir@", "Unable to create directory", false},
      {"DelDir@", "", false},
      {"MoveDir@", "", false},
      {"MoveDir@.\\gamedata@", "", false},
      {"CopyDir@", "", false},
      {"CopyDir@.\\gamedata@", "", false},
      {"LTXDeleteKey@", "", true},
      {"Load@", "", false},
      {"DelStrNum@", "'' is not a valid integer value", false},
      {"SetStrNum@", "'' is not a valid integer value", false},
      {"SetStrNum@1@", "", true},
      {"InsertStrNum@", "'' is not a valid integer value", false},
      {"MoveStrNum@", "'' is not a valid integer value", false},
      {"MoveStrNum@1@", "'' is not a valid integer value", false},
      {"DelStr@", "", true},
      {"SetStr@", "", true},
      {"SetStr@alpha@", "", true},
      {"InsertStr@", "", true},
      {"InsertStr@x@", "", true},
      {"LTXDeleteSection", "", false},  // no '@': names no command
      {"LTXSelectSection@", "", false},
      {"LTXLoad@", "", false},
  };
  for (const Row& row : rows) {
    // A fresh folder and engine for each row, so that a line which rewrites a file or changes the
    // selection cannot affect the next.
    PreparedGame prepared;
    auto& [game, dir, prompt, engine] = prepared;
    const auto before = Snapshot(game.path());
    EXPECT_EQ(RunLine(engine, row.line), row.error) << row.line;
    if (!row.changes_files) {
      EXPECT_EQ(Snapshot(game.path()), before) << row.line;
    }
    // Checked for the rows that may write as well: they may touch the loaded files, but not this
    // one.
    EXPECT_EQ(game.Read("keep.txt"), "keep") << row.line;
  }
}

TEST(BadInputTest, LtxCommandsWithEmptyFieldsAfterAnEmptySelection) {
  struct Row {
    std::string line;
    std::string error;
    std::string ltx_after;  // once the empty section is chosen
  };
  const std::string ltx = "[s]\r\nk = 10\r\n";
  const Row rows[] = {
      {"LTXSetValue@", "No LTX file selected (LTXLoad)", "=\r\n" + ltx},
      {"LTXSetValue@@@", "No LTX file selected (LTXLoad)", "=\r\n" + ltx},
      {"LTXDeleteSection@", "No LTX file selected (LTXLoad)", ltx},
      {"LTXDeleteKey@", "No LTX file selected (LTXLoad)", ltx},
  };
  for (const Row& row : rows) {
    PreparedGame prepared;
    auto& [game, dir, prompt, engine] = prepared;
    ASSERT_EQ(RunLine(engine, "LTXLoad@@"), "");
    const auto before = Snapshot(game.path());
    EXPECT_EQ(RunLine(engine, row.line), row.error) << row.line;
    EXPECT_EQ(Snapshot(game.path()), before) << row.line;
    // The empty section is the lines before the first header: an empty key
    // goes there, and nothing else changes.
    ASSERT_EQ(RunLine(engine, "LTXLoad@.\\gamedata\\config\\a.ltx@"), "");
    ASSERT_EQ(RunLine(engine, "LTXSelectSection@@"), "");
    EXPECT_EQ(RunLine(engine, row.line), "") << row.line;
    EXPECT_EQ(game.Read("gamedata/config/a.ltx"), row.ltx_after) << row.line;
  }
}

TEST(BadInputTest, LinesOfOnlyAt) {
  PreparedGame prepared;
  auto& [game, dir, prompt, engine] = prepared;
  const auto before = Snapshot(game.path());
  // The command name before the first '@' is empty, so the line does nothing however many empty
  // fields follow.
  for (size_t n : {1, 2, 3, 4, 11, 12, 100, 100000}) {
    EXPECT_EQ(RunLine(engine, std::string(n, '@')), "") << n;
  }
  EXPECT_EQ(Snapshot(game.path()), before);
  // Both selections survive, which shows that the empty fields did not reach LTXLoad or Load as
  // empty names.
  EXPECT_EQ(engine.ltx_file(), ".\\gamedata\\config\\a.ltx");
  EXPECT_EQ(engine.text_file(), ".\\gamedata\\t.txt");
}

TEST(BadInputTest, VeryLongLines) {
  PreparedGame prepared;
  auto& [game, dir, prompt, engine] = prepared;
  const std::string long_text(100000, 'x');

  // A long value and a long key are written and read back whole.
  EXPECT_EQ(RunLine(engine, "LTXSetValue@k@" + long_text + "@"), "");
  EXPECT_EQ(RunLine(engine, "LTXSetValue@" + long_text + "@v@"), "");
  {
    TIniFile ini(dir, ".\\gamedata\\config\\a.ltx");
    EXPECT_EQ(ini.ReadString("s", "k", ""), long_text);
    EXPECT_EQ(ini.ReadString("s", long_text, ""), "v");
  }
  // The message quotes the long text whole but without the leading '+', which marks an addition
  // and is not part of the number.
  EXPECT_EQ(RunLine(engine, "LTXSetValue@k@+" + long_text + "@"),
            "'" + long_text + "' is not a valid integer value");
  // The key n does not exist yet. A text of 100000 zeros and a 7 is stored as plain 7, so leading
  // zeros neither overflow nor reach the file.
  EXPECT_EQ(
      RunLine(engine, "LTXSetValue@n@+" + std::string(100000, '0') + "7@"), "");
  EXPECT_EQ(
      TIniFile(dir, ".\\gamedata\\config\\a.ltx").ReadString("s", "n", ""),
      "7");

  // A long line of the text buffer, and long search texts.
  EXPECT_EQ(RunLine(engine, "SetStrNum@1@" + long_text + "@"), "");
  EXPECT_EQ(RunLine(engine, "SetStr@" + long_text + "@short@"), "");
  EXPECT_EQ(game.Read("gamedata/t.txt"), "short\r\nbeta\r\n");
  EXPECT_EQ(RunLine(engine, "DelStr@" + long_text + "@"), "");
  EXPECT_EQ(RunLine(engine, "DelStrNum@" + long_text + "@"),
            "'" + long_text + "' is not a valid integer value");

  // Long names name nothing that exists, and create nothing.
  const auto before = Snapshot(game.path());
  // The snapshot above is taken only now because the earlier lines changed files on purpose.
  // CreateDir with an overlong name stays silent, unlike CreateDir with an empty one.
  for (const std::string& line :
       {"CopyFile@keep.txt@" + long_text + "@0@",
        "CopyFile@" + long_text + "@keep2.txt@0@",
        "MoveFile@keep.txt@" + long_text + "@", "DeleteFile@" + long_text + "@",
        "CreateDir@" + long_text + "@", "DelDir@" + long_text + "@",
        "CopyDir@.\\gamedata@" + long_text + "@",
        "MoveDir@" + long_text + "@x@", "Load@" + long_text + "@"}) {
    // The label is cut to 20 characters to keep the long text out of it.
    EXPECT_EQ(RunLine(engine, line), "") << line.substr(0, 20);
  }
  EXPECT_EQ(Snapshot(game.path()), before);
  EXPECT_EQ(engine.text_file(), ".\\gamedata\\t.txt");
  // LTXLoad accepts a name without needing the file, so the trouble shows only at the first write.
  // That the write is reached at all shows that section s is still selected.
  EXPECT_EQ(RunLine(engine, "LTXLoad@" + long_text + "@"), "");
  EXPECT_EQ(RunLine(engine, "LTXSetValue@k@1@"),
            "Unable to write to " + long_text);
}

TEST(BadInputTest, NulBytesInFields) {
  PreparedGame prepared;
  auto& [game, dir, prompt, engine] = prepared;
  // A name holding a NUL is not cut at it: it does not name keep.txt.
  const auto before = Snapshot(game.path());
  // The s suffix builds a std::string with its full length; as plain literals these lines would
  // end at the NUL. When adding one, do not put an octal digit right after \0, as it would become
  // part of the escape.
  for (const std::string& line :
       {"DeleteFile@keep.txt\0junk@"s, "CopyFile@keep.txt\0x@copy.txt@0@"s,
        "CopyFile@keep.txt@copy.txt\0x@0@"s, "MoveFile@keep.txt\0@moved.txt@"s,
        "DelDir@keep.txt\0@"s, "DelDir@.\\gamedata\0x@"s,
        "MoveDir@.\\gamedata\0@.\\g2@"s, "CreateDir@.\\new\0dir@"s,
        "Load@keep.txt\0@"s}) {
    EXPECT_EQ(RunLine(engine, line), "") << line;
  }
  EXPECT_EQ(Snapshot(game.path()), before);
  EXPECT_EQ(engine.text_file(), ".\\gamedata\\t.txt");
  // NUL bytes in keys, values and buffer lines are data.
  EXPECT_EQ(RunLine(engine, "LTXSetValue@k\0ey@va\0lue@"s), "");
  EXPECT_EQ(
      TIniFile(dir, ".\\gamedata\\config\\a.ltx").ReadString("s", "k\0ey"s, ""),
      "va\0lue"s);
  // Line numbers count from 1, so this replaces beta, and the NUL goes to disk between "be" and
  // "ta".
  EXPECT_EQ(RunLine(engine, "SetStrNum@2@be\0ta@"s), "");
  EXPECT_EQ(game.Read("gamedata/t.txt"), "alpha\r\nbe\0ta\r\n"s);
  // A NUL after a number makes it no number; the message quotes it whole.
  EXPECT_EQ(RunLine(engine, "DelStrNum@1\0@"s),
            "'1\0' is not a valid integer value"s);
  EXPECT_EQ(RunLine(engine, "CopyFile@a@b@1\0@"s),
            "'1\0' is not a valid boolean value"s);
  // The failed conversions above left the buffer's file as it was.
  EXPECT_EQ(game.Read("gamedata/t.txt"), "alpha\r\nbe\0ta\r\n"s);
  EXPECT_FALSE(game.Exists("b"));
}

TEST(BadInputTest, BytesThatAreNotUtf8) {
  PreparedGame prepared;
  auto& [game, dir, prompt, engine] = prepared;
  // A CP1251 name (not UTF-8) names the file by its letters: on disk in
  // UTF-8.
  const std::string name = "\xcf\xf0\xe8\xe2\xe5\xf2.txt";
  // The name is converted letter by letter: its first byte, \xcf, becomes \xd0\x9f on disk.
  EXPECT_EQ(RunLine(engine, "CopyFile@keep.txt@" + name + "@0@"), "");
  EXPECT_EQ(game.Read("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"),
            "keep");
  EXPECT_FALSE(testing::ExistsAsSpelled(game.path(), name));
  // The section is not in the file yet. Selecting it raises nothing, and the LTXSetValue that
  // follows creates it.
  EXPECT_EQ(RunLine(engine, "LTXSelectSection@\xd1\xe5\xea\xf6\xe8\xff@"), "");
  EXPECT_EQ(RunLine(engine, "LTXSetValue@\xea\xeb\xfe\xf7@\xff\xfe\x80@"), "");
  // Section names fold Windows-1251 letters: the upper-case spelling finds
  // the same section.
  EXPECT_EQ(TIniFile(dir, ".\\gamedata\\config\\a.ltx")
                .ReadString("\xd1\xc5\xca\xd6\xc8\xdf", "\xea\xeb\xfe\xf7", ""),
            "\xff\xfe\x80");
  // Unlike file names, buffer text is not converted: the same three bytes end up in the file.
  EXPECT_EQ(RunLine(engine, "SetStr@beta@\xc0\xc1\xc2@"), "");
  EXPECT_EQ(game.Read("gamedata/t.txt"), "alpha\r\n\xc0\xc1\xc2\r\n");
  EXPECT_EQ(RunLine(engine, "DelStrNum@\xb9@"),
            "'\xb9' is not a valid integer value");
  EXPECT_EQ(RunLine(engine, "\xff\xfe@@@"), "");
  // A Load whose file does not exist keeps the buffer loaded before it.
  EXPECT_EQ(RunLine(engine, "Load@\xc0.txt@"), "");
  EXPECT_EQ(engine.text_file(), ".\\gamedata\\t.txt");
}

// Paths with a drive letter or a server name do nothing and raise nothing, in source and target
// alike.
TEST(BadInputTest, DriveLetterAndNetworkPaths) {
  struct Row {
    std::string line;
    std::string error;
  };
  // Several names also exist in the game folder without their drive, such as keep.txt and
  // gamedata. The unchanged snapshot therefore shows too that the drive is not just cut off:
  // DelDir@c:\gamedata must leave the game's own gamedata alone.
  const Row rows[] = {
      {"CopyFile@C:\\keep.txt@keep2.txt@0@", ""},
      {"CopyFile@keep.txt@D:\\keep.txt@0@", ""},
      {"DeleteFile@C:\\keep.txt@", ""},
      {"MoveFile@keep.txt@C:keep.txt@", ""},
      {"CreateDir@C:\\@", ""},
      {"CreateDir@C:\\Games\\new@", ""},
      {"DelDir@C:\\@", ""},
      {"DelDir@c:\\gamedata@", ""},
      {"DelDir@\\\\server\\share@", ""},
      {"MoveDir@.\\gamedata@C:\\gamedata@", ""},
      {"CopyDir@C:\\gamedata@.\\g2@", ""},
      {"CopyDir@.\\gamedata@\\\\server\\g@", ""},
      {"Load@C:\\keep.txt@", ""},
      {"Load@\\\\server\\keep.txt@", ""},
  };
  for (const Row& row : rows) {
    PreparedGame prepared;
    auto& [game, dir, prompt, engine] = prepared;
    const auto before = Snapshot(game.path());
    EXPECT_EQ(RunLine(engine, row.line), row.error) << row.line;
    EXPECT_EQ(Snapshot(game.path()), before) << row.line;
    // Matters for the two Load rows, which change no file even if they succeed; only the engine's
    // text file name would tell.
    EXPECT_EQ(engine.text_file(), ".\\gamedata\\t.txt") << row.line;
  }
}

}  // namespace
}  // namespace mirvald::testing
