// The launch's two modes (every listed mod, or the marked ones only) and
// the files of gamedata it did not make, which it moves to gamedata.saved
// instead of deleting them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/file_facts.h"
#include "platform/game_folder.h"
#include "platform/tree_discard.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ZipBuilder;

// Every file below root, relative and '/'-separated, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
  // Keyed by path, so the result doesn't depend on the order the iterator visits files in, and two
  // trees compare with one EXPECT_EQ. Folders without files leave no entry, which is why tests
  // check gamedata/beta with is_directory or exists instead.
  std::map<std::string, std::string> files;
  // A missing folder gives the same empty map as an empty one; the iterator would throw on it.
  if (!fs::is_directory(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[fs::relative(e.path(), root).generic_string()] =
          testing::ReadBytes(e.path());
    }
  }
  return files;
}

// The one folder of gamedata.saved, or "" when there is none.
std::string OnlySavedFolder(const fs::path& game) {
  std::vector<std::string> names;
  if (fs::is_directory(game / "gamedata.saved")) {
    for (const auto& e : fs::directory_iterator(game / "gamedata.saved")) {
      names.push_back(e.path().filename().string());
    }
  }
  // This can't be an ASSERT, which needs a function returning void. A second folder therefore
  // marks the test as failed, but the first name found is still returned.
  EXPECT_LE(names.size(), 1u);
  return names.empty() ? "" : names.front();
}

// Beta's package holds beta.txt, which Alpha's script copies with every
// other .txt of the work folder: in gamedata it shows whether Beta's
// package was extracted at all.
class LaunchSavingTest : public ::testing::Test {
 public:
  LaunchSavingTest() : dir_(game_.str()) {
    // Beta is listed first and unmarked, Alpha second and marked. A launch of every mod runs Beta
    // (step index 1) and then Alpha (index 2); a launch of marked mods runs Alpha alone.
    game_.Write("modlist.ini",
                "[Beta]\r\nEnabled=0\r\nModFName=beta\r\n"
                "[Alpha]\r\nEnabled=1\r\nModFName=alpha\r\n");
    Package("beta", "CreateDir@.\\gamedata\\beta@\r\n", {{"beta.txt", "b"}});
    Package("alpha",
            "CreateDir@.\\gamedata\\texts@\r\n"
            "CopyDir@.\\temp\\*.txt@.\\gamedata\\texts@\r\n",
            {{"alpha.txt", "a"}});
  }
  // A destructor's body runs before its members are destroyed, so the wait ends while game_ still
  // exists.
  ~LaunchSavingTest() override { WaitForDiscards(); }

  void Package(const std::string& id, const std::string& script,
               const std::map<std::string, std::string>& files = {}) {
    ZipBuilder zip;
    // The script lies at the root of the archive here. Calling this again with the same id puts a
    // changed package in the old one's place, which the tests use to give the next launch
    // something new.
    zip.File("main.patch", script);
    for (const auto& [name, bytes] : files) zip.File(name, bytes);
    fs::create_directories(game_ / "mods");
    zip.Write(game_ / ("mods/" + id + ".mvmd"));
  }

  // One launch as a new run of the program makes it; *failed says whether
  // it raised an Error.
  LaunchReport Launch(LaunchOptions options = {}, bool* failed = nullptr,
                      bool* applied = nullptr) {
    // The work folders have to exist before packages are unpacked into them. The engine is made
    // anew in each call, so no script state passes from one launch to the next; only what lies on
    // disk does.
    CreateWorkFolders(dir_);
    SilentShellPrompt prompt;
    PatchEngine engine(dir_, prompt);
    LaunchReport report;
    bool raised = false;
    bool done = false;
    try {
      // The mode goes in twice: LaunchNames picks the names by it, and ApplyMods receives it
      // within options. The list is read again here, so a mark stored just before the call counts.
      done = ApplyMods(dir_,
                       LaunchNames(RefreshModList(dir_), options.marked_only),
                       engine, nullptr, {}, options, &report);
    } catch (const Error&) {
      raised = true;
    }
    // Placed after the catch so that a failed launch is cleaned up like a finished one. The report
    // is returned in both cases, with whatever was filled in before the Error.
    RemoveWorkFolder(dir_);
    WaitForDiscards();
    if (failed != nullptr) *failed = raised;
    if (applied != nullptr) *applied = done;
    return report;
  }
  LaunchReport MarkedOnly() {
    LaunchOptions options;
    options.marked_only = true;
    return Launch(options);
  }

