// The relaunch that skips an unchanged rebuild, the journal it reads, and
// the user's files kept under gamedata.saved.
#include "catalogue/launch_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/game_folder.h"
#include "platform/tree_discard.h"
#include "platform/work_links.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ZipBuilder;

// Removes a tree, read-only files too (std::filesystem::remove_all leaves
// those on Windows).
void RemoveTree(const fs::path& root) {
  // With an error code, a root that cannot be examined counts as no folder instead of throwing.
  // remove_all accepts a missing path, so tests may clear folders that no launch has made yet.
  std::error_code ec;
  if (fs::is_directory(root, ec)) {
    for (const fs::directory_entry& e :
         fs::recursive_directory_iterator(root)) {
      // permissions() follows links, so without this check the rights of a file outside the tree
      // could change.
      if (!e.is_symlink()) {
        fs::permissions(e.path(), fs::perms::owner_write,
                        fs::perm_options::add);
      }
    }
  }
  fs::remove_all(root);
}

// Package a: files copied one by one and by wildcard, an LTX edit inside
// gamedata, a file read from .\original\ outside it.
constexpr const char* kScriptA =
    "CreateDir@.\\gamedata\\config@\r\n"
    "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n"
    "CopyDir@.\\temp\\*.dds@.\\gamedata\\textures@\r\n"
    "LTXLoad@.\\gamedata\\config\\a.ltx@\r\n"
    "LTXSelectSection@s@\r\n"
    "LTXSetValue@k@+1@\r\n"
    "CopyFile@.\\original\\base.ltx@.\\gamedata\\config\\base.ltx@0@\r\n";
// Package b: a wildcard copy out of a folder outside gamedata.
constexpr const char* kScriptB =
    "CopyDir@.\\original\\sounds\\*.ogg@.\\gamedata\\sounds@\r\n";

// Holds a game folder with two listed mods and the files their scripts read under original. A test
// launches, changes something on disk, launches again, and reads from the LaunchReport whether
// gamedata was rebuilt and why. Each Launch makes a new engine, so what carries over from one to
// the next is on disk alone.
class RelaunchTest : public ::testing::Test {
 public:
  RelaunchTest() : dir_(game_.str()) {
    game_.Write("modlist.ini",
                "[Mod A]\r\nModFName=a\r\n[Mod B]\r\nModFName=b\r\n");
    Package("a", kScriptA,
            {{"a.ltx", "[s]\r\nk = 1\r\n"},
             {"t1.dds", "texture 1"},
             {"t2.dds", "texture 2"}});
    Package("b", kScriptB);
    game_.Write("original/base.ltx", "[base]\r\n");
    game_.Write("original/sounds/s1.ogg", "sound 1");
  }
  // This runs before the members are destroyed, so background deletions end while the game folder
  // still stands.
  ~RelaunchTest() override { WaitForDiscards(); }

  // Writes mods/<id>.mvmd with the script as main.patch, followed by the given files. Tests call
  // it again with the same id to swap a mod's script while modlist.ini stays the same.
  void Package(const std::string& id, const std::string& script,
               std::vector<std::pair<std::string, std::string>> files = {}) {
    ZipBuilder zip;
    zip.File("main.patch", script);
    for (auto& [name, bytes] : files) zip.File(name, bytes);
    fs::create_directories(game_ / "mods");
    zip.Write(game_ / ("mods/" + id + ".mvmd"));
  }

  // One launch as a new run of the program makes it: start-up's folders, a
  // new engine, the work folder removed at the end.
  LaunchReport Launch(const LaunchOptions& options = {},
                      const std::function<void(PatchEngine&)>& before = {}) {
    CreateWorkFolders(dir_);
    SilentShellPrompt prompt;
    PatchEngine engine(dir_, prompt);
    // The hook gets the same engine that ApplyMods is given next, so anything it runs counts as a
    // script run earlier in the session.
    if (before) before(engine);
    std::vector<std::string> names;
    for (const ModEntry& e : RefreshModList(dir_)) names.push_back(e.name);
    LaunchReport report;
    try {
      ApplyMods(dir_, names, engine, nullptr, {}, options, &report);
    } catch (const Error&) {
      // A failed launch: report tells what it set out to do.
    }
    // Done after a failed launch as well. A work folder with files left in it would be a reason of
    // its own for the next launch to rebuild, and would hide the one under test.
    RemoveWorkFolder(dir_);
    // Deletions may go on in the background; waiting here lets the tests look at the disk without
    // racing them.
    WaitForDiscards();
    return report;
  }

  // Must stay declared before dir_: members are made in this order, and dir_ is built from the
  // path of game_.
  TempDir game_;
  GameFolder dir_;
};

LaunchOptions FullRebuild() {
  LaunchOptions options;
  options.full = true;
  return options;
}

// Counts from the file's own time, not from the clock, so the file gets another time while its
// bytes stay the same. The rows below move it by 100 seconds, far more than the two-second steps
// of a coarse file system.
void Touch(const fs::path& p, int seconds_later) {
  fs::last_write_time(
      p, fs::last_write_time(p) + std::chrono::seconds(seconds_later));
}

