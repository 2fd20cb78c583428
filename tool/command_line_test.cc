// The tool's command-line conventions, as a table of invocations of the real
// program with their expected streams and exit codes.
#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mirvald_version.h"
#include "testsupport/file_modes.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;

// What a stream must hold: exactly a text, or a text somewhere in it.
struct Expect {
  // The three ways to compare; Holds has one case for each, so a new kind needs a new case there.
  enum Kind { kExactly, kContains, kStartsWith };
  Kind kind;
  std::string text;
};
// Takes the text by value and moves it into the Expect, so a row can pass a literal or a joined
// string alike.
Expect Exactly(std::string text) { return {Expect::kExactly, std::move(text)}; }
Expect Contains(std::string text) {
  return {Expect::kContains, std::move(text)};
}
Expect StartsWith(std::string text) {
  return {Expect::kStartsWith, std::move(text)};
}
// An exact match with the empty text, so the stream must hold nothing at all. Contains("") would
// not do, since an empty text is found in every stream.
const Expect kNothing = Exactly("");

// Compares byte for byte, with no trimming and no change of line ends: a missing newline at the
// end fails an Exactly row. The return after the switch is reached only by a value outside the
// enum.
bool Holds(const std::string& stream, const Expect& e) {
  switch (e.kind) {
    case Expect::kExactly:
      return stream == e.text;
    case Expect::kContains:
      return stream.find(e.text) != std::string::npos;
    case Expect::kStartsWith:
      return stream.starts_with(e.text);
  }
  return false;
}

// One marked and one unmarked mod. The name "-Dash" begins with a dash on purpose: as an operand
// it looks like an option, which the rows about "--" and unknown options need.
const char kCatalogue[] =
    "[Alpha]\r\nEnabled=1\r\nModFName=alpha\r\n"
    "[-Dash]\r\nEnabled=0\r\nModFName=dash\r\n";