  // Members are built in the order they are declared, and dir_ takes its path from game_, so game_
  // must stay first.
  TempDir game_;
  GameFolder dir_;
};

TEST_F(LaunchSavingTest, MarkedOnlyLeavesUnmarkedModsOut) {
  LaunchReport all = Launch();
  EXPECT_TRUE(all.rebuilt);
  EXPECT_EQ(Files(game_ / "gamedata"),
            (std::map<std::string, std::string>{{"texts/alpha.txt", "a"},
                                                {"texts/beta.txt", "b"}}));
  // Beta's script makes this folder and puts nothing in it, so the map above can't show it.
  EXPECT_TRUE(fs::is_directory(game_ / "gamedata/beta"));

  LaunchReport marked = MarkedOnly();
  EXPECT_TRUE(marked.rebuilt);
  EXPECT_EQ(marked.reason, "only marked mods are launched now");
  // Beta's package was not extracted and its script did not run.
  EXPECT_EQ(Files(game_ / "gamedata"),
            (std::map<std::string, std::string>{{"texts/alpha.txt", "a"}}));
  EXPECT_FALSE(fs::exists(game_ / "gamedata/beta"));
  // Everything there was the program's own: nothing was saved.
  EXPECT_EQ(marked.saved, "");
  EXPECT_FALSE(fs::exists(game_ / "gamedata.saved"));
}

// The steps form one chain: each launch is judged against the record the one before it left on
// disk, so they can't be reordered or run singly. A mark counts only in marked-only mode. With
// Beta marked, both modes launch the same two mods, yet switching the mode still rebuilds;
// unmarking Beta while every mod is launched does not.
TEST_F(LaunchSavingTest, RelaunchRuleForMarksAndMode) {
  struct Step {
    const char* name;
    bool marked_only;
    const char* beta_enabled;  // written before the launch, or nullptr
    bool rebuilt;
    // Left empty for the steps that expect no rebuild, as the report then gives no reason.
    std::string reason = "";
  };
  const Step steps[] = {
      {"first, marked only", true, nullptr, true,
       "no record of an earlier launch"},
      {"again", true, nullptr, false},
      {"a mark that matters", true, "1", true, "the list of mods changed"},
      {"again after the mark", true, nullptr, false},
      {"the mode switched", false, nullptr, true, "all mods are launched now"},
      {"a mark with every mod launched", false, "0", false},
      {"back to marked only", true, nullptr, true,
       "only marked mods are launched now"},
      {"a mark that matters again", true, "1", true,
       "the list of mods changed"},
  };
  for (const Step& step : steps) {
    if (step.beta_enabled != nullptr) {
      // Stored before Launch, which reads the list afresh and so sees the new mark.
      StoreMark(dir_, "Beta", std::string(step.beta_enabled) == "1");
    }
    LaunchOptions options;
    options.marked_only = step.marked_only;
    LaunchReport report = Launch(options);
    EXPECT_EQ(report.rebuilt, step.rebuilt)
        << step.name << ": " << report.reason;
    EXPECT_EQ(report.reason, step.reason) << step.name;
    // front() is Beta, the first section of modlist.ini. Its folder must be there when every mod
    // is launched or when Beta is marked. This is checked after launches that rebuilt nothing too,
    // so it also shows that skipping the rebuild left gamedata right.
    EXPECT_EQ(fs::exists(game_ / "gamedata/beta"),
              !step.marked_only || RefreshModList(dir_).front().marked)
        << step.name;
  }
}