// Each row starts from no gamedata and no journal, launches once, makes its change and launches
// again with the row's options. The reason has to match word for word, so a rebuild for some other
// cause fails the row too. A third launch then shows whether the journal of the rebuild can be
// relied on.
TEST_F(RelaunchTest, SkipsOnlyWhatIsProvablyUnchanged) {
  struct Case {
    const char* name;
    std::function<void(RelaunchTest&)> change;  // between the two launches
    const char* reason;      // nullptr: the rebuild is skipped
    bool then_skips = true;  // the launch after a rebuild skips
    LaunchOptions options = {};
    // Goes to the second launch only; the first and the third run without it.
    std::function<void(PatchEngine&)> before = {};
  };
  const Case cases[] = {
      {"nothing changed", [](RelaunchTest&) {}, nullptr},
      {"a package copied anew: same bytes, another time",
       [](RelaunchTest& t) { Touch(t.game_ / "mods/a.mvmd", 100); }, nullptr},
      {"a package with other bytes of the same size",
       [](RelaunchTest& t) {
         // Flipping one bit leaves the size alone. Together with the row above, where only the
         // time moves and the rebuild is skipped, this shows that a package is judged by its
         // content once its facts differ.
         std::string bytes = t.game_.Read("mods/a.mvmd");
         bytes[bytes.size() / 2] ^= 0x20;
         t.game_.Write("mods/a.mvmd", bytes);
         Touch(t.game_ / "mods/a.mvmd", 100);
       },
       "package .\\mods\\a.mvmd changed"},
      {"a package removed",
       [](RelaunchTest& t) { fs::remove(t.game_ / "mods/b.mvmd"); },
       "package .\\mods\\b.mvmd changed", false},
      {"the list in another order",
       [](RelaunchTest& t) {
         // The same mods with the same packages: the journal's entries are compared in list order,
         // since a later mod can overwrite what an earlier one wrote.
         t.game_.Write("modlist.ini",
                       "[Mod B]\r\nModFName=b\r\n[Mod A]\r\nModFName=a\r\n");
       },
       "the list of mods changed"},
      {"another ModFName",
       [](RelaunchTest& t) {
         // c.mvmd holds the same bytes as b.mvmd, so the list alone tells the two launches apart.
         fs::copy_file(t.game_ / "mods/b.mvmd", t.game_ / "mods/c.mvmd");
         t.game_.Write("modlist.ini",
                       "[Mod A]\r\nModFName=a\r\n[Mod B]\r\nModFName=c\r\n");
       },
       "the list of mods changed"},
      {"a file read outside gamedata written",
       [](RelaunchTest& t) {
         // The last line of kScriptA copies this file, so the journal holds a read of it although
         // it lies outside gamedata.
         t.game_.Write("original/base.ltx", "[base]\r\nx = 1\r\n");
       },
       ".\\original\\base.ltx changed"},
      {"a file added where a wildcard copy read",
       [](RelaunchTest& t) {
         // The file copied before is unchanged here. The new one is noticed because the
         // fingerprint of a wildcard takes in each entry of its folder.
         t.game_.Write("original/sounds/s2.ogg", "sound 2");
       },
       ".\\original\\sounds\\*.ogg changed"},
      {"a file added in gamedata",
       [](RelaunchTest& t) { t.game_.Write("gamedata/mine.txt", "mine"); },
       "gamedata was changed"},
      {"an empty folder added in gamedata",
       [](RelaunchTest& t) {
         // No file comes or goes: the folder counts because the list of gamedata holds folders as
         // entries of their own.
         fs::create_directories(t.game_ / "gamedata/empty");
       },
       "gamedata was changed"},
      {"a file of gamedata removed",
       [](RelaunchTest& t) {
         fs::remove(t.game_ / "gamedata/textures/t1.dds");
       },
       "gamedata was changed"},
      {"a file of gamedata replaced by a copy with its time",
       [](RelaunchTest& t) {
         // Bytes, size and time all match the old file. The copy is made while the original still
         // exists, so the two have different ids, and the id is what gives the replacement away.
         const fs::path p = t.game_ / "gamedata/textures/t2.dds";
         const fs::path q = t.game_ / "copy.dds";
         fs::copy_file(p, q);
         fs::last_write_time(q, fs::last_write_time(p));
         fs::rename(q, p);
       },
       "gamedata was changed"},
      {"a file of gamedata made read-only",
       [](RelaunchTest& t) {
         // permissions() replaces the rights here, so the write bit goes and the read_only fact
         // changes. The next row can still clear gamedata because RemoveTree adds the bit back.
         fs::permissions(t.game_ / "gamedata/config/a.ltx",
                         fs::perms::owner_read | fs::perms::group_read);
       },
       "gamedata was changed"},
      {"a file left in the work folder",
       [](RelaunchTest& t) { t.game_.Write("temp/modlist_inet.ini", "[x]"); },
       "the work folder is not empty", false},
      {"a damaged journal",
       [](RelaunchTest& t) {
         // One bit changed in the middle, with the length kept: the seal no longer fits what comes
         // before it.
         std::string text = t.game_.Read("mirvald.journal");
         text[text.size() / 2] ^= 1;
         t.game_.Write("mirvald.journal", text);
       },
       "the record of the last launch is damaged"},
      {"a cut journal",
       [](RelaunchTest& t) {
         // The half that is kept lacks the closing line with the seal.
         std::string text = t.game_.Read("mirvald.journal");
         t.game_.Write("mirvald.journal", text.substr(0, text.size() / 2));
       },
       "the record of the last launch is damaged"},
      {"no journal",
       [](RelaunchTest& t) { fs::remove(t.game_ / "mirvald.journal"); },
       "no record of an earlier launch"},
      {"a full rebuild asked for", [](RelaunchTest&) {},
       "a full rebuild was asked for", true, FullRebuild()},
      {"scripts run before in the same session", [](RelaunchTest&) {},
       "scripts ran before the launch in the same session", false,
       LaunchOptions{}, [](PatchEngine& e) { e.CMD("LTXLoad@x.ltx@"); }},
  };
  for (const Case& c : cases) {
    RemoveTree(game_ / "gamedata");
    fs::remove(game_ / "mirvald.journal");
    EXPECT_EQ(Launch().reason, "no record of an earlier launch") << c.name;
    // The script copies a.ltx with k = 1 out of the package, and LTXSetValue with +1 makes it 2. A
    // rebuild starts from the package's copy again, so k stays 2 however often it runs. The rows
    // change files this launch made, so a wrong result here ends the test.
    ASSERT_EQ(game_.Read("gamedata/config/a.ltx"), "[s]\r\nk = 2\r\n")
        << c.name;
    c.change(*this);
    // Read after the row's change and before the second launch, so it is what a skipped rebuild
    // has to leave in place.
    const std::string before = game_.Read("gamedata/textures/t2.dds");
    LaunchReport report = Launch(c.options, c.before);
    if (c.reason == nullptr) {
      EXPECT_FALSE(report.rebuilt) << c.name << ": " << report.reason;
      EXPECT_EQ(game_.Read("gamedata/textures/t2.dds"), before) << c.name;
    } else {
      EXPECT_TRUE(report.rebuilt) << c.name;
      EXPECT_EQ(report.reason, c.reason) << c.name;
      // After a rebuild the journal holds again, and the next launch skips
      // (unless the rebuild itself started from what it cannot vouch for).
      EXPECT_EQ(Launch().rebuilt, !c.then_skips) << c.name;
    }
    // Put back what the row changed.
    game_.Write("modlist.ini",
                "[Mod A]\r\nModFName=a\r\n[Mod B]\r\nModFName=b\r\n");
    Package("a", kScriptA,
            {{"a.ltx", "[s]\r\nk = 1\r\n"},
             {"t1.dds", "texture 1"},
             {"t2.dds", "texture 2"}});
    Package("b", kScriptB);
    game_.Write("original/base.ltx", "[base]\r\n");
    // Removing a file that is not there is no error, so this cleaning can run after each row,
    // whichever files the row touched.
    fs::remove(game_ / "original/sounds/s2.ogg");
    fs::remove_all(game_ / "temp");
    RemoveTree(game_ / "gamedata.saved");
  }
}