// Runs the program once for each row and compares exit code, stdout and stderr. In these rows 0 is
// success, 1 an error while a command runs (a script that cannot be opened), and 2 a usage error
// or a refusal. A row that fails puts its output on one stream and leaves the other empty.
TEST(CommandLineTest, Conventions) {
  struct Row {
    const char* name;
    // An empty value leaves the run in the test's folder itself, the parent of game/, which is no
    // game folder. A row that lists the mods from there has therefore shown that its -C form was
    // understood.
    std::string cwd;  // below the test's folder; it holds game/
    std::vector<std::string> args;
    int exit_code;
    Expect out;
    Expect err;
  };
  // Built from kVersion, so that a new version number needs no change in the table.
  const std::string version = "mirvald-tool " + std::string(kVersion);
  const std::string usage =
      "usage: mirvald-tool [-C DIR] COMMAND [OPTIONS] [ARGS...]\n";
  // What list prints for kCatalogue: "[x]" for Enabled=1, "[ ]" for Enabled=0, in the order of the
  // file. Rows about naming the game folder use it as proof that game/modlist.ini was the file
  // read.
  const std::string listing = "[x] Alpha\n[ ] -Dash\n";
  // Exactly is used where the whole message matters, StartsWith where more text follows, such as
  // the usage after an error, and Contains where the text stands further in. The two "bad port"
  // rows use a value that is no number: the message quotes 'x', which shows that the value reached
  // the command, and no server starts that would keep the test waiting.
  const Row rows[] = {
      {"version", "", {"--version"}, 0, Exactly(version + "\n"), kNothing},
      {"version before a command",
       "",
       {"--version", "list"},
       0,
       Exactly(version + "\n"),
       kNothing},
      {"help", "", {"--help"}, 0, StartsWith(usage), kNothing},
      {"short help", "", {"-h"}, 0, StartsWith(usage), kNothing},
      {"help command", "", {"help"}, 0, StartsWith(usage), kNothing},
      {"help documents the exit codes",
       "",
       {"--help"},
       0,
       Contains("exit status:\n  0  done\n  1  an error"),
       kNothing},
      {"help of a command",
       "",
       {"help", "install"},
       0,
       StartsWith("usage: mirvald-tool install [-q] PACKAGE\n"),
       kNothing},
      {"help of an unknown command",
       "",
       {"help", "nope"},
       2,
       kNothing,
       StartsWith("mirvald-tool help: unknown command 'nope'\n")},
      {"--help after a command",
       "",
       {"serve", "--help"},
       0,
       StartsWith("usage: mirvald-tool serve [--port N] DIR\n"),
       kNothing},
      {"--help wins over bad operands",
       "",
       {"mark", "--help", "x", "y", "z"},
       0,
       StartsWith("usage: mirvald-tool mark "),
       kNothing},
      {"no command",
       "",
       {},
       2,
       kNothing,
       Exactly("mirvald-tool: no command given\n" + usage +
               "'mirvald-tool --help' lists the commands.\n")},
      {"unknown command, one letter short",
       "",
       {"instal", "x.mvmd"},
       2,
       kNothing,
       Exactly("mirvald-tool: unknown command 'instal'; did you mean "
               "'install'?\n")},
      {"unknown command in capitals",
       "",
       {"LIST"},
       2,
       kNothing,
       Exactly("mirvald-tool: unknown command 'LIST'; did you mean 'list'?\n")},
      {"unknown command, letters swapped",
       "",
       {"mrak-all"},
       2,
       kNothing,
       Exactly("mirvald-tool: unknown command 'mrak-all'; did you mean "
               "'mark-all'?\n")},
      {"unknown command near none",
       "",
       {"frobnicate"},
       2,
       kNothing,
       Exactly("mirvald-tool: unknown command 'frobnicate' ('mirvald-tool "
               "--help' lists the commands)\n")},
      {"unknown option before the command",
       "",
       {"--bogus", "list"},
       2,
       kNothing,
       StartsWith("mirvald-tool: unknown option '--bogus'")},
      {"-C DIR", "", {"-C", "game", "list"}, 0, Exactly(listing), kNothing},
      {"-CDIR", "", {"-Cgame", "list"}, 0, Exactly(listing), kNothing},
      {"--game-dir DIR",
       "",
       {"--game-dir", "game", "list"},
       0,
       Exactly(listing),
       kNothing},
      {"--game-dir=DIR",
       "",
       {"--game-dir=game", "list"},
       0,
       Exactly(listing),
       kNothing},
      {"-- before the command",
       "game",
       {"--", "list"},
       0,
       Exactly(listing),
       kNothing},
      {"the current folder without -C",
       "game",
       {"list"},
       0,
       Exactly(listing),
       kNothing},
      {"-C without a folder",
       "",
       {"-C"},
       2,
       kNothing,
       StartsWith("mirvald-tool: --game-dir needs a value\n")},
      {"-C of a missing folder",
       "",
       {"-C", "none", "list"},
       2,
       kNothing,
       Exactly("mirvald-tool: -C: 'none' is no folder\n")},
      {"-C after the command",
       "",
       {"commands", "-C", "game"},
       2,
       kNothing,
       Exactly("mirvald-tool commands: unknown option '-C'\n"
               "usage: mirvald-tool commands\n")},
      {"--port without a value",
       "",
       {"serve", "game", "--port"},
       2,
       kNothing,
       Exactly("mirvald-tool serve: --port needs a value\n"
               "usage: mirvald-tool serve [--port N] DIR\n")},
      {"--port=N is read",
       "",
       {"serve", "--port=x", "game"},
       2,
       kNothing,
       StartsWith("mirvald-tool serve: bad port 'x'\n")},
      {"--port N is read",
       "",
       {"serve", "--port", "x", "game"},
       2,
       kNothing,
       StartsWith("mirvald-tool serve: bad port 'x'\n")},
      {"--port twice",
       "",
       {"serve", "--port", "1", "--port=2", "game"},
       2,
       kNothing,
       StartsWith("mirvald-tool serve: --port is given more than once\n")},
      {"an operand like an option",
       "game",
       {"mark", "-Dash", "on"},
       2,
       kNothing,
       StartsWith("mirvald-tool mark: unknown option '-Dash'\n")},
      {"-- ends the options",
       "game",
       {"mark", "--", "-Dash", "on"},
       0,
       kNothing,
       kNothing},
      {"a lone - is an operand",
       "game",
       {"remove", "-"},
       2,
       kNothing,
       Exactly("mirvald-tool: no installed mod named '-'\n")},
      {"a refusal goes to stderr",
       "game",
       {"install", "none.mvmd"},
       2,
       kNothing,
       StartsWith("Неправильный патч!\nНет файла \"")},
      {"an error goes to stderr with exit 1",
       "game",
       {"run", "none.patch"},
       1,
       kNothing,
       StartsWith("Cannot open file \"")},
      {"a flag's value yes",
       "game",
       {"list", "--json=yes"},
       0,
       StartsWith("[\n  {\"name\": \"Alpha\""),
       kNothing},
      {"a flag's value no",
       "game",
       {"list", "--json=no"},
       0,
       Exactly(listing),
       kNothing},
      {"a flag's value 1",
       "game",
       {"list", "--json=1"},
       0,
       StartsWith("[\n  {\"name\": \"Alpha\""),
       kNothing},
      {"a flag's value FALSE",
       "game",
       {"list", "--json=FALSE"},
       0,
       Exactly(listing),
       kNothing},
      {"a flag's value that is none",
       "game",
       {"list", "--json=maybe"},
       2,
       kNothing,
       Exactly("mirvald-tool list: --json takes yes, no, true, false, 1 or 0, "
               "not 'maybe'\nusage: mirvald-tool list [--json]\n")},
      {"a command that changes a game folder, outside one",
       "",
       {"list"},
       2,
       kNothing,
       Contains("does not look like a game folder")},
      {"... and with -C",
       "",
       {"-C", "game", "list"},
       0,
       Exactly(listing),
       kNothing},
      {"a usage error goes to stderr",
       "game",
       {"list", "x"},
       2,
       kNothing,
       Exactly("mirvald-tool list: takes no arguments\n"
               "usage: mirvald-tool list [--json]\n")},
  };
  // A new folder for each row, because some rows write. "-- ends the options" marks -Dash; in a
  // shared folder the later row with --json=no would print "[x] -Dash" and no longer match
  // listing.
  for (const Row& row : rows) {
    TempDir root;
    // This also makes game/ a game folder, as modlist.ini is one of the marks the tool looks for.
    root.Write("game/modlist.ini", kCatalogue);
    ToolRun run = RunTool(root / row.cwd, row.args);
    // EXPECT rather than ASSERT, so that one failing row does not hide those after it. The row's
    // name in the message is what tells them apart, and stderr usually holds the cause.
    EXPECT_EQ(run.exit_code, row.exit_code) << row.name << "\n" << run.err;
    EXPECT_TRUE(Holds(run.out, row.out)) << row.name << ": stdout is\n"
                                         << run.out << "\nnot " << row.out.text;
    EXPECT_TRUE(Holds(run.err, row.err)) << row.name << ": stderr is\n"
                                         << run.err << "\nnot " << row.err.text;
  }
}

