// pack and check on small packages made here, good and bad, with the real
// zip library and the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/zip.h"
#include "testsupport/file_modes.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::InfoText;
using testing::Listing;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;
using testing::ZipBuilder;

// Each entry becomes one line of info.txt: six head lines, then free text. The first, maps,
// decides names further on: pack without a target writes maps.mvmd, and the installed picture
// becomes maps.gif.
const std::string kInfo =
    InfoText({"maps", "Maps mod", "Maps", "Ivan", "1.0", "1.0006", "Nice."});
// Names a.ltx directly under .\temp although the packages hold it in a data folder, because
// extraction drops folders. Each field, the last one included, ends with '@', and lines end in
// CRLF.
const std::string kScript =
    "CreateDir@.\\gamedata\\config@\r\n"
    "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n";

// Every file below a folder with its bytes, for "nothing changed".
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().lexically_relative(root).generic_string();
    // A folder gets a trailing slash and its own entry, so an empty folder made or removed also
    // counts as a change.
    tree.push_back(e.is_directory() ? rel + "/"
                                    : rel + "=" + testing::ReadBytes(e));
  }
  // Directory iteration has no fixed order; without the sort two listings of the same folder could
  // differ.
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(PackTest, BuildsAPackageThatInstalls) {
  TempDir work;
  work.Write("src/info.txt", kInfo);
  work.Write("src/main.patch", kScript);
  work.Write("src/preview.gif", "GIF89a picture");
  work.Write("src/data/a.ltx", "[s]\r\nk=1\r\n");
  // The Cyrillic name must come through packing and extraction unchanged; it is the fifth file in
  // the count below.
  work.Write("src/Оружие.txt", "named in UTF-8");
  ToolRun run = RunTool(work.path(), {"pack", "src"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The file name of info.txt's first line, in the current folder.
  EXPECT_EQ(run.out, "wrote " + testing::NativeBelow(work.str(), "maps.mvmd") +
                         " (5 files)\n");
  const std::string package = (work / "maps.mvmd").string();
  EXPECT_EQ(ReadMemberByBaseName(package, "info.txt"), kInfo);
  EXPECT_EQ(ReadMemberByBaseName(package, "a.ltx"), "[s]\r\nk=1\r\n");
  TempDir extracted;
  // Flat extraction keeps only base names, so data/a.ltx is listed as plain a.ltx.
  ExtractFlat(package, extracted.str());
  EXPECT_EQ(Listing(extracted.path()),
            (std::vector<std::string>{"a.ltx", "info.txt", "main.patch",
                                      "preview.gif", "Оружие.txt"}));

  // It installs and applies as any package does.
  work.Write("game/modlist.ini", "");
  // ASSERT rather than EXPECT, since apply and the files checked after it mean nothing if the
  // install failed.
  ASSERT_EQ(RunTool(work / "game", {"install", package}).exit_code, 0);
  ToolRun apply = RunTool(work / "game", {"apply"});
  EXPECT_EQ(apply.exit_code, 0) << apply.err;
  EXPECT_EQ(work.Read("game/gamedata/config/a.ltx"), "[s]\r\nk=1\r\n");
  // The picture is preview.gif in the package but takes its installed name from the first line of
  // info.txt, here maps.
  EXPECT_EQ(work.Read("game/modpict/maps.gif"), "GIF89a picture");

  // An explicit target; the package never packs itself.
  ToolRun again = RunTool(work.path(), {"pack", "src", "src/self.mvmd"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  // The previous run left self.mvmd inside the folder being packed, so this run is the one that
  // starts with an old package among its sources. The count must stay at 5, not rise to 6.
  ToolRun third = RunTool(work.path(), {"pack", "src", "src/self.mvmd"});
  EXPECT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(third.out, "wrote " +
                           testing::NativeBelow(work.str(), "src/self.mvmd") +
                           " (5 files)\n");
  EXPECT_FALSE(
      ReadMemberByBaseName((work / "src/self.mvmd").string(), "self.mvmd"));
}

TEST(PackTest, WarnsOfBaseNamesThatCollide) {
  TempDir work;
  work.Write("src/info.txt", kInfo);
  work.Write("src/main.patch", kScript);
  work.Write("src/data/a.ltx", "first");
  work.Write("src/more/A.LTX", "second");
  work.Write("src/zz/a.ltx", "third");
  // Where links cannot be made (mingw's std::filesystem on Windows), only the
  // base names are checked.
  const bool link = testing::CanMakeSymbolicLinks();
  // A symbolic link can be made whether or not its target exists, so the test needs no such file
  // on the machine.
  if (link) fs::create_symlink("/etc/passwd", work / "src/link.txt");
  ToolRun run = RunTool(work.path(), {"pack", "src", "out.mvmd"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Compares the whole error output, so the link warning has to come before the collision warning,
  // and nothing else may be printed.
  EXPECT_EQ(run.err,
            std::string(link ? "mirvald-tool pack: warning: link.txt is no "
                               "regular file and is left out (extraction "
                               "skips links and special files)\n"
                             : "") +
                "mirvald-tool pack: warning: data/a.ltx, more/A.LTX and "
                "zz/a.ltx have one base name; only zz/a.ltx survives "
                "extraction\n");
  // Extracts the package to hold the warning to its word: one a.ltx is left, with the bytes of
  // zz/a.ltx.
  TempDir extracted;
  ExtractFlat((work / "out.mvmd").string(), extracted.str());
  EXPECT_EQ(Listing(extracted.path()),
            (std::vector<std::string>{"a.ltx", "info.txt", "main.patch"}));
  EXPECT_EQ(extracted.Read("a.ltx"), "third");
}

TEST(PackTest, RefusesWhatInstallWouldRefuse) {
  struct Row {
    const char* name;
    std::string info;  // empty: no info.txt
    bool script;
    std::string err;
  };
  // Each row breaks one rule and keeps the others, so its message is the entire error output. For
  // example, five entries give "has 5 lines", and a mod name of two spaces counts as blank just as
  // an empty one would.
  const Row rows[] = {
      {"no info.txt", "", true,
       "mirvald-tool pack: no info.txt: install refuses the package "
       "(Неправильный патч!)\n"},
      {"five head lines", InfoText({"maps", "Maps", "t", "a", "1"}), true,
       "mirvald-tool pack: info.txt has 5 lines, not the six head lines (file "
       "name, mod name, type, author, version, game version): install fails "
       "with \"List index out of bounds (0)\"\n"},
      {"a file name with a folder",
       InfoText({"a\\b", "Maps", "t", "a", "1", "1"}), true,
       "mirvald-tool pack: info.txt line 1: the file name 'a\\b' cannot name "
       "the package's copy (empty, '.', '..', or holding \\ / : * ? \" < > | "
       "or a control character): install refuses it\n"},
      {"a blank mod name", InfoText({"maps", "  ", "t", "a", "1", "1"}), true,
       "mirvald-tool pack: info.txt line 2: the mod name is blank: install "
       "refuses it\n"},
      {"no main.patch", kInfo, false,
       "mirvald-tool pack: no main.patch: every launch with the mod installed "
       "would fail\n"},
  };
  for (const Row& row : rows) {
    TempDir work;
    // Makes src exist whichever files the row leaves out, so the refusal is about the contents and
    // not about a missing folder.
    fs::create_directories(work / "src");
    if (!row.info.empty()) work.Write("src/info.txt", row.info);
    if (row.script) work.Write("src/main.patch", kScript);
    ToolRun run = RunTool(work.path(), {"pack", "src", "out.mvmd"});
    // A refusal exits with 2, prints nothing to standard output and leaves no package behind,
    // unlike the warnings above, which still produce one.
    EXPECT_EQ(run.exit_code, 2) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    EXPECT_EQ(run.out, "") << row.name;
    EXPECT_FALSE(work.Exists("out.mvmd")) << row.name;
  }
  TempDir work;
  ToolRun none = RunTool(work.path(), {"pack", "missing"});
  EXPECT_EQ(none.exit_code, 2);
  // Only the first line is pinned down; whatever follows it in the error output is left open.
  EXPECT_TRUE(
      none.err.starts_with("mirvald-tool pack: 'missing' is no folder\n"))
      << none.err;
}

// Gives each test a fresh game folder and a separate folder for packages. Keeping them apart means
// that writing a package never alters the tree that Check compares before and after a run.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.Write("bin/old.txt", "old");
    game_.Write("bin/keep.txt", "keep");
    // This file already exists, yet the tests expect "would create" for it: what an earlier launch
    // left in gamedata does not turn a copy into a change.
    game_.Write("gamedata/config/a.ltx", "from an earlier launch");
    // Exactly two lines; the tests that edit by line number depend on that count.
    game_.Write("readme.txt", "line 1\r\nline 2\r\n");
  }
  // A package in the test's folder (not the game's), its script as given.
  std::string Package(const std::string& file, const std::string& script,
                      const std::string& info = kInfo) {
    ZipBuilder builder;
    // Empty info text leaves the member out altogether, whereas an empty script still yields an
    // empty main.patch. The files sit below mod/, so the tool has to find them by base name.
    if (!info.empty()) builder.File("mod/info.txt", info);
    builder.File("mod/main.patch", script)
        .File("mod/data/a.ltx", "[s]\r\nk=1\r\n");
    builder.Write(packages_ / file);
    // The path is returned as a string because check starts each output line with the package path
    // it was given, and the tests build their expected text from it.
    return (packages_ / file).string();
  }
  ToolRun Check(const std::vector<std::string>& packages) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), packages.begin(), packages.end());
    // Has to be taken before the run, or there would be nothing to compare with.
    const std::vector<std::string> before = Tree(game_.path());
    ToolRun run = RunTool(game_.path(), args);
    // check never touches the game folder.
    EXPECT_EQ(Tree(game_.path()), before);
    return run;
  }

  TempDir game_, packages_;
};

TEST_F(CheckTest, ACleanPackageListsWhatItWouldDo) {
  const std::string package =
      Package("good.mvmd", kScript +
                               "CopyFile@.\\temp\\a.ltx@.\\bin\\new.ltx@0@\r\n"
                               "DeleteFile@.\\bin\\old.txt@\r\n"
                               "Load@.\\readme.txt@\r\n"
                               "SetStrNum@2@line two@\r\n"
                               "; a comment\r\n");
  ToolRun run = Check({package});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // The report is not in script order: creations come first, then changes, then deletions, sorted
  // by path within a kind. bin/new.ltx therefore precedes gamedata/config/a.ltx, though the script
  // copies it later. CreateDir and the comment line add nothing.
  EXPECT_EQ(run.out, package + ": would create bin/new.ltx\n" + package +
                         ": would create gamedata/config/a.ltx\n" + package +
                         ": would change readme.txt\n" + package +
                         ": would delete bin/old.txt\n");
}

TEST_F(CheckTest, ProblemsNameThePackageAndTheLine) {
  const std::string package =
      Package("bad.mvmd",
              "CreateDir@.\\gamedata@\r\n"                             // 1
              "copyfile@.\\temp\\a.ltx@.\\gamedata\\a.ltx@0@\r\n"      // 2
              "CopyFiel@.\\temp\\a.ltx@.\\gamedata\\a.ltx@0@\r\n"      // 3
              "CopyFile@.\\temp\\a.ltx@.\\gamedata\\a.ltx@maybe@\r\n"  // 4
              "CopyFile@.\\temp\\b.ltx@.\\gamedata\\b.ltx@0@\r\n"      // 5
              "Load@.\\readme.txt@\r\n"                                // 6
              "DelStrNum@x@\r\n"                                       // 7
              "DelStrNum@3@\r\n"                                       // 8
              "CopyFile@.\\temp\\a.ltx@..\\outside.ltx@0@\r\n"         // 9
              "CopyFile@.\\temp\\a.ltx@.\\temp\\c.ltx@0@\r\n"          // 10
              "CopyFile@.\\temp\\c.ltx@.\\gamedata\\c.ltx@0@\r\n");    // 11
  ToolRun run = Check({package});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "");
  const std::string p = package;
  // Checking goes on past errors that would stop a launch. Line numbers count from 1 but the
  // reported index from 0, so DelStrNum@3@ on two lines gives index 2. Only gamedata/c.ltx ends up
  // as created: the failed copies, the one leaving the game folder and the one into temp are not
  // listed.
  EXPECT_EQ(
      run.out,
      p +
          ":2: warning: command 'copyfile' is written in the wrong letter "
          "case: the line does nothing; did you mean 'CopyFile'?\n" +
          p +
          ":3: warning: unknown command 'CopyFiel': the line does "
          "nothing; did you mean 'CopyFile'?\n" +
          p +
          ":4: error: 'maybe' is not a valid boolean value (a launch "
          "stops here)\n" +
          p + ":5: the package holds no b.ltx (named as .\\temp\\b.ltx)\n" + p +
          ":7: error: 'x' is not a valid integer value (a launch stops "
          "here)\n" +
          p +
          ":8: error: List index out of bounds (2); .\\readme.txt has 2 "
          "lines at this point (a launch stops here)\n" +
          p + ":9: warning: ..\\outside.ltx leaves the game folder\n" + p +
          ": would create gamedata/c.ltx\n");
}

