// How the window finds its game folder: the current folder, the folder
// remembered from an earlier start, or the one asked for.
#include "app/game_folder_choice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QString>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/scripted_dialogs.h"
#include "app/unit1.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDialogs;
using testing::TempDir;
using Kind = ScriptedDialogs::Kind;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Each row builds its own temporary folder, so files from one case can't make the next one pass.
TEST(GameFolderChoiceTest, WhatMakesAGameFolder) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // '/' at the end: a folder
    bool game;
  } rows[] = {
      {"the game's program", {"bin/XR_3DA.exe"}, true},
      {"the game's program in other letter case", {"BIN/xr_3da.EXE"}, true},
      {"a catalogue", {"modlist.ini"}, true},
      {"a catalogue in other letter case", {"ModList.INI"}, true},
      {"nothing", {}, false},
      {"other files", {"readme.txt", "bin/other.exe", "gamedata/"}, false},
      {"a folder named like the program", {"bin/XR_3DA.exe/"}, false},
      {"a folder named like the catalogue", {"modlist.ini/"}, false},
  };
  for (const auto& row : rows) {
    TempDir dir;
    for (const std::string& f : row.files) {
      // The trailing slash tells the two kinds of entry apart: "bin/XR_3DA.exe/" becomes a folder
      // with the program's name, "bin/XR_3DA.exe" a file of one byte.
      if (f.back() == '/') {
        fs::create_directories(dir / f);
      } else {
        dir.Write(f, "x");
      }
    }
    EXPECT_EQ(LooksLikeGameFolder(dir.str()), row.game) << row.name;
  }
  // Neither path is an existing folder, so both are turned down before any marker file is looked
  // for.
  EXPECT_FALSE(LooksLikeGameFolder("/nonexistent/folder"));
  EXPECT_FALSE(LooksLikeGameFolder(""));
}

class ChoiceTest : public ::testing::Test {
 protected:
  // Every test begins with one folder that passes the check and one that exists but fails it; cwd
  // and config start empty.
  ChoiceTest() {
    game.Write("bin/XR_3DA.exe", "MZ");
    other.Write("readme.txt", "x");
  }
  // A settings object on the test's own file, as a new start would open it.
  std::unique_ptr<QSettings> Settings() const {
    // A file format with an explicit path keeps the tests away from the user's real settings.
    return std::make_unique<QSettings>(Q(config / "mirvald.conf"),
                                       QSettings::IniFormat);
  }
  // Stands for one start of the program: it opens its own settings object, which writes out its
  // changes when destroyed at the end.
  std::optional<std::string> Choose() {
    auto settings = Settings();
    return ChooseGameFolder(cwd.str(), *settings, dialogs);
  }
  QString Remembered() const {
    return Settings()->value("GameFolder").toString();
  }

  TempDir cwd;     // where the program was started
  TempDir game;    // a game folder
  TempDir other;   // a folder that is no game's
  TempDir config;  // holds the settings file
  ScriptedDialogs dialogs;
};

// Both the current and the remembered folder are valid here, so the result shows which one takes
// precedence. The odd letter case checks that this holds for any spelling of the program's name.
TEST_F(ChoiceTest, CurrentFolderOfAGameIsUsedWithoutAsking) {
  cwd.Write("Bin/xr_3da.exe", "MZ");
  Settings()->setValue("GameFolder", Q(game.path()));
  EXPECT_EQ(Choose(), cwd.str());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(Remembered(), Q(game.path())) << "left as it was";
}

TEST_F(ChoiceTest, AskedOnceThenRememberedForTheNextStart) {
  // One answer is queued for two starts; the second start has to be served from the settings.
  dialogs.folder_answers = {Q(game.path())};
  EXPECT_EQ(Choose(), game.str());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, Kind::kChooseFolder);
  // It says what a game folder holds.
  EXPECT_EQ(dialogs.shown[0].caption.toStdString(),
            "Укажите папку игры: в ней лежат bin\\XR_3DA.exe и gamedata (или "
            "modlist.ini и mods)");
  // For a folder dialog the record's caption holds the prompt and its text the folder where the
  // dialog opens.
  EXPECT_EQ(dialogs.shown[0].text, QDir::homePath()) << "starts at home";
  EXPECT_EQ(Remembered(), Q(game.path()));

  // The next start, from the same folder that is no game's: no question.
  dialogs.shown.clear();
  EXPECT_EQ(Choose(), game.str());
  EXPECT_TRUE(dialogs.shown.empty());
  // Nothing was made in the folder the program was started in.
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

