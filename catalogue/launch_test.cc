/*
 * Checks how a launch turns the mod list into a new gamedata folder, and how the game is then
 * started. Each test writes packages and a modlist.ini into a temporary game folder, reads the
 * names back and passes them to ApplyMods, which unpacks each package into .\temp and runs its
 * main.patch on the engine. The outcome is judged by the files in gamedata, the error message and
 * the position reported. The engine and .\temp live as long as the test, so state passes between
 * packages and also between the cases of a loop.
 */
#include "catalogue/launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/ini_file.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/file_traps.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::AwaitFile;
using testing::MakeRemovable;
using testing::MakeUnremovable;
using testing::TempDir;
using testing::ZipBuilder;

// Copies the package's a.ltx into gamedata\config.
constexpr const char* kCopyLtx =
    "CreateDir@.\\gamedata\\config@\r\n"
    "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n";

// The work folders are made once, in the constructor, and there is one engine per test. A loop
// that calls ApplyMods several times thus works on what the earlier rounds left, unless it clears
// that itself.
class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() : dir_(game_.str()), engine_(dir_, prompt_) {
    CreateWorkFolders(dir_);
  }

  // A package in .\mods\ with the script and files given.
  void Package(const std::string& rel, const std::string& script,
               std::vector<std::pair<std::string, std::string>> files = {}) {
    ZipBuilder zip;
    // An empty script leaves main.patch out altogether. The script sits in a subfolder of the
    // archive and is still found as .\temp\main.patch, because unpacking drops the folders; in the
    // same way data/a.ltx is copied from .\temp\a.ltx.
    if (!script.empty()) zip.File("scripts/main.patch", script);
    for (auto& [name, bytes] : files) zip.File(name, bytes);
    // rel may contain folders of its own, as in "mods/a.mvmd.mvmd", so the parent of the whole
    // path is created.
    fs::create_directories((game_ / ("mods/" + rel)).parent_path());
    zip.Write(game_ / ("mods/" + rel));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Read from disk on every call, so a test can write a new modlist.ini and call this again.
    // Marks are ignored: sections with Enabled=0 are returned too.
    for (const ModEntry& e : RefreshModList(dir_)) names.push_back(e.name);
    return names;
  }
  // The message ApplyMods fails with, or "" when it does not.
  std::string ApplyError(const std::vector<std::string>& names) {
    try {
      // Only Error becomes text. Another kind of exception passes through and fails the test.
      ApplyMods(dir_, names, engine_);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  std::string MissingScript() const {
    // Built from the resolved path and the system's own text for ENOENT, so the comparison holds
    // whatever the temporary folder is called and however the platform words the reason.
    return "Cannot open file \"" + *dir_.Resolve(".\\temp\\main.patch") +
           "\". " + SystemReason(ENOENT);
  }

  // The order of these members matters: dir_ is built from game_, and engine_ from dir_ and
  // prompt_, so each must be declared after what it uses.
  TempDir game_;
  GameFolder dir_;
  SilentShellPrompt prompt_;
  PatchEngine engine_;
};

// Both packages write the same config\a.ltx, so the one launched last wins: A then B leaves "from
// B". The second case has both mods unmarked and they still apply, since marks don't matter here.
// The section [Mod B [HD]] checks that brackets within a name survive.
TEST_F(LaunchTest, ListOrderDecidesWhichChangeWins) {
  Package("a.mvmd", kCopyLtx, {{"data/a.ltx", "from A"}});
  Package("b.mvmd", kCopyLtx, {{"a.ltx", "from B"}});
  struct Case {
    const char* name;
    std::string modlist;
    std::string result;
  };
  const Case cases[] = {
      {"A then B",
       "[Mod A]\r\nEnabled=1\r\nModFName=a\r\n[Mod B [HD]]\r\nModFName=b\r\n",
       "from B"},
      {"B then A, both unmarked",
       "[Mod B [HD]]\r\nEnabled=0\r\nModFName=b\r\n"
       "[Mod A]\r\nEnabled=0\r\nModFName=a\r\n",
       "from A"},
  };
  for (const Case& c : cases) {
    game_.Write("modlist.ini", c.modlist);
    // Written again in each round, to show that gamedata is emptied before the packages are
    // applied and not just added to.
    game_.Write("gamedata/old.txt", "removed by every launch");
    EXPECT_EQ(ApplyError(Names()), "") << c.name;
    EXPECT_FALSE(game_.Exists("gamedata/old.txt")) << c.name;
    EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), c.result) << c.name;
  }
}