// Real game configs: a file without headers and sections named with '@'
// are edited; a fraction counted as 0, and a section name cut at its '@',
// are warnings of their lines.
TEST_F(CheckTest, RealConfigsHeaderlessAtSectionsAndFractions) {
  game_.Write("fsgame.ltx",
              "$game_data$ = false| true| $fs_root$| gamedata\\\r\n");
  game_.Write("bin/w.ltx",
              "[wpn]\r\ncost = 25.000000\r\n[respawn@bar]\r\nn = 2\r\n");
  const std::string package =
      Package("real.mvmd",
              "LTXLoad@.\\fsgame.ltx@\r\n"           // 1
              "LTXSelectSection@@\r\n"               // 2
              "LTXSetValue@$mods$@true@\r\n"         // 3
              "LTXLoad@.\\bin\\w.ltx@\r\n"           // 4
              "LTXSelectSection@wpn@\r\n"            // 5
              "LTXSetValue@cost@*2@\r\n"             // 6
              "LTXSelectSectionAt@respawn@bar@\r\n"  // 7
              "LTXSetValue@n@+1@\r\n"                // 8
              "LTXSelectSection@respawn@bar@\r\n");  // 9
  ToolRun run = Check({package});
  EXPECT_EQ(run.err, "");
  const std::string& p = package;
  // bin/w.ltx is listed before fsgame.ltx although the script edits them the other way round, as
  // changes are sorted by path.
  EXPECT_EQ(run.out,
            p + ":6: warning: 25.000000 is not an integer; counted as 0\n" + p +
                ":9: warning: the section name ends at the first '@': "
                "'respawn' is selected; LTXSelectSectionAt@respawn@bar@ "
                "selects 'respawn@bar'\n" +
                p + ": would change bin/w.ltx\n" + p +
                ": would change fsgame.ltx\n");
}

