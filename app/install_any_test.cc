// Mods dropped onto the window, chosen with the install button and opened
// with the program: packages, plain archives and folders alike.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/form_fixture.h"
#include "testsupport/archive_builder.h"
#include "testsupport/child_process.h"
#include "testsupport/user_settings.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ScriptedDialogs;

class InstallAnyTest : public testing::FormTest {
 protected:
  // Drops the files onto the window as a file manager does: the drag
  // enters, then the drop. Whether the window took the drag.
  bool Drop(const std::vector<fs::path>& files) {
    // The events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& f : files) {
      // u8string() yields UTF-8 whatever the system's narrow encoding is, so Cyrillic file names
      // arrive intact.
      const std::u8string u8 = f.u8string();
      urls << QUrl::fromLocalFile(
          QString::fromUtf8(reinterpret_cast<const char*>(u8.data()),
                            static_cast<qsizetype>(u8.size())));
    }
    data.setUrls(urls);
    const QPointF at(form->width() / 2.0, form->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // sendEvent calls the handler directly, so the answer can be read on the next line, and after
    // the drop the handler has already returned.
    QCoreApplication::sendEvent(form.get(), &enter);
    // A refused drag never leads to a drop, so none is sent.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    return true;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (int row = 0; row < list()->count(); ++row) {
      names.push_back(list()->EntryName(row));
    }
    return names;
  }
  // An archive with two gamedata folders that share no file, so the installed files tell which
  // folder was picked.
  fs::path Options7z() {
    const fs::path archive = dir / "downloads/Пушки 1.1.7z";
    ArchiveBuilder(ArchiveBuilder::k7z)
        .File("1. Main/gamedata/config/a.ltx", "main")
        .File("2. HD/gamedata/textures/t.dds", "hd")
        .Write(archive);
    return archive;
  }
};