TEST_F(LaunchTest, PackageWithoutScriptStopsTheLaunch) {
  Package("a.mvmd", kCopyLtx, {{"a.ltx", "from A"}});
  Package("noscript.mvmd", "", {{"a.ltx", "never copied"}});
  Package("c.mvmd", "CreateDir@.\\gamedata\\after@\r\n");
  game_.Write("modlist.ini",
              "[A]\r\nModFName=a\r\n[No script]\r\nModFName=noscript\r\n"
              "[C]\r\nModFName=c\r\n");
  // ApplyMods keeps this up to date as it goes, so after an Error it names the entry and line
  // where the launch ended.
  LaunchPosition at;
  try {
    ApplyMods(dir_, Names(), engine_, &at);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), MissingScript());
  }
  EXPECT_EQ(at.name, "No script");
  EXPECT_EQ(at.line, 0);
  // A came before the failing entry and its work stays; C came after it and is never reached.
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "from A");
  EXPECT_FALSE(game_.Exists("gamedata/after"));
}

TEST_F(LaunchTest, LeftOverScriptIsNeverRun) {
  // If a left-over script ran, it would make gamedata\stale, so that folder's absence is the
  // proof.
  constexpr const char* kStale = "CreateDir@.\\gamedata\\stale@\r\n";
  game_.Write("modlist.ini",
              "[Missing]\r\nModFName=missing\r\n[Broken]\r\nModFName=broken\r\n"
              "[Bare]\r\nModFName=bare\r\n");
  game_.Write("mods/broken.mvmd", "not a zip archive");
  Package("bare.mvmd", "", {{"a.ltx", "no script"}});
  struct Case {
    const char* name;
    std::string entry;
    std::vector<std::string> stale;  // left-over scripts in .\temp
    bool read_only;
    std::string error;
  };
  // A missing package is named itself; the others fail to load the script.
  const std::string no_package = "Cannot open file \"" +
                                 *dir_.Resolve(".\\mods\\missing.mvmd") +
                                 "\". " + SystemReason(ENOENT);
  const Case cases[] = {
      {"package file missing", "Missing", {"main.patch"}, false, no_package},
      {"not a zip archive", "Broken", {"main.patch"}, false, MissingScript()},
      {"package without a script",
       "Bare",
       {"main.patch"},
       false,
       MissingScript()},
      {"read-only left-over", "Bare", {"main.patch"}, true, MissingScript()},
      {"left-over under another letter case",
       "Bare",
       {"MAIN.PATCH"},
       false,
       MissingScript()},
      {"two spellings left over",
       "Bare",
       {"Main.Patch", "main.patch"},
       true,
       MissingScript()},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or a left-over under another spelling would still lie there in the
    // next one.
    fs::remove_all(game_ / "temp");
    fs::create_directory(game_ / "temp");
    for (const std::string& name : c.stale) {
      game_.Write("temp/" + name, kStale);
      if (c.read_only) {
        // Replacing the permissions with owner_read alone takes away the right to write, so the
        // script must be dealt with although it is read-only.
        fs::permissions(game_ / "temp" / name, fs::perms::owner_read,
                        fs::perm_options::replace);
      }
    }
    // The entry is named directly, so just this one package is launched and the error can only
    // come from it.
    std::string error = ApplyError({c.entry});
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(game_.Exists("gamedata/stale")) << c.name;
  }
}

// A left-over script that cannot be removed is not run for the package
// after it, with or without a script of its own.
TEST_F(LaunchTest, UnremovableLeftOverScriptIsNeverRun) {
  Package("bare.mvmd", "", {{"a.ltx", "no script"}});
  Package("own.mvmd", "CreateDir@.\\gamedata\\own@\r\n");
  game_.Write("modlist.ini",
              "[Bare]\r\nModFName=bare\r\n[Own]\r\nModFName=own\r\n");
  const fs::path stale = game_ / "temp" / "main.patch";
  // Bare has no script that could replace the left-over one, while Own brings its own. In both
  // cases the launch has to end with an error and not run what lies in .\temp.
  for (const char* entry : {"Bare", "Own"}) {
    game_.Write("temp/main.patch", "CreateDir@.\\gamedata\\stale@\r\n");
    if (!MakeUnremovable(stale)) {
      GTEST_SKIP() << "no way to make a file unremovable here";
    }
    std::string error = ApplyError({entry});
    // Undone before the checks, so that the file can be removed below and with the temporary
    // folder.
    MakeRemovable(stale);
    // Only the start is compared, because the reason after it depends on how the platform makes
    // the file unremovable.
    EXPECT_TRUE(error.starts_with(
        "Cannot open file \"" + *dir_.Resolve(".\\temp\\main.patch") + "\". "))
        << entry << ": " << error;
    EXPECT_FALSE(game_.Exists("gamedata/stale")) << entry;
    fs::remove(stale);
  }
}