// The script adds 1 to a file outside gamedata, so each launch has an effect that skipping would
// lose. runs goes from 0 to 1 to 2, which shows that the second launch did run the script.
TEST_F(RelaunchTest, ScriptThatWritesOutsideGamedataAlwaysRuns) {
  Package("b",
          "LTXLoad@.\\fsgame.ltx@\r\nLTXSelectSection@s@\r\n"
          "LTXSetValue@runs@+1@\r\n");
  game_.Write("fsgame.ltx", "[s]\r\nruns = 0\r\n");
  EXPECT_TRUE(Launch().rebuilt);
  LaunchReport second = Launch();
  EXPECT_TRUE(second.rebuilt);
  EXPECT_EQ(second.reason, "a script changed files outside gamedata");
  EXPECT_EQ(game_.Read("fsgame.ltx"), "[s]\r\nruns = 2\r\n");
}

// The failed launch has to leave a journal of what it made so far. Without one, the next launch
// would take the half-built gamedata for the user's files and move them to gamedata.saved.
TEST_F(RelaunchTest, LaunchThatFailsLeavesAnUnfinishedJournal) {
  EXPECT_TRUE(Launch().rebuilt);
  Package("b", "CreateDir@@\r\n");  // fails
  EXPECT_TRUE(Launch().rebuilt);
  EXPECT_TRUE(game_.Exists("mirvald.journal"));
  // List and packages are again those of the first launch, which leaves the unfinished mark as the
  // reason to rebuild.
  Package("b", kScriptB);
  LaunchReport after = Launch();
  EXPECT_EQ(after.reason, "the last launch did not finish");
  // It made everything that gamedata held: nothing is saved.
  EXPECT_EQ(after.saved, "");
  EXPECT_FALSE(Launch().rebuilt);
}

TEST_F(RelaunchTest, WithTheFastPathsOffNoJournalIsKept) {
  EnableFastPaths(false);
  LaunchReport first = Launch();
  LaunchReport second = Launch();
  // The switch outlasts the two launches, so it is turned on again before the checks and before
  // another test can run with it off.
  EnableFastPaths(true);
  EXPECT_TRUE(first.rebuilt);
  EXPECT_TRUE(second.rebuilt);
  EXPECT_FALSE(game_.Exists("mirvald.journal"));
}