TEST_F(InstallAnyTest, DroppedPackagesArchivesAndFoldersInstall) {
  Start();
  // The first package is known by its suffix, the second only by its members. An empty main.patch
  // is enough, since its presence is what counts.
  const std::string package = WritePackage(
      "maps.mvmd",
      {{"maps", "Maps", "-", "-", "1", "-"}, {{"main.patch", ""}}});
  // A package named like an archive is still a package.
  const std::string renamed = WritePackage(
      "sky.zip", {{"sky", "Sky", "-", "-", "1", "-"}, {{"main.patch", ""}}});
  // Without info.txt and main.patch this takes the import path, and so does the folder below,
  // which has no gamedata folder at all.
  ArchiveBuilder(ArchiveBuilder::kZip)
      .File("Guns/gamedata/config/w.ltx", "[w]")
      .Write(dir / "downloads" / "Guns v2.zip");
  dir.Write("downloads/Sounds/sounds/a.ogg", "OggS");
  ASSERT_TRUE(Drop({package, renamed, dir / "downloads" / "Guns v2.zip",
                    dir / "downloads" / "Sounds"}));
  // Entries follow the order of the drop. "Maps" and "Sky" come from info.txt, the other two from
  // the archive's and the folder's names.
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"Maps", "Sky", "Guns v2", "Sounds"}));
  // The streamed text is evaluated only on failure, when shown has at least one record for
  // front().
  EXPECT_TRUE(dialogs.shown.empty())
      << dialogs.shown.front().text.toStdString();
  // The version is taken from the file name: "Guns v2" keeps its full name and gets ModVer=2.
  EXPECT_NE(Ini().find("[Guns v2]\r\nEnabled=1\r\nModFName=Guns v2\r\n"
                       "ModType=-\r\nModAuthor=-\r\nModVer=2\r\n"),
            std::string::npos)
      << Ini();
  // The stored package carries the mod's name, not the "imported-" name of the temporary one.
  EXPECT_TRUE(dir.Exists("mods/Sounds.mvmd"));

  // What is no local file is not taken.
  QMimeData web;
  web.setUrls({QUrl("http://127.0.0.1:1/mod.zip")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(InstallAnyTest, SeveralGamedataFoldersAreChosenWithACheckList) {
  Start();
  const fs::path archive = Options7z();
  // The first drop is cancelled; the second ticks row 1, counted from 0, which is the HD folder.
  dialogs.item_answers = {std::nullopt, std::vector<int>{1}};
  ASSERT_TRUE(Drop({archive}));
  // The window still takes the cancelled drop, but no entry may result from it.
  EXPECT_EQ(Entries(), std::vector<std::string>{});
  ASSERT_TRUE(Drop({archive}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"Пушки 1.1"});
  const std::vector<std::string> asked =
      dialogs.Texts(ScriptedDialogs::Kind::kChooseItems);
  ASSERT_EQ(asked.size(), 2u);
  // The record holds the question followed by one line for each option, in the archive's order.
  EXPECT_EQ(asked[1],
            "В «Пушки 1.1.7z» несколько папок gamedata. Отметьте те, что нужно "
            "установить: файлы нижней заменяют файлы верхней.\n"
            "1. Main/gamedata\n2. HD/gamedata");
  // Only the HD folder's file is in the package.
  form->spSkinButton2Click();
  // The HD texture must have reached the game folder, while the config file from the unticked
  // folder must not.
  EXPECT_EQ(dir.Read("gamedata/textures/t.dds"), "hd");
  EXPECT_FALSE(dir.Exists("gamedata/config/a.ltx"));
}

TEST_F(InstallAnyTest, TheInstallButtonTakesArchivesAndSaysWhyItRefuses) {
  Start();
  // This archive can be read but has only a bin folder, which is not enough to make a mod of it.
  ArchiveBuilder(ArchiveBuilder::kTarGz)
      .File("bin/xrGame.dll", "MZ")
      .Write(dir / "downloads" / "engine.tar.gz");
  // A config folder at the top level is accepted without a gamedata folder around it.
  ArchiveBuilder(ArchiveBuilder::kZip)
      .File("config/a.ltx", "[a]")
      .Write(dir / "downloads" / "bare.zip");
  dialogs.open_answers = {
      QString::fromStdString(
          testing::Utf8(dir / "downloads" / "engine.tar.gz")),
      QString::fromStdString(testing::Utf8(dir / "downloads" / "bare.zip"))};
  // Each click uses up one queued answer. The refused archive comes first, so the second click
  // also shows that a refusal does not block the next install.
  QTest::mouseClick(form->spSkinSpeedButton1, Qt::LeftButton);
  QTest::mouseClick(form->spSkinSpeedButton1, Qt::LeftButton);
  const std::vector<std::string> opened =
      dialogs.Texts(ScriptedDialogs::Kind::kOpenFile);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "M.I.R.V.A.L.D. Mods|*.mvmd *.zip *.7z *.rar");
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_NE(dialogs.Messages()[0].find("\"engine.tar.gz\" holds no gamedata"),
            std::string::npos)
      << dialogs.Messages()[0];
  // The refused archive must leave no entry behind, only its message.
  EXPECT_EQ(Entries(), std::vector<std::string>{"bare"});
}

// mirvald FILE, as a file manager opens a package or an archive with the
// program: installed into the game folder remembered.
TEST(OpenedModTest, TheProgramInstallsTheFileItIsGiven) {
  // Declared first, so the folder is removed only after the child process object is gone.
  testing::TempDir root;
  // An empty modlist.ini is enough for the folder to pass as a game folder.
  root.Write("game/modlist.ini", "");
  ArchiveBuilder(ArchiveBuilder::kZip)
      .File("gamedata/config/a.ltx", "[a]")
      .Write(root / "Downloads" / "Opened 3.0.zip");
  testing::UserSettings settings("mirvald", root / "home");
  ASSERT_TRUE(settings.Set("GameFolder", testing::Utf8(root / "game")));
  // The child starts in a folder that is no game's, which makes it fall back on the remembered
  // one.
  fs::create_directories(root / "elsewhere");
  testing::ChildProcess::Options options;
  options.working_folder = testing::Utf8(root / "elsewhere");
  options.stdin_path = testing::kNullDevice;
  options.stderr_path = testing::Utf8(root / "err");
  // Hands the child the environment of the test's settings, where GameFolder was just stored.
  options.environment = settings.Environment();
  // Qt's offscreen platform lets the window run without a display.
  options.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
  testing::ChildProcess program(
      {MIRVALD_WINDOW_PATH,
       testing::Utf8(root / "Downloads" / "Opened 3.0.zip")},
      options);
  ASSERT_TRUE(program.started());
  std::string modlist;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The child keeps running after the install, so its file is polled for up to 20 seconds. ModVer
  // comes after Enabled and ModFName in an entry, so once it is there the lines checked below are
  // too.
  while (std::chrono::steady_clock::now() < deadline &&
         modlist.find("ModVer=3.0") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    modlist = root.Read("game/modlist.ini");
  }
  // The window would not close by itself; the outcome is judged from the files it left.
  program.Stop(testing::ChildProcess::StopBy::kKill);
  // On failure the list and the child's error output are printed, as the child has no other way to
  // tell what went wrong.
  EXPECT_NE(
      modlist.find("[Opened 3.0]\r\nEnabled=1\r\nModFName=Opened 3.0\r\n"),
      std::string::npos)
      << modlist << testing::ReadBytes(root / "err");
  EXPECT_TRUE(root.Exists("game/mods/Opened 3.0.mvmd"));
}

}  // namespace
}  // namespace mirvald