// Drive-letter, rooted and network paths lie outside the game folder as
// much as a '..' above it: each is a finding of its line, said once.
TEST_F(CheckTest, AbsolutePathsLeaveTheGameFolder) {
  struct Row {
    const char* name;
    std::string line;
    std::string path;
  };
  // The rows cover each form of absolute path and, for copies, both sides: a source outside the
  // game folder is reported just like a target outside it.
  const Row rows[] = {
      {"drive letter", "DeleteFile@C:\\Windows\\win.ini@\r\n",
       "C:\\Windows\\win.ini"},
      {"rooted", "DelDir@\\Windows@\r\n", "\\Windows"},
      {"rooted with a slash", "CreateDir@/etc/mirvald@\r\n", "/etc/mirvald"},
      {"network", "CopyDir@\\\\server\\share@.\\gamedata\\s@\r\n",
       "\\\\server\\share"},
      {"copy from a drive",
       "CopyFile@D:\\mods\\a.ltx@.\\gamedata\\a.ltx@0@\r\n", "D:\\mods\\a.ltx"},
      {"copy to a drive", "CopyFile@.\\temp\\a.ltx@D:\\a.ltx@0@\r\n",
       "D:\\a.ltx"},
  };
  for (const Row& row : rows) {
    const std::string package = Package("abs.mvmd", row.line);
    ToolRun run = Check({package});
    EXPECT_EQ(run.exit_code, 1) << row.name;
    // The warning is the whole output, with the path spelled as in the script. So a copy from
    // D:\mods\a.ltx must not also be listed as creating gamedata/a.ltx.
    EXPECT_EQ(run.out, package + ":1: warning: " + row.path +
                           " leaves the game folder\n")
        << row.name;
  }
}