TEST_F(RelaunchTest, UsersFilesInGamedataAreKept) {
  // Without a journal none of gamedata is known to be the program's own.
  game_.Write("gamedata/before.txt", "from before any journal");
  const std::string first = Launch().saved;
  // The rest of the test needs a launch that has already written its journal; an empty saved would
  // mean that before.txt was not set aside.
  ASSERT_NE(first, "");
  EXPECT_FALSE(game_.Exists("gamedata/before.txt"));
  // Clears what the first launch saved, so only what the second one sets aside is found under
  // gamedata.saved.
  RemoveTree(game_ / "gamedata.saved");

  // One file is new, in a folder the scripts never make, and the next replaces a file of the
  // program's own. Both have to be saved under their paths relative to gamedata.
  game_.Write("gamedata/config/mine/notes.txt", "my notes");
  game_.Write("gamedata/config/a.ltx", "my own a.ltx");
  LaunchReport report = Launch();
  EXPECT_TRUE(report.rebuilt);
  ASSERT_TRUE(report.saved.starts_with(".\\gamedata.saved\\")) << report.saved;
  ASSERT_TRUE(report.saved.ends_with("\\")) << report.saved;
  // The prefix ".\\gamedata.saved\\" is 17 characters and the closing backslash one more. For a
  // folder name of 10 characters, saved is 28 long and this takes the 10 from position 17.
  const std::string stamp = report.saved.substr(17, report.saved.size() - 18);
  const fs::path saved = game_ / "gamedata.saved" / stamp;
  EXPECT_EQ(game_.Read("gamedata.saved/" + stamp + "/config/mine/notes.txt"),
            "my notes");
  EXPECT_EQ(game_.Read("gamedata.saved/" + stamp + "/config/a.ltx"),
            "my own a.ltx");
  // Only those two: the files the program made stay out of it.
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(saved)) {
    // The bool adds 1 for a regular file and 0 for a folder, so the folders config and mine do not
    // count.
    files += e.is_regular_file();
  }
  EXPECT_EQ(files, 2u);
  // gamedata is the program's again, and the log says where the files went.
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "[s]\r\nk = 2\r\n");
  EXPECT_FALSE(game_.Exists("gamedata/config/mine"));
  const std::string log = game_.Read("mirvald.log");
  EXPECT_NE(log.find(report.saved), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\r\n"));

  // A second rebuild within the same second gets a folder of its own.
  game_.Write("gamedata/config/a.ltx", "changed again");
  LaunchReport again = Launch();
  EXPECT_NE(again.saved, "");
  EXPECT_NE(again.saved, report.saved);
}

// Every file below root, relative path to bytes.
std::map<std::string, std::string> TreeBytes(const TempDir& game,
                                             const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(game / root)) {
    // Only files go into the map, so two trees that differ in an empty folder alone compare as
    // equal.
    if (!e.is_regular_file()) continue;
    // generic_string gives '/' on each platform, so the keys match the paths written in the tests.
    const std::string relative =
        fs::relative(e.path(), game / root).generic_string();
    files[relative] = game.Read(root + "/" + relative);
  }
  return files;
}

// A mod added at the end goes on top of gamedata only where all of it is as
// the last launch left it; the player's changes there, whether a line of
// the added mod meets them or not, are saved and gamedata is rebuilt.
TEST_F(RelaunchTest, ModsAddedOnTopOfChangedGamedataSaveThePlayersFiles) {
  // Overwrites a file of A's, copies into A's folder, makes folders of its
  // own.
  Package("c",
          "CopyFile@.\\temp\\c.ltx@.\\gamedata\\config\\a.ltx@0@\r\n"
          "CopyDir@.\\temp\\c*.dds@.\\gamedata\\textures@\r\n"
          "CreateDir@.\\gamedata\\fresh\\deep@\r\n"
          "CopyFile@.\\temp\\c.ltx@.\\gamedata\\fresh\\deep\\c.ltx@0@\r\n",
          {{"c.ltx", "[s]\r\nk = 3\r\n"}, {"c3.dds", "texture 3"}});
  struct Case {
    const char* name;
    std::function<void(RelaunchTest&)> change;
    const char* saved;  // the player's file saved, or nullptr
  };
  const Case cases[] = {
      {"nothing changed", [](RelaunchTest&) {}, nullptr},
      {"a file the added mod overwrites changed",
       [](RelaunchTest& t) { t.game_.Write("gamedata/config/a.ltx", "mine"); },
       "config/a.ltx"},
      {"a file no added line touches changed",
       [](RelaunchTest& t) { t.game_.Write("gamedata/sounds/s1.ogg", "mine"); },
       "sounds/s1.ogg"},
      {"a file added where a wildcard copy writes",
       [](RelaunchTest& t) {
         // The added mod copies c*.dds into this folder and would not touch mine.dds. The file
         // still has to rule out adding on top, as it was not there when the last launch ended.
         t.game_.Write("gamedata/textures/mine.dds", "mine");
       },
       "textures/mine.dds"},
      {"a file added in a folder the added mod makes",
       [](RelaunchTest& t) {
         t.game_.Write("gamedata/fresh/mine.txt", "mine");
       },
       "fresh/mine.txt"},
      {"a file added deep in a folder the added mod makes",
       [](RelaunchTest& t) {
         // The file stands exactly where the added mod writes its own c.ltx, so adding on top
         // would overwrite it.
         t.game_.Write("gamedata/fresh/deep/c.ltx", "mine");
       },
       "fresh/deep/c.ltx"},
      {"a file the last launch left removed",
       [](RelaunchTest& t) {
         // A removed file leaves nothing to save, yet gamedata is no longer as the last launch
         // left it, so it is rebuilt.
         fs::remove(t.game_ / "gamedata/config/base.ltx");
       },
       nullptr},
  };
  const std::string two = "[Mod A]\r\nModFName=a\r\n[Mod B]\r\nModFName=b\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_.Write("modlist.ini", two);
    RemoveTree(game_ / "gamedata");
    RemoveTree(game_ / "gamedata.saved");
    fs::remove(game_ / "mirvald.journal");
    // The first launch applies A and B alone and leaves the gamedata and the journal that C could
    // be added to.
    ASSERT_EQ(Launch().reason, "no record of an earlier launch");
    // C comes at the end with the entries before it unchanged, the only kind of list change these
    // tests expect to be added on top.
    game_.Write("modlist.ini", two + "[Mod C]\r\nModFName=c\r\n");
    c.change(*this);
    // Taken from the row's name, because a null saved does not tell the unchanged row from the one
    // that removes a file.
    const bool changed = std::string(c.name) != "nothing changed";
    const LaunchReport report = Launch();
    EXPECT_TRUE(report.rebuilt);
    if (!changed) {
      // One mod was applied on top; A and B did not run again.
      EXPECT_EQ(report.appended, 1);
      EXPECT_EQ(report.saved, "");
    } else {
      EXPECT_EQ(report.appended, 0);
      EXPECT_EQ(report.reason, "gamedata was changed");
      if (c.saved == nullptr) {
        EXPECT_EQ(report.saved, "");
      } else {
        if (!report.saved.starts_with(".\\gamedata.saved\\")) {
          ADD_FAILURE() << "saved: " << report.saved;
          // A shorter string would make the substr below throw. The row is given up with its
          // failure noted, and the next ones still run.
          continue;
        }
        const std::string stamp =
            report.saved.substr(17, report.saved.size() - 18);
        // That file alone, as the player left it.
        const std::map<std::string, std::string> saved =
            TreeBytes(game_, "gamedata.saved/" + stamp);
        EXPECT_EQ(saved,
                  (std::map<std::string, std::string>{{c.saved, "mine"}}));
      }
    }
    // gamedata is what launching all three gives, and the record says so.
    const std::map<std::string, std::string> made =
        TreeBytes(game_, "gamedata");
    // A's script leaves k = 2 in this file, and C's copy with k = 3 goes over it. Both the added
    // and the rebuilt way have to end there.
    EXPECT_EQ(made.at("config/a.ltx"), "[s]\r\nk = 3\r\n");
    EXPECT_EQ(made.at("fresh/deep/c.ltx"), "[s]\r\nk = 3\r\n");
    EXPECT_FALSE(Launch().rebuilt);
    // A full rebuild would set aside any file the journal does not know as the program's own. An
    // empty saved therefore shows that the files C made were recorded too.
    EXPECT_EQ(Launch(FullRebuild()).saved, "");
    EXPECT_EQ(TreeBytes(game_, "gamedata"), made);
  }
}

