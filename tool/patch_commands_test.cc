// mirvald-tool run and commands: the real program, started in a temporary
// game folder as its current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "patch/patch_engine.h"
#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// Starts the tool on scripts written into temporary folders, then checks the exit code, the output
// text and the files left behind. Tests built on a table of rows make a new folder for each row,
// so no row sees the files of another. A run that fails partway is expected to exit with 1 and a
// wrong command line with 2. Between them the tests cover error and warning places, state shared
// by scripts, odd bytes, paths out of the game folder, --strict, help and the command list.
TEST(ToolRunTest, RunsEveryLineOfAScript) {
  TempGameDir game;
  game.Write("temp/a.txt", "A");
  game.Write("s.patch",
             "CreateDir@.\\gamedata\\config@\r\n"
             "CopyFile@.\\temp\\a.txt@.\\gamedata\\a.txt@0@\r\n"
             "this line is a comment\r\n"
             "LTXLoad@.\\gamedata\\config\\x.ltx@\r\n"
             "LTXSelectSection@s@\r\n"
             "LTXSetValue@k@+5@\r\n");
  ToolRun r = RunTool(game.path(), {"run", "s.patch"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(game.Read("gamedata/a.txt"), "A");
  GameFolder dir(game.str());
  EXPECT_EQ(
      TIniFile(dir, ".\\gamedata\\config\\x.ltx").ReadString("s", "k", ""),
      "5");
}

// A file without headers and a section named with '@' are edited; a
// fraction counted as 0 is a warning of its line.
TEST(ToolRunTest, RealConfigs) {
  TempGameDir game;
  game.Write("fsgame.ltx", "; paths\r\n$game_data$ = gamedata\\\r\n");
  // The value of cost is no integer, so +3 starts from 0 and gives 3, while n = 2 times 4 gives 8.
  // The name a@b holds the field separator, which is why the script picks it with
  // LTXSelectSectionAt.
  game.Write("w.ltx", "[wpn]\r\ncost = 25.000000\r\n[a@b]\r\nn = 2\r\n");
  game.Write("s.patch",
             "LTXLoad@.\\fsgame.ltx@\r\nLTXSelectSection@@\r\n"
             "LTXSetValue@$game_data$@mods\\@\r\n"
             "LTXLoad@.\\w.ltx@\r\nLTXSelectSection@wpn@\r\n"
             "LTXSetValue@cost@+3@\r\n"
             "LTXSelectSectionAt@a@b@\r\nLTXSetValue@n@*4@\r\n");
  ToolRun r = RunTool(game.path(), {"run", "s.patch"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "s.patch:6: warning: 25.000000 is not an integer; counted as 0\n");
  EXPECT_EQ(game.Read("fsgame.ltx"), "; paths\r\n$game_data$ = mods\\\r\n");
  EXPECT_EQ(game.Read("w.ltx"), "[wpn]\r\ncost = 3\r\n[a@b]\r\nn = 8\r\n");
}

// Each script creates the folder "one" before its faulty line, so the checks show that earlier
// work is kept. In the first three rows a CreateDir for "two" follows the fault and must not run.
TEST(ToolRunTest, FailureNamesScriptAndLine) {
  struct Row {
    const char* name;
    std::string script;
    std::string err;
  };
  const Row rows[] = {
      {"CR LF lines",
       "CreateDir@.\\one@\r\n\r\nDelStrNum@x@\r\nCreateDir@.\\two@\r\n",
       "s.patch:3: 'x' is not a valid integer value\n"},
      {"LF lines", "CreateDir@.\\one@\nDelStrNum@x@\nCreateDir@.\\two@\n",
       "s.patch:2: 'x' is not a valid integer value\n"},
      {"CR lines", "CreateDir@.\\one@\r\rCopyFile@a@b@\rCreateDir@.\\two@",
       "s.patch:3: '' is not a valid boolean value\n"},
      {"no break at the end", "CreateDir@.\\one@\nCreateDir@@",
       "s.patch:2: Unable to create directory\n"},
      {"text buffer not loaded", "CreateDir@.\\one@\nDelStr@x@\n",
       "s.patch:2: No text file loaded (Load)\n"},
      {"LTX file not selected", "CreateDir@.\\one@\nLTXDeleteKey@k@\n",
       "s.patch:2: No LTX file selected (LTXLoad)\n"},
      {"message kept as raised",
       "CreateDir@.\\one@\nLTXLoad@a.ltx@\nLTXSelectSection@s@\nLTXSetValue@k@/"
       "0@\n",
       "s.patch:4: Division by zero\n"},
  };
  for (const Row& row : rows) {
    TempGameDir game;
    game.Write("s.patch", row.script);
    ToolRun r = RunTool(game.path(), {"run", "s.patch"});
    EXPECT_EQ(r.exit_code, 1) << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
    EXPECT_TRUE(fs::is_directory(game / "one")) << row.name;
    EXPECT_FALSE(game.Exists("two")) << row.name;
  }
}

TEST(ToolRunTest, StateCarriesFromOneScriptToTheNext) {
  TempGameDir game;
  game.Write("gamedata/t.txt", "alpha\nbeta\n");
  game.Write("first.patch",
             "CreateDir@.\\gamedata\\config@\n"
             "LTXLoad@.\\gamedata\\config\\a.ltx@\n"
             "LTXSelectSection@s@\n"
             "Load@.\\gamedata\\t.txt@\n");
  game.Write("second.patch",
             "LTXSetValue@k@1@\n"
             "DelStrNum@1@\n"
             "LTXSetValue@k@*7@\n"
             "LTXSetValue@k@/0@\n");
  ToolRun r = RunTool(game.path(), {"run", "first.patch", "second.patch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "second.patch:4: Division by zero\n");
  GameFolder dir(game.str());
  EXPECT_EQ(
      TIniFile(dir, ".\\gamedata\\config\\a.ltx").ReadString("s", "k", ""),
      "7");
  // Line numbers in the text buffer start at 1, so DelStrNum@1@ removes alpha. The file is written
  // back with CR LF although it was read with LF alone.
  EXPECT_EQ(game.Read("gamedata/t.txt"), "beta\r\n");
}

// The first script must have taken effect although the second does not exist; looking for all
// scripts up front would leave no "made" folder.
TEST(ToolRunTest, ScriptsAreReadWhenTheirTurnComes) {
  TempGameDir game;
  game.Write("first.patch", "CreateDir@.\\made@\n");
  ToolRun r = RunTool(game.path(),
                      {"run", "first.patch", "missing.patch", "first.patch"});
  EXPECT_EQ(r.exit_code, 1);
  // The message has the full path and no SCRIPT:LINE prefix, because it comes from reading the
  // script and not from one of its lines.
  EXPECT_EQ(r.err, "Cannot open file \"" + (game / "missing.patch").string() +
                       "\". No such file or directory\n");
  EXPECT_TRUE(fs::is_directory(game / "made"));
}

// Script names are resolved from the game folder, with an absolute path taken as it is. The
// commands act on the game folder wherever the script lies, so "two" appears there and not beside
// x.patch.
TEST(ToolRunTest, ScriptsBySubfolderAndAbsolutePath) {
  TempGameDir game;
  TempDir elsewhere;
  game.Write("temp/main.patch", "CreateDir@.\\one@\n");
  elsewhere.Write("x.patch", "CreateDir@.\\two@\n");
  ToolRun r = RunTool(game.path(), {"run", "temp/main.patch",
                                    (elsewhere / "x.patch").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(game / "one"));
  EXPECT_TRUE(fs::is_directory(game / "two"));
  EXPECT_FALSE(elsewhere.Exists("two"));
}

// Every script but the empty one creates "one", and those expected to exit with 0 also create
// "two" after the odd bytes. Finding "two" thus shows that the bytes neither cut the script short
// nor stopped the run.
TEST(ToolRunTest, HostileScripts) {
  using std::string_literals::operator""s;
  struct Row {
    const char* name;
    std::string script;
    int exit_code;
    std::string err;
  };
  // The s suffix keeps the full length of a literal; without it the string would end at the first
  // NUL and the rest of the script would be lost. The expected message needs it as well, since it
  // repeats the NUL.
  const Row rows[] = {
      {"NUL bytes are data, not the end of the script",
       "CreateDir@.\\one@\n; a \0 in a comment\nCreateDir@.\\t\0wo@\n"
       "CreateDir@.\\two@\n"s,
       0, ""},
      {"NUL inside a number", "CreateDir@.\\one@\nDelStrNum@7\0@\n"s, 1,
       "s.patch:2: '7\0' is not a valid integer value\n"s},
      {"a 100,000-character line",
       "CreateDir@.\\one@\n" + std::string(100000, 'x') +
           "\nCreateDir@.\\two@\n",
       0, ""},
      {"a line of 100,000 @",
       "CreateDir@.\\one@\n" + std::string(100000, '@') +
           "\nCreateDir@.\\two@\n",
       0, ""},
      {"bytes that are not UTF-8",
       "\xef\xbb\xbf"
       "CreateDir@.\\zero@\nCreateDir@.\\one@\n"
       "\xff\xfe@\x80@\nCreateDir@.\\two@\n",
       0, ""},
      {"an empty script", "", 0, ""},
  };
  for (const Row& row : rows) {
    TempGameDir game;
    game.Write("s.patch", row.script);
    ToolRun r = RunTool(game.path(), {"run", "s.patch"});
    EXPECT_EQ(r.exit_code, row.exit_code) << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
    // An empty script creates nothing, so only its exit code and silence are checked.
    if (!row.script.empty()) {
      EXPECT_TRUE(fs::is_directory(game / "one")) << row.name;
      EXPECT_EQ(fs::is_directory(game / "two"), row.exit_code == 0) << row.name;
    }
    // The name is compared byte for byte: a byte-order mark before it makes
    // the first line no command.
    EXPECT_FALSE(game.Exists("zero")) << row.name;
  }
}

// A valid s.patch lies ready in each folder, so the absence of "one" shows that the unknown option
// was refused before any line of the script ran.
TEST(ToolRunTest, UsageErrors) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
  };
  const Row rows[] = {
      {"run without scripts", {"run"}, 2},
      {"run with an unknown option", {"run", "--fast", "s.patch"}, 2},
      {"commands with an argument", {"commands", "x"}, 2},
  };
  for (const Row& row : rows) {
    TempGameDir game;
    game.Write("s.patch", "CreateDir@.\\one@\n");
    ToolRun r = RunTool(game.path(), row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.name;
    // The command's own name has to lead the message, taken here from the first argument of the
    // row.
    EXPECT_TRUE(r.err.starts_with("mirvald-tool " + row.args[0] + ": "))
        << row.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << row.name;
    EXPECT_FALSE(game.Exists("one")) << row.name;
  }
}

// Help has to work without a script or any other argument, both for a single command and for the
// tool as a whole.
TEST(ToolRunTest, Help) {
  for (const char* command : {"run", "commands"}) {
    TempGameDir game;
    ToolRun r = RunTool(game.path(), {command, "--help"});
    EXPECT_EQ(r.exit_code, 0) << command;
    EXPECT_TRUE(
        r.out.starts_with(std::string("usage: mirvald-tool ") + command))
        << command << ": " << r.out;
  }
  TempGameDir game;
  ToolRun r = RunTool(game.path(), {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  // This is the exact synopsis with its option, so new options or another argument text for run
  // have to be changed here too.
  EXPECT_NE(r.out.find("run [--strict] SCRIPT..."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("commands"), std::string::npos) << r.out;
}

// The expected rows are built from CommandTable itself, so a command added there is checked
// without a change to this test.
TEST(ToolRunTest, CommandsListsTheTable) {
  TempGameDir game;
  ToolRun r = RunTool(game.path(), {"commands"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const CommandInfo& c : CommandTable()) {
    std::string form = std::string(c.name) + "@";
    for (std::string_view f : c.fields) form += std::string(f) + "@";
    // The two spaces in front match the indent of a row, and the space behind keeps a form from
    // matching the beginning of a longer one.
    const size_t at = r.out.find("  " + form + " ");
    // This must stop the test: with npos as the start, substr below would throw.
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.out;
    const size_t end = r.out.find('\n', at);
    EXPECT_NE(r.out.substr(at, end - at).find(c.about), std::string::npos)
        << c.name;
  }
  // Written out by hand instead of taken from the table: a command without fields is shown as its
  // name and a single @.
  EXPECT_NE(r.out.find("  LTXDeleteSection@ "), std::string::npos);
}

// Only a.ltx is already in the target, so it alone is named, while b.ltx arrives silently. CopyDir
// puts the folder "mod" itself into gamedata, not just its contents.
TEST(ToolRunTest, ReplacedFilesAreNamed) {
  TempGameDir game;
  game.Write("temp/mod/a.ltx", "new");
  game.Write("temp/mod/b.ltx", "b");
  game.Write("gamedata/mod/a.ltx", "old");
  game.Write("s.patch", "CopyDir@.\\temp\\mod@.\\gamedata@\n");
  ToolRun r = RunTool(game.path(), {"run", "s.patch"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "replacing " +
                       testing::NativeBelow("gamedata", "mod/a.ltx") + "\n");
  EXPECT_EQ(game.Read("gamedata/mod/a.ltx"), "new");
}

// A path above the game folder: one warning line per field, and the run
// goes on.
TEST(ToolRunTest, WarnsOfPathsLeavingTheGameFolder) {
  // The game folder lies one level down, so that a path going up from it ends in a folder the test
  // can inspect and that is removed with it.
  TempDir outer;
  outer.Write("sentinel.txt", "above");
  outer.Write("game/keep.txt", "keep");
  fs::create_directory(outer / "game" / "mods");
  outer.Write("game/s.patch",
              "CopyFile@keep.txt@..\\sentinel.txt@0@\r\n"
              "CreateDir@.\\inside@\r\n"
              "MoveDir@gamedata\\..\\..\\x@..\\y@\r\n"
              "CopyFile@keep.txt@keep2.txt@0@\r\n");
  ToolRun r = RunTool(outer / "game", {"run", "s.patch"});
  // Passing over such a line is a warning and not a failure, so without --strict the exit code
  // stays 0.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "s.patch:1: warning: ..\\sentinel.txt leaves the game folder\n"
            "s.patch:3: warning: gamedata\\..\\..\\x leaves the game folder\n"
            "s.patch:3: warning: ..\\y leaves the game folder\n");
  EXPECT_EQ(r.out, "");
  // The run went on past the refused lines.
  EXPECT_EQ(outer.Read("sentinel.txt"), "above");
  EXPECT_TRUE(fs::is_directory(outer / "game/inside"));
  EXPECT_EQ(outer.Read("game/keep2.txt"), "keep");
}

// What the engine passes over goes to stderr as SCRIPT:LINE warnings; the
// run does the same with and without --strict, which only fails it.
TEST(ToolRunTest, WarningsAndStrict) {
  // Two lines are passed over with a warning, the comment is passed over silently, and the last
  // line still has to take effect.
  const std::string script =
      "copyfile@.\\a.txt@.\\b.txt@0@\r\n"
      "CopyFile@.\\none.txt@.\\c.txt@0@\r\n"
      "; a comment\r\n"
      "CreateDir@.\\made@\r\n";
  const std::string warnings =
      "s.patch:1: warning: command 'copyfile' is written in the wrong letter "
      "case: the line does nothing; did you mean 'CopyFile'?\n"
      "s.patch:2: warning: source '.\\none.txt' does not exist: nothing "
      "copied\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // The option counts before or after the script name. Under --strict the same warnings appear,
  // followed by one line with their number, and the exit code turns from 0 to 1.
  const Row rows[] = {
      {"warnings", {"run", "s.patch"}, 0, warnings},
      {"--strict",
       {"run", "--strict", "s.patch"},
       1,
       warnings + "mirvald-tool: 2 warnings under --strict\n"},
      {"--strict after the script",
       {"run", "s.patch", "--strict"},
       1,
       warnings + "mirvald-tool: 2 warnings under --strict\n"},
  };
  for (const Row& row : rows) {
    TempGameDir game;
    game.Write("a.txt", "A");
    game.Write("s.patch", script);
    ToolRun r = RunTool(game.path(), row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
    EXPECT_EQ(r.out, "") << row.name;
    EXPECT_TRUE(fs::is_directory(game / "made")) << row.name;
    // The source a.txt does exist, so b.txt would appear if command names were matched without
    // regard to letter case.
    EXPECT_FALSE(game.Exists("b.txt")) << row.name;
  }
  // With no warnings, --strict changes nothing: exit code 0 and an empty stderr.
  TempGameDir clean;
  clean.Write("s.patch", "CreateDir@.\\made@\r\n");
  ToolRun r = RunTool(clean.path(), {"run", "--strict", "s.patch"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace mirvald::testing