TEST_F(LaunchSavingTest, FirstLaunchSavesAHandMadeGamedataByOneRename) {
  game_.Write("gamedata/config/user.ltx", "[mine]\r\n");
  game_.Write("gamedata/textures/act/skin.dds", "pixels");
  FileFacts before;
  // Read before the launch, because afterwards this path names a newly built folder.
  ASSERT_EQ(ReadFacts((game_ / "gamedata").string(), false, &before), 0);

  int asked = 0;
  SavePlan seen;
  LaunchOptions options;
  // The same options serve both launches below, so asked counts the questions of the two together.
  options.confirm_save = [&](const SavePlan& plan) {
    ++asked;
    seen = plan;
    return true;
  };
  LaunchReport report = Launch(options);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(seen.files, 2);
  // "[mine]\r\n" is 8 bytes and "pixels" is 6, which makes 14.
  EXPECT_EQ(seen.bytes, 14u);
  // Nothing in gamedata was made by a launch, so the folder can be moved as a whole and not file
  // by file.
  EXPECT_TRUE(seen.whole);
  EXPECT_EQ(seen.folder, report.saved);
  const std::string stamp = OnlySavedFolder(game_.path());
  // With an empty stamp the paths below would name gamedata.saved itself, so the test ends here.
  ASSERT_NE(stamp, "");
  EXPECT_EQ(report.saved, ".\\gamedata.saved\\" + stamp + "\\");
  // The very folder, renamed: its identity is that of the old gamedata.
  FileFacts saved;
  ASSERT_EQ(
      ReadFacts((game_ / "gamedata.saved" / stamp).string(), false, &saved), 0);
  // A copy would have a new id. The device is compared as well because a file id is unique only
  // within one device.
  EXPECT_EQ(saved.id, before.id);
  EXPECT_EQ(saved.device, before.device);
  EXPECT_EQ(Files(game_ / "gamedata.saved" / stamp),
            (std::map<std::string, std::string>{
                {"config/user.ltx", "[mine]\r\n"},
                {"textures/act/skin.dds", "pixels"}}));
  EXPECT_EQ(Files(game_ / "gamedata"),
            (std::map<std::string, std::string>{{"texts/alpha.txt", "a"},
                                                {"texts/beta.txt", "b"}}));
  EXPECT_NE(game_.Read("mirvald.log").find(report.saved), std::string::npos);

  // The next launch finds only its own files: nothing is asked or saved.
  Package("alpha", "CreateDir@.\\gamedata\\texts@\r\n");
  // The changed package forces a rebuild, so gamedata really is replaced here; asked stays at 1
  // because the files in it are known from the record.
  EXPECT_TRUE(Launch(options).rebuilt);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(OnlySavedFolder(game_.path()), stamp);
}

TEST_F(LaunchSavingTest, SayingNoToTheMoveDoesNothing) {
  game_.Write("gamedata/user.txt", "mine");
  LaunchOptions options;
  options.confirm_save = [](const SavePlan&) { return false; };
  // Both start as true, so the false values expected below must have been set by Launch. A refusal
  // is not an Error: the launch just reports that it wasn't applied.
  bool failed = true, applied = true;
  LaunchReport report = Launch(options, &failed, &applied);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(applied);
  EXPECT_FALSE(report.rebuilt);
  EXPECT_EQ(Files(game_ / "gamedata"),
            (std::map<std::string, std::string>{{"user.txt", "mine"}}));
  EXPECT_FALSE(fs::exists(game_ / "gamedata.saved"));
  // No record is begun either, so the next launch won't take this one for an unfinished launch.
  EXPECT_FALSE(fs::exists(game_ / "mirvald.journal"));
}

TEST_F(LaunchSavingTest, AfterAFailedLaunchOnlyTheUsersFileIsSaved) {
  // Alpha's files are made, then Gamma's script fails half-way.
  game_.Write("modlist.ini",
              "[Alpha]\r\nModFName=alpha\r\n[Gamma]\r\nModFName=gamma\r\n");
  Package("gamma",
          "CreateDir@.\\gamedata\\gamma@\r\n"
          "CopyFile@.\\temp\\g.txt@.\\gamedata\\gamma\\g.txt@0@\r\n"
          "CreateDir@@\r\n",
          {{"g.txt", "g"}});
  bool failed = false;
  LaunchReport first = Launch({}, &failed);
  ASSERT_TRUE(failed);
  // The failed launch doesn't undo its work: what the lines before the failing one made stays in
  // gamedata.
  EXPECT_TRUE(game_.Exists("gamedata/gamma/g.txt"));
  // The record of what that launch made so far.
  EXPECT_TRUE(game_.Exists("mirvald.journal"));

  // The user's file lies in a folder the launch made, next to g.txt, which the launch also made.
  // Ownership must therefore be told file by file, not by folder.
  game_.Write("gamedata/gamma/mine.txt", "the user's");
  // The new script can finish and no longer copies g.txt, so that file should end up neither in
  // gamedata nor among the saved files.
  Package("gamma", "CreateDir@.\\gamedata\\gamma@\r\n");
  LaunchReport second = Launch({}, &failed);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(second.rebuilt);
  EXPECT_EQ(second.reason, "the last launch did not finish");
  const std::string stamp = OnlySavedFolder(game_.path());
  ASSERT_NE(stamp, "");
  EXPECT_EQ(second.saved, ".\\gamedata.saved\\" + stamp + "\\");
  // g.txt and alpha.txt are missing here because the record of the failed launch names them as its
  // own.
  EXPECT_EQ(
      Files(game_ / "gamedata.saved" / stamp),
      (std::map<std::string, std::string>{{"gamma/mine.txt", "the user's"}}));
  EXPECT_EQ(Files(game_ / "gamedata"),
            (std::map<std::string, std::string>{{"texts/alpha.txt", "a"}}));
}