// Adding mods on top goes on with the record of changes of the launch
// before; where that is not whole, gamedata is rebuilt whole, and the record
// is whole again after.
TEST_F(RelaunchTest, AddedModsOnTopOfADamagedRecordOfChangesRebuild) {
  Package("c", "CopyFile@.\\temp\\c.ltx@.\\gamedata\\config\\c.ltx@0@\r\n",
          {{"c.ltx", "[s]\r\nk = 3\r\n"}});
  const std::string two = "[Mod A]\r\nModFName=a\r\n[Mod B]\r\nModFName=b\r\n";
  const std::string three = two + "[Mod C]\r\nModFName=c\r\n";
  // The fixture's list names A and B only, so package c lies in the mods folder unused until the
  // list changes.
  ASSERT_EQ(Launch().reason, "no record of an earlier launch");
  game_.Write("modlist.ini", three);
  std::string record = game_.Read("mirvald.changes");
  // Only the record of changes is damaged. The journal is whole and gamedata untouched, so C could
  // otherwise be added on top.
  record[record.size() / 2] ^= 1;
  game_.Write("mirvald.changes", record);
  const LaunchReport damaged = Launch();
  EXPECT_EQ(damaged.appended, 0);
  EXPECT_EQ(damaged.reason,
            "the list of mods changed: no whole record of changes");
  EXPECT_EQ(game_.Read("gamedata/config/c.ltx"), "[s]\r\nk = 3\r\n");
  // The record the rebuild wrote is whole: the next addition goes on top.
  LaunchOptions need;
  need.need_changes = true;
  // Nothing changed since the rebuild, so a launch that asks for the record of changes can be
  // skipped only if that record holds.
  EXPECT_FALSE(Launch(need).rebuilt);
  const std::string whole = game_.Read("mirvald.changes");
  // Taking C off the end is followed by a launch of A and B alone, so that C can be added once
  // more, this time with a record that is whole.
  game_.Write("modlist.ini", two);
  Launch();
  game_.Write("modlist.ini", three);
  EXPECT_EQ(Launch().appended, 1);
  // whole was written by a rebuild of all three mods. The record after adding C on top has to
  // equal it byte for byte, so the two ways can't drift apart unnoticed.
  EXPECT_EQ(game_.Read("mirvald.changes"), whole);
}

// Mods added on top that turn out not to be as planned (a member the plan
// counts on is damaged) rebuild gamedata whole: the player's change that
// no line of theirs met is saved first.
TEST_F(RelaunchTest, AddedModsNotAsPlannedSaveThePlayersFilesBeforeTheRebuild) {
  ZipBuilder zip;
  zip.File("main.patch",
           "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\c.ltx@0@\r\n");
  // Stored without compression, so the text appears as it is in the archive and can be found and
  // changed there.
  zip.File("a.ltx", "[s]\r\nk = 9\r\n", ZipBuilder::kStored);
  zip.Write(game_ / "mods/c.mvmd");
  // Its data no longer gives its CRC.
  std::string bytes = game_.Read("mods/c.mvmd");
  const size_t at = bytes.find("k = 9");
  ASSERT_NE(at, std::string::npos);
  // In "k = 9" the digit is at offset 4. The size stays the same, so the headers of the archive
  // still fit and only the check sum of the member fails.
  bytes[at + 4] = '8';
  game_.Write("mods/c.mvmd", bytes);

  // c is not listed yet, so the damaged package plays no part in this launch.
  ASSERT_EQ(Launch().reason, "no record of an earlier launch");
  game_.Write("modlist.ini",
              "[Mod A]\r\nModFName=a\r\n[Mod B]\r\nModFName=b\r\n"
              "[Mod C]\r\nModFName=c\r\n");
  // B's wildcard copy made this file and C's script never names it, so nothing C does would come
  // across the change.
  game_.Write("gamedata/sounds/s1.ogg", "mine");
  const LaunchReport report = Launch();
  EXPECT_EQ(report.appended, 0);
  ASSERT_TRUE(report.saved.starts_with(".\\gamedata.saved\\")) << report.saved;
  const std::string stamp = report.saved.substr(17, report.saved.size() - 18);
  // The player's file alone is saved. A file the program made showing up here would mean that the
  // journal had lost track of its own work.
  EXPECT_EQ(TreeBytes(game_, "gamedata.saved/" + stamp),
            (std::map<std::string, std::string>{{"sounds/s1.ogg", "mine"}}));
}

