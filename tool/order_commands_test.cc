// move and list -n of the real mirvald-tool, checked on the bytes of
// modlist.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;

// A catalogue as hands and other programs leave it: lines above the first
// section, comments and unknown keys inside sections, blank lines between
// them, one with LF only, and a last section without a final line break.
constexpr char kHead[] = "; written by hand\r\n\r\n";
// Each section string carries its own trailing blank lines, so an expected file is the same
// strings joined in another order.
constexpr char kA[] = "[Alpha]\r\nEnabled=1\r\nModFName=alpha\r\n\r\n";
constexpr char kB[] =
    "[Beta Mod]\r\n; keep me\r\nEnabled=0\r\nModFName=beta\r\nX-Unknown = "
    "  q  \r\n\r\n\r\n";
constexpr char kC[] = "[Gamma]\nModFName=gamma\n\n";
constexpr char kD[] = "[Delta]\r\nEnabled=1\r\nModFName=delta";
// kD where it no longer comes last: the file's line break added.
const std::string kDBroken = std::string(kD) + "\r\n";

// Each row holds the arguments, the exit code and the exact bytes of modlist.ini after the run.
// The starting order is Alpha, Beta Mod, Gamma, Delta. Rows that move nothing or are refused
// expect the original bytes back.
TEST(OrderToolTest, MovesChangeOnlyTheOrderOfWholeSections) {
  const std::string original = std::string(kHead) + kA + kB + kC + kD;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string after;  // modlist.ini afterwards
    // Left empty in a row that fails, it means that stderr only has to contain the usage text;
    // left empty in a row that succeeds, it means that stderr must be empty.
    std::string err = "";
  };
  const std::string h = kHead;
  // A position counts in the finished list: Alpha sent to 3 gives Beta Mod, Gamma, Alpha, Delta.
  // Moving down to just before Gamma ends at 2, not 3, because taking Alpha out first shifts Gamma
  // up by one. Numbers out of range get their own message, while "left" and "-1" count as no place
  // and bring up the usage text.
  const Row rows[] = {
      {"up", {"move", "Gamma", "up"}, 0, h + kA + kC + kB + kD},
      {"down", {"move", "Alpha", "down"}, 0, h + kB + kA + kC + kD},
      {"top of the last",
       {"move", "Delta", "top"},
       0,
       h + kDBroken + kA + kB + kC},
      {"bottom of the first",
       {"move", "Alpha", "bottom"},
       0,
       h + kB + kC + kDBroken + kA},
      {"position", {"move", "Alpha", "3"}, 0, h + kB + kC + kA + kD},
      {"position of the last",
       {"move", "Delta", "1"},
       0,
       h + kDBroken + kA + kB + kC},
      {"before",
       {"move", "Delta", "--before", "Beta Mod"},
       0,
       h + kA + kDBroken + kB + kC},
      {"before, from above",
       {"move", "Alpha", "--before", "Gamma"},
       0,
       h + kB + kA + kC + kD},
      {"after",
       {"move", "Alpha", "--after", "Gamma"},
       0,
       h + kB + kC + kA + kD},
      {"after the last",
       {"move", "beta mod", "--after", "delta"},
       0,
       h + kA + kC + kDBroken + kB},
      {"by file name",
       {"move", "gamma", "--before", "alpha"},
       0,
       h + kC + kA + kB + kD},
      {"no-op: up from the top", {"move", "Alpha", "up"}, 0, original},
      {"no-op: down from the bottom", {"move", "Delta", "down"}, 0, original},
      {"no-op: its own position", {"move", "Beta Mod", "2"}, 0, original},
      {"no-op: before the next",
       {"move", "Alpha", "--before", "Beta Mod"},
       0,
       original},
      {"no-op: after itself",
       {"move", "Gamma", "--after", "Gamma"},
       0,
       original},
      {"unknown name",
       {"move", "Omega", "up"},
       2,
       original,
       "mirvald-tool: no installed mod named 'Omega'\n"},
      {"unknown other",
       {"move", "Alpha", "--after", "Omega"},
       2,
       original,
       "mirvald-tool: no installed mod named 'Omega'\n"},
      {"position 0",
       {"move", "Alpha", "0"},
       2,
       original,
       "mirvald-tool move: position 0 is out of range (1 to 4)\n"},
      {"position past the end",
       {"move", "Alpha", "5"},
       2,
       original,
       "mirvald-tool move: position 5 is out of range (1 to 4)\n"},
      {"no place", {"move", "Alpha", "left"}, 2, original},
      {"negative", {"move", "Alpha", "-1"}, 2, original},
      {"no place at all", {"move", "Alpha"}, 2, original},
      {"both before and after",
       {"move", "Alpha", "--before", "Gamma", "--after", "Gamma"},
       2,
       original},
      {"place and before",
       {"move", "Alpha", "up", "--before", "Gamma"},
       2,
       original},
  };
  for (const Row& row : rows) {
    // A new folder for each row, so that every move starts from the same bytes.
    TempDir game;
    game.Write("modlist.ini", original);
    ToolRun run = RunTool(game.path(), row.args);
    EXPECT_EQ(run.exit_code, row.exit_code) << row.name << "\n" << run.err;
    // Comparing whole files also catches a lost comment or unknown key, and line breaks that were
    // made uniform along the way.
    EXPECT_EQ(game.Read("modlist.ini"), row.after) << row.name;
    EXPECT_EQ(run.out, "") << row.name;
    // Success is held to an empty stderr too, so a move that does nothing has to do so silently.
    if (row.exit_code == 0 || !row.err.empty()) {
      EXPECT_EQ(run.err, row.err) << row.name;
    } else {
      EXPECT_NE(run.err.find("usage: mirvald-tool move"), std::string::npos)
          << row.name << "\n"
          << run.err;
    }
  }
}

// Checks the numbers that move accepts as positions, in the plain listing and then, after a move,
// in the JSON one.
TEST(OrderToolTest, ListShowsPositions) {
  TempDir game;
  game.Write("modlist.ini", std::string(kHead) + kA + kB + kC + kD);
  ToolRun run = RunTool(game.path(), {"list", "-n"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Gamma has no Enabled and takes the mark of the entry before.
  EXPECT_EQ(run.out,
            "1. [x] Alpha\n2. [ ] Beta Mod\n3. [ ] Gamma\n4. [x] Delta\n");
  // An assertion, since the JSON checks below depend on this move: the order becomes Delta, Alpha,
  // Beta Mod, Gamma, which takes Gamma from position 3 to 4.
  ASSERT_EQ(RunTool(game.path(), {"move", "Delta", "top"}).exit_code, 0);
  run = RunTool(game.path(), {"list", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Only the start of each object is searched for, which leaves the keys after the name open.
  for (const char* expected : {"{\"position\": 1, \"name\": \"Delta\"",
                               "{\"position\": 2, \"name\": \"Alpha\"",
                               "{\"position\": 4, \"name\": \"Gamma\""}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n"
                                                         << run.out;
  }
}

}  // namespace
}  // namespace mirvald
