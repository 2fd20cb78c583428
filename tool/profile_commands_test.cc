// profile and catalogue of the real mirvald-tool, run in temporary game
// folders: each step's output, and refusals that change nothing.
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
using testing::Tree;

// Runs scripted command lines of the real tool and compares the exit code, standard output and
// standard error exactly. A test prepares a temporary folder and gives RunSteps one table of
// steps. All steps of a table share that folder, so a row's expected output depends on the rows
// before it, and moving or removing a row can break later ones. An expected exit code of 2 also
// turns on the comparison of the folder's files before and after the step. A row that leaves out
// err expects silence on standard error, not an unchecked stream.
struct Step {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err = "";
};

// Runs the steps in order; a step that exits with 2 must leave every file
// of the game folder as it was.
void RunSteps(const TempDir& game, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    const std::vector<std::string> before = Tree(game.path());
    // The state is kept as one string of name=content entries, so a file that is added, removed or
    // rewritten changes it. Directories have no bytes to read and are left out.
    std::string bytes_before;
    for (const std::string& f : before) {
      if (game.Exists(f) && !std::filesystem::is_directory(game / f)) {
        bytes_before += f + "=" + game.Read(f) + "\n";
      }
    }
    ToolRun run = RunTool(game.path(), s.args);
    // EXPECT, not ASSERT, so the rows after a failed one still run; the step's name tells which
    // row a failure belongs to.
    EXPECT_EQ(run.exit_code, s.exit_code) << s.name << "\n" << run.err;
    EXPECT_EQ(run.out, s.out) << s.name;
    EXPECT_EQ(run.err, s.err) << s.name;
    if (s.exit_code == 2) {
      std::string bytes_after;
      // The tree is listed anew instead of reusing the names in before, or a file created by the
      // refused step would go unnoticed.
      for (const std::string& f : Tree(game.path())) {
        if (game.Exists(f) && !std::filesystem::is_directory(game / f)) {
          bytes_after += f + "=" + game.Read(f) + "\n";
        }
      }
      EXPECT_EQ(bytes_after, bytes_before) << s.name;
    }
  }
}

// The rows walk three profiles through their life. The first listing shows that the folder's own
// list counts as the active profile Основной before any is made. Names match without regard to
// case, in Cyrillic too: 'empty / 2' and 'КОПИЯ' find their profiles. Listings put the active
// profile first and the others in name order, so each switch changes the order of the lines as
// well as the star. Once Основной is renamed to First and deleted, two profiles are left for the
// refusals to work on.
TEST(ProfileToolTest, MakeSwitchRenameDelete) {
  TempDir game;
  // One marked mod is enough to tell the profiles apart: the copy lists "[x] Alpha" and the empty
  // profile lists nothing.
  const std::string list = "[Alpha]\r\nEnabled=1\r\nModFName=alpha\r\n";
  game.Write("modlist.ini", list);
  // Plain bytes stand in for a package, as they are only compared at the end.
  game.Write("mods/alpha.mvmd", "package");
  RunSteps(game,
           {
               {"none made yet", {"profile"}, 0, "* Основной\n"},
               {"new copy", {"profile", "new", "Копия", "--copy"}, 0, ""},
               {"new empty", {"profile", "new", "Empty / 2"}, 0, ""},
               {"listed", {"profile"}, 0, "* Основной\n  Empty / 2\n  Копия\n"},
               {"switch", {"profile", "switch", "empty / 2"}, 0, ""},
               {"list empty", {"list"}, 0, ""},
               {"active marked",
                {"profile"},
                0,
                "* Empty / 2\n  Копия\n  Основной\n"},
               {"switch to the copy", {"profile", "switch", "КОПИЯ"}, 0, ""},
               {"list of the copy", {"list"}, 0, "[x] Alpha\n"},
               {"rename", {"profile", "rename", "Основной", "First"}, 0, ""},
               {"delete", {"profile", "delete", "first"}, 0, ""},
               {"after delete", {"profile"}, 0, "* Копия\n  Empty / 2\n"},
               {"delete the active one",
                {"profile", "delete", "Копия"},
                2,
                "",
                "mirvald-tool profile: 'Копия' is the active profile; switch "
                "to another one first\n"},
               {"new, name taken",
                {"profile", "new", "empty / 2"},
                2,
                "",
                "mirvald-tool profile: a profile named 'empty / 2' is there "
                "already\n"},
               {"switch to none",
                {"profile", "switch", "none"},
                2,
                "",
                "mirvald-tool profile: no profile named 'none'\n"},
               {"rename onto another",
                {"profile", "rename", "Копия", "Empty / 2"},
                2,
                "",
                "mirvald-tool profile: a profile named 'Empty / 2' is there "
                "already\n"},
               {"bad name",
                {"profile", "new", "a\tb"},
                2,
                "",
                "mirvald-tool profile: 'a\tb' is no profile name (UTF-8 text "
                "of at most 200 bytes, no control characters)\n"},
               {"unknown verb",
                {"profile", "make", "x"},
                2,
                "",
                "mirvald-tool profile: profile, or profile new NAME [--copy], "
                "switch NAME, rename OLD NEW, delete NAME\nusage: "
                "mirvald-tool profile [--copy] [new NAME|switch NAME|rename "
                "OLD NEW|delete NAME]\n"},
               {"--copy elsewhere",
                {"profile", "switch", "x", "--copy"},
                2,
                "",
                "mirvald-tool profile: --copy goes with profile new\nusage: "
                "mirvald-tool profile [--copy] [new NAME|switch NAME|rename "
                "OLD NEW|delete NAME]\n"},
           });
  // Packages are shared: none was touched.
  EXPECT_EQ(game.Read("mods/alpha.mvmd"), "package");
  // Копия is active at the end. It was copied from this list, so modlist.ini must hold the same
  // bytes again after the detour through the empty profile.
  EXPECT_EQ(game.Read("modlist.ini"), list);
}