TEST(JournalText, ReadsBackWhatItWrote) {
  LaunchJournal j;
  j.fresh_start = true;
  // From here on each flag is the opposite of its default, so a flag that got lost in the text
  // would come back with the wrong value.
  j.work_was_empty = false;
  j.wrote_outside = true;
  j.gamedata_exists = true;
  j.gamedata_plain = false;
  j.marked_only = true;
  j.finished = false;
  // The first name has bytes above 0x7F, spaces and brackets, and the second is empty. Both have
  // to come back as one field each, or the fields after them would shift.
  j.entries = {{"Mod \xCC\xEE\xE4 [HD]", ".\\mods\\a b.mvmd"},
               {"", ".\\mods\\.mvmd"}};
  // The negative time needs its sign kept.
  FileFacts facts{EntryKind::kFile, 12, -5, 3, 99, true};
  j.packages = {{".\\mods\\a b.mvmd", facts, 0x0123456789abcdefull}};
  // One read is a tree and the other a plain file. The second name holds a percent sign and a line
  // break, which would end the record early if it were written as it is.
  j.reads = {{true, ".\\original\\*.ogg", 42}, {false, "100% new\nline", 7}};
  j.gamedata = {{"config", FileFacts{EntryKind::kFolder, 0, 1, 2, 3, false}},
                {"config/a b%.ltx", facts}};
  std::optional<LaunchJournal> back = ParseJournal(FormatJournal(j));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->work_was_empty, false);
  EXPECT_EQ(back->wrote_outside, true);
  EXPECT_EQ(back->gamedata_plain, false);
  EXPECT_EQ(back->marked_only, true);
  EXPECT_EQ(back->finished, false);
  EXPECT_EQ(back->entries, j.entries);
  ASSERT_EQ(back->packages.size(), 1u);
  EXPECT_EQ(back->packages[0].path, j.packages[0].path);
  EXPECT_EQ(back->packages[0].facts, facts);
  EXPECT_EQ(back->packages[0].hash, j.packages[0].hash);
  EXPECT_EQ(back->reads, j.reads);
  ASSERT_EQ(back->gamedata.size(), 2u);
  EXPECT_EQ(back->gamedata[1].path, "config/a b%.ltx");
  EXPECT_EQ(back->gamedata[1].facts, facts);

  EXPECT_FALSE(back->engine);

  // What a mod added later would meet: the engine's state (a buffer with
  // breaks and escapes in its lines) and the work folder's entries.
  EngineState engine;
  engine.ltx_file = ".\\gamedata\\config\\a b.ltx";
  engine.ltx_section = "";
  engine.ltx_section_chosen = true;
  // The third line holds a break, hence the closing false. The engine line gives the count 4, and
  // four "text" lines follow, the one for the empty line among them.
  engine.text = {
      true, ".\\gamedata\\t.txt", {"one", "", "two\r\nthree", "5%"}, false};
  j.engine = engine;
  j.work = {{"a.ltx", false, false}, {"Sub dir", true, false}};
  back = ParseJournal(FormatJournal(j));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->engine, engine);
  EXPECT_EQ(back->work, j.work);
  j.engine->text = TextBufferState();
  back = ParseJournal(FormatJournal(j));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->engine, j.engine);

  // Marked unfinished, nothing else changed.
  j.finished = true;
  std::optional<LaunchJournal> unfinished =
      ParseJournal(UnfinishedJournal(FormatJournal(j)));
  ASSERT_TRUE(unfinished);
  EXPECT_FALSE(unfinished->finished);
  // Comparing the whole texts covers each field FormatJournal writes, the engine state and work
  // entries included, without naming them one by one.
  EXPECT_EQ(FormatJournal(*unfinished), FormatJournal([&] {
              LaunchJournal k = j;
              k.finished = false;
              return k;
            }()));
  j.finished = false;

  const std::string text = FormatJournal(j);
  // No text at all, a lone line break, and a closing line with nothing before it.
  const char* const damaged[] = {"", "\n", "end 0000000000000000\n"};
  for (const char* bad : damaged) {
    EXPECT_FALSE(ParseJournal(bad)) << '"' << bad << '"';
  }
  // Only the last line break is missing here, and the next check adds a line after the seal. A
  // journal has to end exactly with its sealing line.
  EXPECT_FALSE(ParseJournal(text.substr(0, text.size() - 1)));
  EXPECT_FALSE(ParseJournal(text + "x\n"));
}

}  // namespace
}  // namespace mirvald