TEST_F(ChoiceTest, AFolderThatIsNoGamesIsRefusedAndAskedAgain) {
  // The refused folder costs two extra records: dialog, message, dialog again, hence three in
  // shown.
  dialogs.folder_answers = {Q(other.path()), Q(game.path())};
  EXPECT_EQ(Choose(), game.str());
  ASSERT_EQ(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[1].kind, Kind::kMessage);
  EXPECT_EQ(dialogs.shown[1].caption.toStdString(),
            "M.I.R.V.A.L.D. Mod Manager");
  EXPECT_EQ(dialogs.shown[1].text.toStdString(),
            "В папке " + other.str() +
                " нет ни bin\\XR_3DA.exe, ни modlist.ini, ни mods.\n"
                "Укажите папку, в которую установлена игра.");
  EXPECT_EQ(dialogs.shown[2].kind, Kind::kChooseFolder);
  EXPECT_EQ(dialogs.shown[2].text, Q(other.path())) << "asks from there";
  EXPECT_EQ(Remembered(), Q(game.path()));
  // The listing is the same as after the constructor, so trying a folder leaves no trace in it.
  EXPECT_EQ(testing::Listing(other.path()),
            std::vector<std::string>{"readme.txt"});
}

TEST_F(ChoiceTest, CancellingCreatesNothingAndRemembersNothing) {
  // Both rounds share one fixture, so the recorded dialogs and the queued answers are cleared each
  // time.
  for (bool refused_first : {false, true}) {
    SCOPED_TRACE(refused_first ? "after a refused folder" : "at once");
    dialogs.shown.clear();
    dialogs.folder_answers.clear();
    if (refused_first) dialogs.folder_answers.push_back(Q(other.path()));
    // nullopt plays the user's cancel. In the second round it comes after a folder that fails the
    // check, so the loop has to ask twice.
    dialogs.folder_answers.push_back(std::nullopt);
    EXPECT_EQ(Choose(), std::nullopt);
    // An empty queue proves that the dialog was really asked again after the refusal.
    EXPECT_TRUE(dialogs.folder_answers.empty());
    EXPECT_TRUE(fs::is_empty(cwd.path()));
    EXPECT_EQ(testing::Listing(other.path()),
              std::vector<std::string>{"readme.txt"});
    // contains() tells a key that was never written from one that holds an empty string, which
    // value() would not.
    EXPECT_FALSE(Settings()->contains("GameFolder"));
  }
}

// The two rows differ in where the dialog opens: a path that does not exist gives way to the home
// folder, while an existing folder without game files is used as the start.
TEST_F(ChoiceTest, ARememberedFolderThatIsGoneIsAskedForAgain) {
  const struct {
    const char* name;
    std::string remembered;
    QString start;  // where the dialog opens
  } rows[] = {
      {"removed", (other / "removed").string(), QDir::homePath()},
      {"no longer a game's", other.str(), Q(other.path())},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Replaces the valid folder that the previous round stored; with that left in place the second
    // round would end without a dialog.
    Settings()->setValue("GameFolder", QString::fromStdString(row.remembered));
    dialogs.shown.clear();
    dialogs.folder_answers = {Q(game.path())};
    EXPECT_EQ(Choose(), game.str());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, row.start);
    EXPECT_EQ(Remembered(), Q(game.path()));
  }
}

TEST_F(ChoiceTest, TheWindowWorksInTheChosenFolder) {
  dialogs.folder_answers = {Q(game.path())};
  const std::optional<std::string> chosen = Choose();
  ASSERT_TRUE(chosen.has_value());
  {
    // Building the window is enough to create its work folders; it is not shown here. They must
    // appear below the chosen folder and not in the folder the program was started in.
    TForm1 form(GameFolder(*chosen), dialogs,
                "http://127.0.0.1:1/mirvald/modlist.php");
    EXPECT_TRUE(fs::is_directory(game / "mods"));
    EXPECT_TRUE(fs::is_directory(game / "modpict"));
    EXPECT_TRUE(fs::is_directory(game / "temp"));
  }
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

}  // namespace
}  // namespace mirvald