// "-- ends the options" above: the mark of "-Dash" was stored.
TEST(CommandLineTest, DoubleDashReachesTheCommand) {
  // The folder itself is the game folder here, so the commands run in it without -C.
  TempDir game;
  game.Write("modlist.ini", kCatalogue);
  // The script's own name begins with a dash too. Its only command creates the folder made, so
  // that folder shows that the script was carried out and not merely accepted.
  game.Write("-x.patch", "CreateDir@.\\made@\n");
  // ASSERT, since the listing below means nothing if the mark was refused.
  ASSERT_EQ(RunTool(game.path(), {"mark", "--", "-Dash", "on"}).exit_code, 0);
  // A second run reads the mark back from disk: -Dash began as "[ ]" and is now "[x]", while Alpha
  // keeps its mark.
  EXPECT_EQ(RunTool(game.path(), {"list"}).out, "[x] Alpha\n[x] -Dash\n");
  ToolRun run = RunTool(game.path(), {"run", "--", "-x.patch"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_directory(game / "made"));
}

// -C DIR is as if the tool were started in DIR: relative paths of every
// command are taken from there.
// A command that would change a game folder changes nothing in a folder
// that is none, and says how to name one.
TEST(CommandLineTest, CommandsRefuseOutsideAGameFolder) {
  // Each invocation is well formed, with the operands its command needs, so that the exit code 2
  // comes from the check of the folder and not from a usage error. The catalogue given to outdated
  // is an address of the machine itself, so the test asks nothing of an outside server.
  const std::vector<std::vector<std::string>> commands = {
      {"install", "p.mvmd"},
      {"list"},
      {"mark", "A", "on"},
      {"mark-all"},
      {"invert"},
      {"remove", "A"},
      {"apply"},
      {"launch"},
      {"run", "s.patch"},
      {"outdated", "--catalogue", "http://127.0.0.1:1/"}};
  // Every command gets a folder of its own; what one of them might create cannot count as a mark
  // for the next.
  for (const auto& args : commands) {
    TempDir folder;
    // Gives run a script that exists. If the folder were checked only after the script had run,
    // the folder made would show up in the listing below.
    folder.Write("s.patch", "CreateDir@.\\made@\r\n");
    ToolRun run = RunTool(folder.path(), args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    // The whole message is compared, with the folder's path in it, so every command must refuse in
    // the same words. A change of the wording has to be made here too.
    EXPECT_EQ(run.err, "mirvald-tool: " + folder.str() +
                           " does not look like a game folder (it has no "
                           "bin\\XR_3DA.exe, no modlist.ini and no mods\\); "
                           "run the command in the game folder, or name it: "
                           "mirvald-tool -C GAME_FOLDER ...\n")
        << args[0];
    // Only the file written above may remain. This catches a command that creates its work
    // folders, such as mods or temp, before it refuses.
    EXPECT_EQ(testing::Listing(folder.path()),
              std::vector<std::string>{"s.patch"})
        << args[0];
  }
  // Each of the three marks is enough.
  for (const char* mark : {"bin/XR_3DA.exe", "modlist.ini", "mods/"}) {
    // A new folder for each mark, so that each is tested alone and not together with those before
    // it.
    TempDir folder;
    // A slash at the end stands for a folder; the other marks are files. They are written empty,
    // because it is their presence that counts and not what they hold.
    if (std::string_view(mark).ends_with("/")) {
      fs::create_directories(folder / mark);
    } else {
      folder.Write(mark, "");
    }
    // list is enough as a probe: the test above has it refused where there is no mark, so exit
    // code 0 here comes from the mark. It also shows that an empty catalogue is no error.
    EXPECT_EQ(RunTool(folder.path(), {"list"}).exit_code, 0) << mark;
  }
}

// A path that begins with '/' names a file, on Windows too (where '/x' could
// be taken for an option): there it is rooted on the game folder's drive.
TEST(CommandLineTest, SlashFormPathIsAPath) {
  // The package lies outside the game folder, so it can be found only by its full path. A tool
  // that took the argument as relative to the game folder would fail here.
  testing::TempGameDir game;
  TempDir elsewhere;
  testing::ZipBuilder()
      .File("info.txt", testing::InfoText({"p", "P", "t", "a", "1", "1"}))
      .Write(elsewhere / "p.mvmd");
  const fs::path package = elsewhere / "p.mvmd";
  // relative_path drops the drive and the root, and the generic form has '/' between the parts. On
  // Windows C:\T\p.mvmd becomes T/p.mvmd and the argument /T/p.mvmd; elsewhere /tmp/d/p.mvmd loses
  // its first slash and gets it back below.
  const std::u8string slashed =
      package.relative_path().generic_u8string();  // no drive, '/' separated
  // A u8string holds char8_t, which does not convert to std::string, so the bytes are copied one
  // by one. They stay UTF-8.
  const std::string arg = "/" + std::string(slashed.begin(), slashed.end());
  ToolRun run = RunTool(game.path(), {"install", arg});
  EXPECT_EQ(run.exit_code, 0) << arg << "\n" << run.err;
  // The copy in mods shows that the file was really found and installed.
  EXPECT_TRUE(game.Exists("mods/p.mvmd")) << arg;
  // An operand, never an unknown option.
  run = RunTool(game.path(), {"list", arg});
  // list takes no operands, so its message tells how the argument was read: an option would have
  // given "unknown option" instead of "takes no arguments".
  EXPECT_EQ(run.err,
            "mirvald-tool list: takes no arguments\n"
            "usage: mirvald-tool list [--json]\n");
}

// Both runs start in the parent of game/, and every relative path in them is meant to be below
// game/. The install depends on the file that pack wrote.
TEST(CommandLineTest, DashCTakesRelativePathsFromDir) {
  TempDir root;
  // The six head lines of a package's info.txt. With main.patch they make the folder src one that
  // can be packed.
  root.Write("game/src/info.txt", "m\r\nM\r\nt\r\na\r\n1\r\n1\r\n");
  root.Write("game/src/main.patch", "");
  // An empty list is enough to make game/ a game folder, without which install would refuse.
  root.Write("game/modlist.ini", "");
  ToolRun run = RunTool(root.path(), {"-C", "game", "pack", "src", "m.mvmd"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The path printed must lie in game/, not in the folder where the tool was started. The two
  // files are info.txt and main.patch; the empty one counts as well.
  EXPECT_EQ(run.out, "wrote " +
                         testing::NativeBelow(root.str(), "game/m.mvmd") +
                         " (2 files)\n");
  // Uses the same relative name as pack did. It succeeds only if both commands start from game/,
  // since no m.mvmd lies in the starting folder.
  ToolRun install = RunTool(root.path(), {"-C", "game", "install", "m.mvmd"});
  EXPECT_EQ(install.exit_code, 0) << install.err;
  EXPECT_TRUE(root.Exists("game/mods/m.mvmd"));
}

// Every row of the command table reaches the help and answers --help.
TEST(CommandLineTest, EveryCommandHasItsHelp) {
  // Left empty, so it is no game folder. Help has to be answered before the folder is checked, or
  // the commands that need a game folder would refuse here.
  TempDir game;
  const std::string help = RunTool(game.path(), {"--help"}).out;
  for (const ToolCommand* c : AllToolCommands()) {
    // A string of its own, because the argument list of RunTool needs one and c->name is not.
    const std::string name(c->name);
    // A usage too long for its column has its summary on the next line.
    const std::string form = "\n  " + UsageLine(*c).substr(13);
    // The 13 characters cut off above are "mirvald-tool ", so serve is looked for as "serve
    // [--port N] DIR". The blank or newline after it makes sure that the form ends there and is
    // not just the beginning of a longer one.
    EXPECT_TRUE(help.find(form + " ") != std::string::npos ||
                help.find(form + "\n") != std::string::npos)
        << name << "\n"
        << help;
    ToolRun run = RunTool(game.path(), {name, "--help"});
    EXPECT_EQ(run.exit_code, 0) << name;
    // The text built in the test must equal what the program prints, so the program adds nothing
    // around CommandHelpText.
    EXPECT_EQ(run.out, CommandHelpText(*c)) << name;
    EXPECT_EQ(run.err, "") << name;
    // Checks the command's help and the general help. A command without operands is the likely
    // cause of a blank at a line's end, from a separator with nothing after it.
    for (const std::string& line : {run.out, help}) {
      EXPECT_EQ(line.find(" \n"), std::string::npos)
          << name << ": a line ends in a blank";
    }
  }
}

}  // namespace
}  // namespace mirvald