namespace mirvald {
namespace {

// Looking again only at what changed gives what walking the whole tree
// gives now: files added deep in new folders, replaced, removed, folders
// removed or moved, a file made where a folder was.
TEST(SnapshotAfterTest, GivesWhatAWholeWalkGives) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::vector<std::string> changed;  // relative to the tree
  };
  // Makes the folders above the file first, so a row can write to a place whose parents do not
  // exist yet.
  auto write = [](const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    testing::WriteBytes(p, bytes);
  };
  const Case cases[] = {
      {"a file in new folders",
       [&](const fs::path& r) { write(r / "new/deep/x.ltx", "x"); },
       {"new/deep/x.ltx"}},
      {"a file replaced",
       [&](const fs::path& r) {
         // Removed before writing, so the path holds a newly made file and not the old one with
         // other bytes.
         fs::remove(r / "config/a.ltx");
         write(r / "config/a.ltx", "other bytes");
       },
       {"config/a.ltx"}},
      {"a file removed",
       [](const fs::path& r) { fs::remove(r / "config/weapons/w.ltx"); },
       {"config/weapons/w.ltx"}},
      {"a folder removed",
       [](const fs::path& r) { fs::remove_all(r / "config"); },
       {"config"}},
      {"a folder moved",
       [](const fs::path& r) { fs::rename(r / "config", r / "moved"); },
       {"config", "moved"}},
      {"a file where a folder was",
       [&](const fs::path& r) {
         // The entries for w.ltx and z.ltx lay below this path and have to go, while the path
         // itself stays with another kind.
         fs::remove_all(r / "config/weapons");
         write(r / "config/weapons", "now a file");
       },
       {"config/weapons"}},
      {"names that sort around a folder",
       [&](const fs::path& r) {
         // '!' is a lower byte than '/', so a plain byte order would put "config!x" ahead of
         // "config/a.ltx". The walk gives confi, config and all that is below it, then config!x.
         // Inside config, "weapons!" likewise comes after the contents of weapons.
         write(r / "config!x", "1");
         write(r / "config/weapons!", "2");
         write(r / "confi", "3");
       },
       {"config!x", "config/weapons!", "confi"}},
  };
  for (const Case& c : cases) {
    // Each row gets a folder of its own, so nothing has to be put back.
    TempDir dir;
    const fs::path root = dir.path() / "gamedata";
    write(root / "config/a.ltx", "a");
    write(root / "config/weapons/w.ltx", "w");
    write(root / "config/weapons/z.ltx", "z");
    write(root / "textures/t.dds", "t");
    write(root / "top.txt", "top");
    bool plain = true;
    const std::vector<LaunchJournal::File> before =
        SnapshotTree(root.string(), &plain);
    c.change(root);
    std::vector<std::string> changed;
    for (const std::string& rel : c.changed) {
      // SnapshotAfter takes native paths; make_preferred turns '/' into the platform's separator.
      changed.push_back((root / fs::path(rel).make_preferred()).string());
    }
    bool plain_after = true;
    // before goes in as a copy, because the last check of the row needs it again.
    std::optional<std::vector<LaunchJournal::File>> after =
        SnapshotAfter(root.string(), before, changed, &plain_after);
    ASSERT_TRUE(after) << c.name;
    const std::vector<LaunchJournal::File> now =
        SnapshotTree(root.string(), &plain);
    // Stops here when the lengths differ, as the loop below reads both lists by the same index.
    ASSERT_EQ(after->size(), now.size()) << c.name;
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ((*after)[i].path, now[i].path) << c.name;
      EXPECT_EQ((*after)[i].facts.kind, now[i].facts.kind) << c.name;
      // For folders the kind is enough: SnapshotTree fills in nothing else for those it splits, so
      // their other facts may differ between the two lists.
      if (now[i].facts.kind == EntryKind::kFile) {
        EXPECT_EQ((*after)[i].facts, now[i].facts)
            << c.name << " " << now[i].path;
      }
    }
    EXPECT_TRUE(plain_after) << c.name;
    // The tree itself changed: nothing to go on from.
    EXPECT_FALSE(
        SnapshotAfter(root.string(), before, {root.string()}, &plain_after))
        << c.name;
  }
}

