// The real main window on a temporary game folder, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPoint>
#include <QTabBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/scripted_dialogs.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "platform/game_folder.h"
#include "platform/tree_discard.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald::testing {

// The pages of the main window's page control.
inline constexpr int kInstalledPage = 0;
inline constexpr int kDownloadPage = 1;

// A package: info.txt lines, and further members (name, bytes).
struct PackageSpec {
  std::vector<std::string> info;
  std::vector<std::pair<std::string, std::string>> files;
};

// Waits, when it ends, for the deletions that a window started in the
// background (its work folder, the gamedata a launch replaced): declared
// after a test's game folder and before the window, it makes the folder's
// removal come after them instead of racing them.
class BackgroundDeletionsWaited {
 public:
  BackgroundDeletionsWaited() = default;
  ~BackgroundDeletionsWaited() { WaitForDiscards(); }
  BackgroundDeletionsWaited(const BackgroundDeletionsWaited&) = delete;
  BackgroundDeletionsWaited& operator=(const BackgroundDeletionsWaited&) =
      delete;
};

class FormTest : public ::testing::Test {
 protected:
  // Creates and shows the window on the folder (runs FormCreate).
  void Start() { StartWith("http://127.0.0.1:1/mirvald/modlist.php"); }
  // The same, with the online catalogue at catalogue_url.
  void StartWith(const std::string& catalogue_url) {
    form =
        std::make_unique<TForm1>(GameFolder(dir.str()), dialogs, catalogue_url);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // A click on a page's tab.
  void ShowPage(int page) {
    QTabBar* bar = form->spSkinPageControl1->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    ASSERT_EQ(form->spSkinPageControl1->currentIndex(), page);
  }
  // Leaves the download page (if shown) and opens it.
  void OpenDownloadPage() {
    if (form->spSkinPageControl1->currentIndex() == kDownloadPage) {
      ShowPage(kInstalledPage);
    }
    ShowPage(kDownloadPage);
  }
  // The download page's list.
  SkinListBox* mods() const { return form->spSkinListBox1; }
  // A click on an entry of the download page's list.
  void Select(int row) {
    ASSERT_LT(row, mods()->count());
    const QRect r = mods()->visualItemRect(mods()->item(row));
    QTest::mouseClick(mods()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(mods()->SelectedRow(), row);
  }
  // The download page's entries as shown.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (int row = 0; row < mods()->count(); ++row) {
      texts.push_back(mods()->item(row)->text().toStdString());
    }
    return texts;
  }

  // Writes a package file outside the game folder's own folders and
  // returns its native path.
  std::string WritePackage(const std::string& file, const PackageSpec& desc) {
    ZipBuilder zip;
    if (!desc.info.empty()) zip.File("info.txt", InfoText(desc.info));
    for (const auto& [name, bytes] : desc.files) zip.File(name, bytes);
    std::filesystem::create_directories(dir / "packages");
    std::filesystem::path path = dir / "packages" / file;
    zip.Write(path);
    return path.string();
  }

  // Installs through the window's own method.
  void Install(const std::string& file, const PackageSpec& desc) {
    form->InstallMod(WritePackage(file, desc));
  }

  SkinListBox* list() const { return form->spSkinCheckListBox1; }

  QPoint EntryText(int row) const {
    QRect r = list()->visualItemRect(list()->item(row));
    return QPoint(r.right() - 10, r.center().y());
  }
  QPoint MarkBox(int row) const { return list()->MarkBoxRect(row).center(); }
  // A mouse click on an entry's text (not its mark box).
  void ClickEntry(int row) {
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, EntryText(row));
  }
  void ClickMarkBox(int row) {
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, MarkBox(row));
  }

  std::string Ini() const { return dir.Read("modlist.ini"); }

  // The native path of rel ('/'-separated) inside the game folder.
  std::string Native(const std::string& rel) const {
    return NativeBelow(dir.str(), rel);
  }

  TempDir dir;
  ScriptedDialogs dialogs;
  BackgroundDeletionsWaited deletions_waited;
  std::unique_ptr<TForm1> form;
};

}  // namespace mirvald::testing