// The rows follow the catalogue list from the built-in entry alone, through added ones, and back.
// Adding keeps the built-in entry first, and an address added without --name is named after its
// host. Names match without regard to case, so 'сообщество' is taken and 'DEFAULT' can be removed;
// remove also takes an address. 'default' can go while others are set, but once the last one is
// removed it is back and its removal is refused.
TEST(CatalogueListToolTest, AddListRemove) {
  TempDir game;
  std::filesystem::create_directories(game / "mods");
  // The host macro must be a string literal, since it is joined to its neighbours at compile time.
  // The line is expected alone and also as the head of the longer listing.
  const std::string built_in =
      "default = http://" MIRVALD_TEST_CATALOGUE_HOST "/mirvald/modlist.php\n";
  RunSteps(
      game,
      {
          {"the built-in one alone", {"catalogue"}, 0, built_in},
          {"add",
           {"catalogue", "add", "https://mods.example.org/c.php"},
           0,
           ""},
          {"add named",
           {"catalogue", "add", "HTTP://127.0.0.1:9/x", "--name", "Сообщество"},
           0,
           ""},
          {"listed in order",
           {"catalogue"},
           0,
           built_in + "mods.example.org = https://mods.example.org/c.php\n"
                      "Сообщество = HTTP://127.0.0.1:9/x\n"},
          {"not http",
           {"catalogue", "add", "ftp://mods.example.org/c.php"},
           2,
           "",
           "mirvald-tool catalogue: 'ftp://mods.example.org/c.php' is no "
           "catalogue address (http:// or https:// and a host, please)\n"},
          {"no host",
           {"catalogue", "add", "http:///c.php"},
           2,
           "",
           "mirvald-tool catalogue: 'http:///c.php' is no catalogue address "
           "(http:// or https:// and a host, please)\n"},
          {"a file",
           {"catalogue", "add", "file:///etc/passwd"},
           2,
           "",
           "mirvald-tool catalogue: 'file:///etc/passwd' is no catalogue "
           "address (http:// or https:// and a host, please)\n"},
          {"URL taken",
           {"catalogue", "add", "https://mods.example.org/c.php"},
           2,
           "",
           "mirvald-tool catalogue: the catalogue "
           "https://mods.example.org/c.php is there already\n"},
          {"name taken",
           {"catalogue", "add", "http://b.org/", "--name", "сообщество"},
           2,
           "",
           "mirvald-tool catalogue: a catalogue named 'сообщество' is there "
           "already\n"},
          {"bad name",
           {"catalogue", "add", "http://b.org/", "--name", "a=b"},
           2,
           "",
           "mirvald-tool catalogue: 'a=b' is no catalogue name (no '=', no "
           "control characters, not starting with ';' or '[')\n"},
          {"remove by name", {"catalogue", "remove", "DEFAULT"}, 0, ""},
          {"remove by URL",
           {"catalogue", "remove", "https://mods.example.org/c.php"},
           0,
           ""},
          {"remove none",
           {"catalogue", "remove", "none"},
           2,
           "",
           "mirvald-tool catalogue: no catalogue named or at 'none'\n"},
          {"one left", {"catalogue"}, 0, "Сообщество = HTTP://127.0.0.1:9/x\n"},
          {"the last one", {"catalogue", "remove", "Сообщество"}, 0, ""},
          {"the built-in one again", {"catalogue"}, 0, built_in},
          {"the built-in one cannot go",
           {"catalogue", "remove", "default"},
           2,
           "",
           "mirvald-tool catalogue: 'default' is the built-in catalogue, used "
           "while no other is set\n"},
      });
}

}  // namespace
}  // namespace mirvald