// A worked case: entry A builds .\mods\a.mvmd. B has no ModFName, so that path stands in for the
// name and gets the prefix and the ending once more. For the first entry there is no earlier path,
// so the name is empty and the package is .\mods\.mvmd. A ModFName that is present but empty also
// gives .mvmd: only a missing key takes the path over, and a missing section counts as a missing
// key.
TEST_F(LaunchTest, PackagePathCarriesOverWhenModFNameIsMissing) {
  // The default is the package path built for the entry before, so a
  // section without ModFName after "a" names .\mods\.\mods\a.mvmd.mvmd.
  Package("a.mvmd", "CreateDir@.\\gamedata\\a@\r\n");
  Package("mods/a.mvmd.mvmd", "CreateDir@.\\gamedata\\carried@\r\n");
  Package(".mvmd", "CreateDir@.\\gamedata\\empty-name@\r\n");
  struct Case {
    const char* name;
    std::string modlist;
    std::vector<std::string> extra_names;  // entries without a section
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"after an entry",
       "[A]\r\nModFName=a\r\n[B]\r\nEnabled=1\r\n",
       {},
       {"a", "carried"}},
      {"first entry", "[B]\r\nEnabled=1\r\n", {}, {"empty-name"}},
      {"empty value",
       "[A]\r\nModFName=a\r\n[E]\r\nModFName=\r\n",
       {},
       {"a", "empty-name"}},
      {"missing section", "[A]\r\nModFName=a\r\n", {"Gone"}, {"a", "carried"}},
  };
  for (const Case& c : cases) {
    game_.Write("modlist.ini", c.modlist);
    std::vector<std::string> names = Names();
    // Added at the end, so that the entry without a section follows A and has a path to take over.
    names.insert(names.end(), c.extra_names.begin(), c.extra_names.end());
    EXPECT_EQ(ApplyError(names), "") << c.name;
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(game_ / "gamedata")) {
      made.push_back(e.path().filename().string());
    }
    // The directory iterator promises no order, while the expected names are listed
    // alphabetically.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.folders) << c.name;
  }
}

// B's script neither loads a file nor selects a section: its LTXSetValue works on the a.ltx and
// the section s that A's script left open. shared.txt comes only in A's package, so B can copy it
// only if .\temp is not emptied between packages.
TEST_F(LaunchTest, EarlierPackagesFilesAndEngineStateCarryOver) {
  Package("a.mvmd",
          "CreateDir@.\\gamedata\\config@\r\n"
          "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n"
          "LTXLoad@.\\gamedata\\config\\a.ltx@\r\n"
          "LTXSelectSection@s@\r\n",
          {{"a.ltx", "[s]\r\nold=1\r\n"}, {"shared.txt", "from A"}});
  Package("b.mvmd",
          "\r\nLTXSetValue@k@42@\r\n"
          "CopyFile@.\\temp\\shared.txt@.\\gamedata\\shared.txt@0@\r\n");
  game_.Write("modlist.ini", "[A]\r\nModFName=a\r\n[B]\r\nModFName=b\r\n");
  EXPECT_EQ(ApplyError(Names()), "");
  // Read through a new TIniFile, so the value must have reached the file and not just the engine's
  // memory.
  EXPECT_EQ(
      TIniFile(dir_, ".\\gamedata\\config\\a.ltx").ReadString("s", "k", ""),
      "42");
  EXPECT_EQ(game_.Read("gamedata/shared.txt"), "from A");
}