TEST_F(LaunchSavingTest, AStoppedLaunchRecordsWhatItMade) {
  // ApplyMods is called directly because Launch passes an empty progress callback and so can't
  // stop half-way.
  CreateWorkFolders(dir_);
  SilentShellPrompt prompt;
  PatchEngine engine(dir_, prompt);
  // Stopped before the second package: Beta's files are made.
  const bool done =
      ApplyMods(dir_, LaunchNames(RefreshModList(dir_), false), engine, nullptr,
                [](const LaunchStep& s) { return s.index < 2; });
  RemoveWorkFolder(dir_);
  WaitForDiscards();
  EXPECT_FALSE(done);
  EXPECT_TRUE(fs::is_directory(game_ / "gamedata/beta"));
  // Written after the stop, so the record can't know it, although the folder around it was made by
  // the launch.
  game_.Write("gamedata/beta/notes.txt", "mine");
  LaunchReport report = Launch();
  EXPECT_EQ(report.reason, "the last launch did not finish");
  EXPECT_EQ(Files(game_ / "gamedata.saved" / OnlySavedFolder(game_.path())),
            (std::map<std::string, std::string>{{"beta/notes.txt", "mine"}}));
}

TEST_F(LaunchSavingTest, AKilledLaunchHasRecordedTheFinishedPackages) {
  // What the disk holds when a launch is killed as Alpha's package starts:
  // Beta's files and the record written after Beta's script.
  CreateWorkFolders(dir_);
  SilentShellPrompt prompt;
  PatchEngine engine(dir_, prompt);
  TempDir at_kill;
  // The callback copies the state at that moment and lets the launch run to its end. The finished
  // gamedata and record are then replaced by the copy, which leaves the disk as a kill would have.
  ApplyMods(dir_, LaunchNames(RefreshModList(dir_), false), engine, nullptr,
            [&](const LaunchStep& s) {
              if (s.index == 2 && s.line == 0) {
                fs::copy(game_ / "gamedata", at_kill / "gamedata",
                         fs::copy_options::recursive);
                fs::copy_file(game_ / "mirvald.journal",
                              at_kill / "mirvald.journal");
              }
              return true;
            });
  RemoveWorkFolder(dir_);
  WaitForDiscards();
  fs::remove_all(game_ / "gamedata");
  fs::copy(at_kill / "gamedata", game_ / "gamedata",
           fs::copy_options::recursive);
  // Removed first: overwrite_existing fails in MinGW's library.
  fs::remove(game_ / "mirvald.journal");
  fs::copy_file(at_kill / "mirvald.journal", game_ / "mirvald.journal");
  // Shows that the copy was taken after Beta's script had run; without this folder the test would
  // prove nothing about finished packages.
  ASSERT_TRUE(fs::is_directory(game_ / "gamedata/beta"));

  game_.Write("gamedata/beta/mine.txt", "the player's");
  LaunchReport report = Launch();
  EXPECT_EQ(report.reason, "the last launch did not finish");
  EXPECT_EQ(
      Files(game_ / "gamedata.saved" / OnlySavedFolder(game_.path())),
      (std::map<std::string, std::string>{{"beta/mine.txt", "the player's"}}));
  // The old folder went with the rebuild, so this one was made by Beta's script running again.
  EXPECT_TRUE(fs::is_directory(game_ / "gamedata/beta"));
  EXPECT_EQ(Files(game_ / "gamedata"),
            (std::map<std::string, std::string>{{"texts/alpha.txt", "a"},
                                                {"texts/beta.txt", "b"}}));
}

}  // namespace
}  // namespace mirvald