// The first copy out of the work folder may be a hard link to the work file. The script then
// copies and moves the same files again in several ways, and in the end no two results may be one
// file, or an edit to one would change the other.
TEST(WorkFolderLinksTest, CopiesOutOfTheWorkFolderShareNoFile) {
  TempDir game;
  GameFolder dir(game.str());
  game.Write("modlist.ini", "[A]\r\nModFName=a\r\n");
  fs::create_directories(game / "mods");
  ZipBuilder()
      .File("main.patch",
            "CreateDir@.\\gamedata\\x@\r\n"
            "CreateDir@.\\gamedata\\y@\r\n"
            "CopyFile@.\\temp\\a.ltx@.\\gamedata\\x\\a.ltx@0@\r\n"
            "CopyFile@.\\temp\\a.ltx@.\\gamedata\\y\\a.ltx@0@\r\n"
            "CopyDir@.\\temp\\*.ltx@.\\gamedata\\z@\r\n"
            "CopyFile@.\\temp\\b.ltx@.\\gamedata\\x\\b.ltx@0@\r\n"
            "MoveFile@.\\temp\\b.ltx@.\\gamedata\\y\\b.ltx@\r\n"
            "CopyFile@.\\temp\\c.ltx@.\\gamedata\\x\\c.ltx@0@\r\n"
            "MoveDir@.\\temp\\c.ltx@.\\gamedata\\x@\r\n"
            "CopyFile@.\\temp\\d.ltx@.\\bin\\d.ltx@0@\r\n")
      .File("a.ltx", "a")
      .File("b.ltx", "b")
      .File("c.ltx", "c")
      .File("d.ltx", "d")
      .Write(game / "mods/a.mvmd");
  fs::create_directories(game / "bin");
  CreateWorkFolders(dir);
  SilentShellPrompt prompt;
  PatchEngine engine(dir, prompt);
  ApplyMods(dir, {"A"}, engine);
  // An id is unique only within its device, so the pair is what names a file.
  auto id = [&](const std::string& rel) {
    FileFacts f;
    ReadFacts((game / rel).string(), false, &f);
    return std::make_pair(f.device, f.id);
  };
  // The first copy of a file is a link where the system and the file
  // system allow it.
  if (WorkLinksAllowed()) {
    EXPECT_EQ(id("temp/a.ltx"), id("gamedata/x/a.ltx"));
    // The wildcard CopyDir into z runs before d.ltx is copied to bin, so the first copy of d.ltx,
    // and with it the link, is the one in z.
    EXPECT_EQ(id("temp/d.ltx"), id("gamedata/z/d.ltx"));
  } else {
    EXPECT_NE(id("temp/a.ltx"), id("gamedata/x/a.ltx"));
    EXPECT_NE(id("temp/d.ltx"), id("gamedata/z/d.ltx"));
  }
  // While the work folder stands, a linked file has two names. It has to be gone before the count
  // of names below can be 1.
  RemoveWorkFolder(dir);
  WaitForDiscards();
  const char* const names[] = {"gamedata/x/a.ltx", "gamedata/y/a.ltx",
                               "gamedata/z/a.ltx", "gamedata/z/b.ltx",
                               "gamedata/x/b.ltx", "gamedata/y/b.ltx",
                               "gamedata/x/c.ltx", "gamedata/z/c.ltx",
                               "gamedata/z/d.ltx", "bin/d.ltx"};
  std::set<std::pair<uint64_t, uint64_t>> files;
  for (const char* name : names) {
    // insert reports false when an earlier path in the list already gave the same device and id.
    EXPECT_TRUE(files.insert(id(name)).second) << name << " shares a file";
    EXPECT_EQ(NameCount((game / name).string()), 1u) << name;
  }
  // CopyDir took b.ltx to z first, then it was copied to x and moved to y. Where the copy in z is
  // a link, a move that only renamed the work file would leave y and z sharing one file.
  EXPECT_EQ(game.Read("gamedata/y/b.ltx"), "b");
  EXPECT_EQ(game.Read("gamedata/x/c.ltx"), "c");
  EXPECT_FALSE(game.Exists("temp"));
}

// Only files below the run's own two folders are replaced by removing them
// first; a replacement anywhere else stays one rename.
TEST(WorkFolderLinksTest, OnlyTheRunsOwnFoldersReplaceByRemoving) {
  TempDir game;
  const std::string work = (game / "temp").string();
  const std::string built = (game / "gamedata").string();
  struct Row {
    std::string path;
    bool removing;
  };
  // The two folders themselves do not count, only what lies below them. "gamedata2" and "tempo"
  // begin with the same letters as those folders, so a test of the bare prefix would wrongly take
  // them in.
  const Row rows[] = {
      {(game / "temp" / "a.ltx").string(), true},
      {(game / "gamedata" / "config" / "a.ltx").string(), true},
      {work, false},
      {built, false},
      {(game / "gamedata2" / "a.ltx").string(), false},
      {(game / "tempo" / "a.ltx").string(), false},
      {(game / "fsgame.ltx").string(), false},
      {(game / "bin" / "a.dll").string(), false},
  };
  {
    // The rule holds for as long as this object lives; after the block the same rows are asked
    // again, and each has to give false.
    WorkFolderLinks links(work, built);
    for (const Row& row : rows) {
      EXPECT_EQ(ReplacedByRemoving(row.path), row.removing) << row.path;
    }
  }
  for (const Row& row : rows) {
    EXPECT_FALSE(ReplacedByRemoving(row.path)) << row.path << " after the run";
  }
  EnableFastPaths(false);
  {
    WorkFolderLinks links(work, built);
    // The same path gave true above, so the switch alone makes the difference.
    EXPECT_FALSE(ReplacedByRemoving(rows[0].path)) << "with the fast paths off";
  }
  EnableFastPaths(true);
}

}  // namespace
}  // namespace mirvald

namespace mirvald {
namespace {

TEST(DiscardTest, BigTreesGoAtOnceAndLeftOversAtTheNextStart) {
  TempDir game;
  GameFolder dir(game.str());
  for (int i = 0; i < 50; ++i) {
    game.Write("gamedata/config/f" + std::to_string(i) + ".ltx", "x");
  }
  // What a run killed while deleting leaves, and a folder of the user's
  // whose name only looks like it.
  game.Write(".mirvald-discard-123-4-5/textures/a.dds", "left over");
  game.Write(".mirvald-discarded/keep.txt", "the user's");
  // This is the start-up step, which clears a tree left over from an earlier run. The folder the
  // user made has a name that goes on differently after "discard" and has to stay.
  CreateWorkFolders(dir);
  DiscardTree(*dir.Resolve(".\\gamedata"));
  // Gone for everything that follows, before the deletion has finished.
  EXPECT_FALSE(game.Exists("gamedata"));
  // Without waiting, the listing below could still show the discarded tree under another name.
  WaitForDiscards();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(game.path())) {
    left.push_back(e.path().filename().string());
  }
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  // modpict, mods and temp were made by CreateWorkFolders; the test itself wrote none of them.
  EXPECT_EQ(left, (std::vector<std::string>{".mirvald-discarded", "modpict",
                                            "mods", "temp"}));
  EXPECT_EQ(game.Read(".mirvald-discarded/keep.txt"), "the user's");
}

}  // namespace
}  // namespace mirvald
