// Mods that need other mods, with the real program: install's warnings,
// launch's warnings and --strict, sort, check and make-catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::InfoText;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;
using testing::ZipBuilder;

// Builds small packages, installs them into a temporary game folder with the real tool and checks
// the warnings, refusals and list order that follow. Package writes an archive outside the game
// folder and returns its path, Install demands success, and Tool runs any command in the game
// folder. Mods are listed in the order they were installed, so the order of the Install calls is
// part of each test's set-up. The display name differs from the file name, which shows which of
// the two a message uses.
class RelationsTest : public ::testing::Test {
 protected:
  RelationsTest() { fs::create_directories(work_ / "game" / "mods"); }

  // A package in work/packages/FILE.mvmd whose script writes
  // gamedata\FILE.txt.
  std::string Package(const std::string& file, const std::string& version,
                      const std::string& needs = "",
                      const std::string& conflicts = "") {
    ZipBuilder zip;
    zip.File("info.txt", InfoText({file, Name(file), "-", "-", version, "-"}));
    zip.File("main.patch", "CreateDir@.\\gamedata@\r\nCopyFile@.\\temp\\" +
                               file + ".txt@.\\gamedata\\" + file +
                               ".txt@0@\r\n");
    zip.File(file + ".txt", file);
    // An empty argument leaves the file out of the package instead of adding an empty one.
    if (!needs.empty()) zip.File("requires.txt", needs);
    if (!conflicts.empty()) zip.File("conflicts.txt", conflicts);
    fs::create_directories(work_ / "packages");
    zip.Write(work_ / "packages" / (file + ".mvmd"));
    return testing::Utf8(work_ / "packages" / (file + ".mvmd"));
  }
  static std::string Name(const std::string& file) { return "Mod " + file; }
  ToolRun Tool(std::vector<std::string> args) {
    return RunTool(work_ / "game", args);
  }
  void Install(const std::string& package) {
    ToolRun run = Tool({"install", package});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  std::string List() { return Tool({"list"}).out; }

  TempDir work_;
};

TEST_F(RelationsTest, InstallNamesWhatIsMissingAndWhatClashes) {
  Install(Package("base", "1.2"));
  Install(Package("oldguns", "1.0"));
  // Three problems at once: base is there but 1.2 is below 1.5, maps is absent, and oldguns
  // clashes. None of them stops the install, which still exits with 0.
  ToolRun run = Tool({"install", Package("guns", "2.0", "base 1.5\r\nmaps\r\n",
                                         "oldguns\r\n")});
  EXPECT_EQ(run.exit_code, 0);
  // An installed mod is named by its display name, «Mod base»; for an absent one there is only the
  // word from requires.txt, «maps».
  EXPECT_EQ(run.err,
            "mirvald-tool install: warning: «Mod guns» needs «Mod base» 1.5 or "
            "later; 1.2 is installed\n"
            "mirvald-tool install: warning: «Mod guns» needs «maps», which is "
            "not installed\n"
            "mirvald-tool install: warning: «Mod guns» conflicts with «Mod "
            "oldguns», which is installed\n");
  // A mod that others need says nothing of them.
  ToolRun quiet = Tool({"install", Package("maps", "1.0")});
  // Mod guns still lacks base 1.5 at this point, but install speaks only of the mod it has just
  // added.
  EXPECT_EQ(quiet.err, "");
}

TEST_F(RelationsTest, LaunchWarnsAndStrictRefusesBeforeAnything) {
  // guns goes in before the base it needs, so the requirement is installed but in the wrong place.
  // a and b give a conflict to report beside it.
  Install(Package("guns", "2.0", "base\r\n"));
  Install(Package("base", "1.0"));
  Install(Package("a", "1", "", "b\r\n"));
  Install(Package("b", "1"));
  ToolRun warned = Tool({"apply"});
  EXPECT_EQ(warned.exit_code, 0) << warned.err;
  EXPECT_NE(warned.err.find("mirvald-tool apply: warning: «Mod guns» needs "
                            "«Mod base», which comes after it in the list\n"
                            "mirvald-tool apply: warning: «Mod a» conflicts "
                            "with «Mod b»; both are launched\n"),
            std::string::npos)
      << warned.err;
  // The warnings did not hold apply back: the package's file was written.
  EXPECT_EQ(work_.Read("game/gamedata/guns.txt"), "guns");

  // The files of the first apply are removed, so that a gamedata folder found after the strict run
  // could only come from that run.
  fs::remove_all(work_ / "game" / "gamedata");
  ToolRun strict = Tool({"apply", "--strict"});
  EXPECT_EQ(strict.exit_code, 1);
  EXPECT_NE(strict.err.find("mirvald-tool apply: error: «Mod guns» needs «Mod "
                            "base», which comes after it in the list\n"),
            std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find("under --strict nothing is done"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "game" / "gamedata"));
  // launch makes the same check under its own name and ends with the same exit code.
  ToolRun launch = Tool({"launch", "--strict"});
  EXPECT_EQ(launch.exit_code, 1);
  EXPECT_NE(launch.err.find("mirvald-tool launch: error:"), std::string::npos);
}

// Under [launch] MarkedOnly=1 an unmarked requirement is one the launch
// goes without.
TEST_F(RelationsTest, UnmarkedRequirementWhileOnlyMarkedModsAreLaunched) {
  Install(Package("base", "1.0"));
  Install(Package("guns", "2.0", "base\r\n"));
  // base stands before guns, so its missing mark is the only thing that can be wrong. The same
  // list is applied twice, and only the setting written between the runs makes the mark matter.
  ASSERT_EQ(Tool({"mark", "Mod base", "off"}).exit_code, 0);
  ToolRun all = Tool({"apply"});
  EXPECT_EQ(all.err.find("warning"), std::string::npos) << all.err;
  work_.Write("game/mirvald.ini", "[launch]\r\nMarkedOnly=1\r\n");
  ToolRun marked = Tool({"apply"});
  EXPECT_NE(
      marked.err.find("mirvald-tool apply: warning: «Mod guns» needs «Mod "
                      "base», which is not marked while only marked "
                      "mods are launched\n"),
      std::string::npos)
      << marked.err;
}

TEST_F(RelationsTest, SortPutsRequirementsFirst) {
  // A diamond and a chain: top needs left and right, both need base; c1
  // needs c2 needs c3.
  Install(Package("top", "1", "left\r\nright\r\n"));
  Install(Package("c1", "1", "c2\r\n"));
  Install(Package("left", "1", "base\r\n"));
  Install(Package("x", "1"));
  Install(Package("right", "1", "base\r\n"));
  Install(Package("c2", "1", "c3\r\n"));
  Install(Package("base", "1"));
  Install(Package("c3", "1"));
  ToolRun dry = Tool({"sort", "-n"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  const std::string before = work_.Read("game/modlist.ini");
  ToolRun sorted = Tool({"sort"});
  ASSERT_EQ(sorted.exit_code, 0) << sorted.err;
  // Equal output also shows that the dry run moved nothing: had it sorted the list, the second run
  // would have had no move to print.
  EXPECT_EQ(sorted.out, dry.out);
  // Four move (base, c3, c2 and top): c1, left, x and right keep their
  // order, and no five could.
  EXPECT_EQ(List(),
            "[x] Mod base\n[x] Mod c3\n[x] Mod c2\n[x] Mod c1\n[x] Mod left\n"
            "[x] Mod x\n[x] Mod right\n[x] Mod top\n");
  // The numbers are places in the finished list, counted from 1, and the lines come in that order.
  // The four kept mods fill places 4 to 7 and are not mentioned.
  EXPECT_EQ(sorted.out,
            "moved Mod base to 1\nmoved Mod c3 to 2\nmoved Mod c2 to 3\n"
            "moved Mod top to 8\n");
  // Each section whole: its keys went with it.
  EXPECT_EQ(work_.Read("game/modlist.ini").size(), before.size());
  ToolRun apply = Tool({"apply"});
  EXPECT_EQ(apply.err.find("warning"), std::string::npos) << apply.err;
  ToolRun again = Tool({"sort"});
  EXPECT_EQ(again.exit_code, 0);
  // A sorted list has nothing to move, so standard output stays empty; the remark that all is in
  // order goes to standard error.
  EXPECT_EQ(again.out, "");
}

TEST_F(RelationsTest, SortRefusesACycle) {
  Install(Package("a", "1", "b\r\n"));
  Install(Package("b", "1", "c\r\n"));
  Install(Package("c", "1", "a\r\n"));
  const std::string before = work_.Read("game/modlist.ini");
  ToolRun run = Tool({"sort"});
  EXPECT_EQ(run.exit_code, 2);
  // The circle is written out with its first mod repeated at the end, so the closing requirement,
  // c needing a, is visible too.
  EXPECT_EQ(run.err,
            "mirvald-tool sort: the requirements go round in a circle: Mod a "
            "-> Mod b -> Mod c -> Mod a\n");
  // The refusal comes before any writing, so the list must be the same byte for byte.
  EXPECT_EQ(work_.Read("game/modlist.ini"), before);
}

TEST_F(RelationsTest, CheckAndTheCatalogueTakeTheFiles) {
  // The package is only built, not installed. Each of its two files mixes one good line with one
  // bad line, so the commands below must tell them apart line by line.
  Package("guns", "2.0", "base 1.5\r\nbad:name\r\n", "old/guns\r\noldguns\r\n");
  ToolRun check =
      Tool({"check", testing::Utf8(work_ / "packages" / "guns.mvmd")});
  EXPECT_EQ(check.exit_code, 1);
  // Lines are counted from 1: 'bad:name' is the second line of requires.txt, and 'old/guns' the
  // first of conflicts.txt.
  EXPECT_NE(check.out.find("requires.txt line 2: 'bad:name' is no mod's file "
                           "name"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("conflicts.txt line 1: 'old/guns'"),
            std::string::npos)
      << check.out;
  ToolRun made = Tool({"make-catalogue", testing::Utf8(work_ / "packages"),
                       "http://127.0.0.1:1/m"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string catalogue = work_.Read("packages/mirvald/modlist.php");
  // The bad lines do not stop make-catalogue. They are left out, and only 'base 1.5' and 'oldguns'
  // reach the catalogue entry.
  EXPECT_NE(catalogue.find("Requires=base 1.5\r\nConflicts=oldguns\r\n"),
            std::string::npos)
      << catalogue;
}

}  // namespace
}  // namespace mirvald