TEST_F(LaunchTest, FailingLineEndsTheLaunchThere) {
  Package("a.mvmd",
          "CreateDir@.\\gamedata\\before@\r\nDelStrNum@x@\r\n"
          "CreateDir@.\\gamedata\\after@\r\n");
  Package("b.mvmd", "CreateDir@.\\gamedata\\b@\r\n");
  game_.Write("modlist.ini", "[A]\r\nModFName=a\r\n[B]\r\nModFName=b\r\n");
  LaunchPosition at;
  try {
    ApplyMods(dir_, Names(), engine_, &at);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
  EXPECT_EQ(at.name, "A");
  EXPECT_EQ(at.line, 2);
  EXPECT_TRUE(game_.Exists("gamedata/before"));
  EXPECT_FALSE(game_.Exists("gamedata/after"));
  EXPECT_FALSE(game_.Exists("gamedata/b"));
}

TEST_F(LaunchTest, ProgressNamesEachPackageAndAStopWaitsForItsEnd) {
  Package("a.mvmd", "CreateDir@.\\gamedata\\a@\r\n");
  Package("b.mvmd",
          "CreateDir@.\\gamedata\\b1@\r\nCreateDir@.\\gamedata\\b2@\r\n");
  Package("c.mvmd", "CreateDir@.\\gamedata\\c@\r\n");
  game_.Write("modlist.ini",
              "[A]\r\nModFName=a\r\n[B]\r\nModFName=b\r\n"
              "[C]\r\nModFName=c\r\n");
  struct Row {
    const char* name;
    // The step at which progress first answers false; index 0: never.
    int stop_index;
    int stop_line;
    bool applied;
    std::vector<std::string> made;
    std::vector<std::string> steps;
  };
  // Stopping at B's first line still makes b2 but not c. Stopping at the very last line changes
  // nothing on disk, yet ApplyMods returns false, so false does not mean that something is
  // missing.
  const Row rows[] = {
      {"never stopped",
       0,
       0,
       true,
       {"a", "b1", "b2", "c"},
       {"1/3 A:0", "1/3 A:1", "2/3 B:0", "2/3 B:1", "2/3 B:2", "3/3 C:0",
        "3/3 C:1"}},
      {"stopped on B's first line",
       2,
       1,
       false,
       {"a", "b1", "b2"},
       {"1/3 A:0", "1/3 A:1", "2/3 B:0", "2/3 B:1", "2/3 B:2"}},
      {"stopped before B",
       2,
       0,
       false,
       {"a"},
       {"1/3 A:0", "1/3 A:1", "2/3 B:0"}},
      {"stopped on the last line",
       3,
       1,
       false,
       {"a", "b1", "b2", "c"},
       {"1/3 A:0", "1/3 A:1", "2/3 B:0", "2/3 B:1", "2/3 B:2", "3/3 C:0",
        "3/3 C:1"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> steps;
    bool applied =
        ApplyMods(dir_, Names(), engine_, nullptr, [&](const LaunchStep& step) {
          steps.push_back(
              std::to_string(step.index) + "/" + std::to_string(step.count) +
              " " + std::string(step.name) + ":" + std::to_string(step.line));
          // Answers false at one step only and true again afterwards. B:2 therefore gets true in
          // the second row, and C is still not started: one false answer is enough and is
          // remembered.
          return !(step.index == row.stop_index && step.line == row.stop_line);
        });
    EXPECT_EQ(applied, row.applied) << row.name;
    EXPECT_EQ(steps, row.steps) << row.name;
    // Unwanted folders are checked as well. The row before may have made them, so their absence
    // also shows that gamedata was built anew.
    for (const char* folder : {"a", "b1", "b2", "c"}) {
      const bool want =
          std::find(row.made.begin(), row.made.end(), folder) != row.made.end();
      EXPECT_EQ(game_.Exists(std::string("gamedata/") + folder), want)
          << row.name << ": " << folder;
    }
  }
}

TEST_F(LaunchTest, EmptyListOnlyRemovesGamedata) {
  game_.Write("gamedata/textures/x.dds", "x");
  EXPECT_EQ(ApplyError({}), "");
  // The folder itself is gone, not just emptied: with no package to apply, nothing makes it again.
  EXPECT_FALSE(game_.Exists("gamedata"));
}

TEST_F(LaunchTest, StartGameRunsTheProgramInBin) {
  struct Case {
    const char* name;
    std::string program;  // where the fake game lies
  };
  const Case cases[] = {{"as written", "bin/XR_3DA.exe"},
                        {"other letter case", "Bin/xr_3da.EXE"}};
  for (const Case& c : cases) {
    // On a file system that tells letter case apart these are two folders, and a program left from
    // the first case could be started in the second.
    fs::remove_all(game_ / "bin");
    fs::remove_all(game_ / "Bin");
    // One report for each case, so the second can't read what the first wrote.
    fs::path report = game_ / (std::string(c.name) + ".txt");
    fs::create_directories((game_ / c.program).parent_path());
    testing::WriteFolderReporter(game_ / c.program, report);
    EXPECT_TRUE(StartGame(dir_)) << c.name;
    // The started program writes the report in its own time, so the test has to wait for it. An
    // empty result means that nothing came.
    std::string folder = AwaitFile(report);
    ASSERT_FALSE(folder.empty()) << c.name;
    folder.pop_back();  // the line break
    // Both sides are made canonical because the program may report its folder through another
    // spelling or with links resolved.
    EXPECT_EQ(fs::canonical(folder),
              fs::canonical((game_ / c.program).parent_path()))
        << c.name;
  }
  EXPECT_FALSE(testing::UnwaitedChildLeft());
}

TEST_F(LaunchTest, MissingGameIsReported) {
  EXPECT_FALSE(StartGame(dir_));
  // A folder with the program's name doesn't count as the game.
  fs::create_directories(game_ / "bin" / "XR_3DA.exe");
  EXPECT_FALSE(StartGame(dir_));
  // A program that cannot be started still counts as found.
  fs::remove(game_ / "bin" / "XR_3DA.exe");
  game_.Write("bin/XR_3DA.exe", "not executable");
  EXPECT_TRUE(StartGame(dir_));
}

}  // namespace
}  // namespace mirvald