TEST_F(CheckTest, PackagesThatInstallRefuses) {
  struct Row {
    const char* name;
    std::string info;
    std::string finding;
  };
  const Row rows[] = {
      {"no info.txt", "",
       ": no info.txt: install refuses the package (Неправильный патч!)\n"},
      {"five head lines", InfoText({"m", "M", "t", "a", "1"}),
       ": info.txt has 5 lines, not the six head lines (file name, mod name, "
       "type, author, version, game version): install fails with \"List "
       "index out of bounds (0)\"\n"},
      {"a blank mod name", InfoText({"m", "", "t", "a", "1", "1"}),
       ": info.txt line 2: the mod name is blank: install refuses it\n"},
  };
  for (const Row& row : rows) {
    // The empty script still gives the package a main.patch, so the only finding is the one about
    // info.txt.
    const std::string package = Package("p.mvmd", "", row.info);
    ToolRun run = Check({package});
    EXPECT_EQ(run.exit_code, 1) << row.name;
    EXPECT_EQ(run.out, package + row.finding) << row.name;
  }
  const std::string not_zip = (packages_ / "text.mvmd").string();
  packages_.Write("text.mvmd", "no zip at all");
  // Two broken packages in one run, reported in the order given. A file that is no zip is treated
  // as a package without members and gets both missing-file findings; a path that does not exist
  // gets a single read error.
  ToolRun run = Check({not_zip, (packages_ / "none.mvmd").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            not_zip +
                ": no info.txt: install refuses the package (Неправильный "
                "патч!)\n" +
                not_zip +
                ": no main.patch: every launch with the mod installed fails\n" +
                (packages_ / "none.mvmd").string() +
                ": cannot read the package: no such file\n");
}

TEST_F(CheckTest, EveryPackageIsCheckedAndAnyProblemFails) {
  const std::string good = Package("good.mvmd", kScript);
  const std::string bad = Package("bad.mvmd", "Frobnicate@x@\r\n");
  ToolRun run = Check({good, bad});
  // One bad package decides the exit code for the whole run, and a warning is enough. The good
  // one, listed first, is still reported in full.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, good + ": would create gamedata/config/a.ltx\n" + bad +
                         ":1: warning: unknown command 'Frobnicate': the line "
                         "does nothing\n");
  // Run alone, the good package exits with 0, which shows that the 1 above came from the other
  // one.
  EXPECT_EQ(Check({good}).exit_code, 0);
}

}  // namespace
}  // namespace mirvald
