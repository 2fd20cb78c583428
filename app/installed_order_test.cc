// The installed-mods list's load order (drag and drop, Ctrl+arrows, the
// context menu), the marked-only check item, and the question before the
// first launch that moves files out of gamedata.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "catalogue/catalogue.h"
#include "formats/ini_file.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::FormTest;
using testing::PackageSpec;
using Kind = testing::ScriptedDialogs::Kind;

// Checks load order, the marked-only setting and the question before files are moved, by sending
// mouse, key and context-menu events to a running form. Most tests call Start, then InstallThree,
// and compare the order on screen (Shown) with the order on disk (Stored), since a move has to
// change both. The launch tests press spSkinButton2 and judge the result by the folders found in
// gamedata. Tests that depend on a setting or on the user's own files write them before Start.
class InstalledOrderTest : public FormTest {
 protected:
  void SetUp() override {
    dir.Write("noimg.gif", testing::ReadBytes(std::string(MIRVALD_SOURCE_DIR) +
                                              "/res/noimg.gif"));
  }
  // Mods Alpha, Beta, Gamma; each script makes gamedata\<file name>.
  void InstallThree() {
    // Each script makes a folder of its own, so after a launch the folders in gamedata tell which
    // mods were taken.
    for (const char* id : {"alpha", "beta", "gamma"}) {
      std::string name = id;
      // Capitalises the first letter: for "gamma", 'g' - 'a' is 6, and 'A' plus 6 is 'G'. Package
      // files keep the lower-case id, while the list shows the capitalised name.
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      Install(std::string(id) + ".mvmd",
              PackageSpec{{id, name, "t", "author " + name, "1", "1"},
                          {{"main.patch", "CreateDir@.\\gamedata\\" +
                                              std::string(id) + "@\r\n"}}});
    }
    ASSERT_EQ(list()->count(), 3);
  }
  // The list's entries and the catalogue's sections, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (int row = 0; row < list()->count(); ++row) {
      names.push_back(list()->EntryName(row));
    }
    return names;
  }
  // Opens the catalogue anew on each call, so the result is what lies on disk and not what the
  // form holds.
  std::vector<std::string> Stored() const {
    GameFolder game(dir.str());
    return TIniFile(game, ".\\modlist.ini").ReadSections();
  }
  std::string Author() const {
    return form->spSkinStdLabel14->text().toStdString();
  }
  QAction* Item(const char* name) const {
    return form->spSkinPopupMenu1->findChild<QAction*>(name);
  }
  // The event goes to the viewport, whose coordinates EntryText uses, and carries the same point
  // in screen coordinates too. The tests go on while the menu is open, so they hide it themselves.
  void ContextMenuAt(int row) {
    const QPoint at = EntryText(row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &event);
  }
};

TEST_F(InstalledOrderTest, DragMovesTheEntryAndWritesTheOrder) {
  Start();
  InstallThree();
  // Moves row 0 to row 2 in two steps. Taking Alpha out leaves Beta and Gamma, and Alpha lands
  // behind both.
  QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, EntryText(0));
  QTest::mouseMove(list()->viewport(), EntryText(1));
  QTest::mouseMove(list()->viewport(), EntryText(2));
  QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, EntryText(2));
  const std::vector<std::string> moved = {"Beta", "Gamma", "Alpha"};
  EXPECT_EQ(Shown(), moved);
  EXPECT_EQ(Stored(), moved);
  // The selection went with it, and the details show the moved mod.
  EXPECT_EQ(list()->SelectedRow(), 2);
  EXPECT_EQ(Author(), "author Alpha");
  EXPECT_TRUE(list()->IsMarked(2));

  // A press and release on one entry moves nothing.
  const std::string before = dir.Read("modlist.ini");
  // Compares the whole file text, so even a rewrite with the same order but other contents would
  // show.
  ClickEntry(1);
  EXPECT_EQ(dir.Read("modlist.ini"), before);
  EXPECT_EQ(Author(), "author Gamma");
}

TEST_F(InstalledOrderTest, CtrlArrowsMoveTheSelectedEntry) {
  Start();
  InstallThree();
  ClickEntry(0);
  ASSERT_EQ(Author(), "author Alpha");
  // A mark toggled and not yet stored stays as shown.
  QTest::keyClick(list(), Qt::Key_Space);
  struct Row {
    Qt::Key key;
    std::vector<std::string> order;
    int selected;
  };
  // The rows build on each other. Down at the bottom and Up at the top are included to show that a
  // move past either end changes neither order nor selection.
  const Row rows[] = {
      {Qt::Key_Down, {"Beta", "Alpha", "Gamma"}, 1},
      {Qt::Key_End, {"Beta", "Gamma", "Alpha"}, 2},
      {Qt::Key_Down, {"Beta", "Gamma", "Alpha"}, 2},
      {Qt::Key_Home, {"Alpha", "Beta", "Gamma"}, 0},
      {Qt::Key_Up, {"Alpha", "Beta", "Gamma"}, 0},
      {Qt::Key_Down, {"Beta", "Alpha", "Gamma"}, 1},
  };
  for (const Row& row : rows) {
    QTest::keyClick(list(), row.key, Qt::ControlModifier);
    EXPECT_EQ(Shown(), row.order) << row.key;
    EXPECT_EQ(Stored(), row.order) << row.key;
    EXPECT_EQ(list()->SelectedRow(), row.selected) << row.key;
    EXPECT_EQ(Author(), "author Alpha") << row.key;
    // The catalogue still holds Alpha as marked. A move that refilled the list from disk would
    // bring that mark back, so an unmarked entry proves that it was moved within the widget.
    EXPECT_FALSE(list()->IsMarked(row.selected)) << row.key;
  }
  // Keys without Ctrl still select, as before.
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(list()->SelectedRow(), 2);
  EXPECT_EQ(Author(), "author Gamma");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Beta", "Alpha", "Gamma"}));
}

TEST_F(InstalledOrderTest, ContextMenuMovesAndSwitchesMarkedOnly) {
  Start();
  InstallThree();
  ContextMenuAt(1);
  ASSERT_TRUE(form->spSkinPopupMenu1->isVisible());
  EXPECT_EQ(list()->SelectedRow(), 1);
  EXPECT_EQ(Author(), "author Beta");
  EXPECT_FALSE(form->MarkedOnlyItem->isChecked());
  // Calling trigger runs the slot but leaves the popup open, hence the hide after it. Beta goes
  // from row 1 to row 2, behind Gamma.
  Item("MoveBottomItem")->trigger();
  form->spSkinPopupMenu1->hide();
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Alpha", "Gamma", "Beta"}));
  EXPECT_EQ(list()->SelectedRow(), 2);
  ContextMenuAt(2);
  EXPECT_TRUE(Item("MoveUpItem")->isEnabled());
  EXPECT_FALSE(Item("MoveDownItem")->isEnabled());
  EXPECT_FALSE(Item("MoveBottomItem")->isEnabled());
  Item("MoveTopItem")->trigger();
  form->spSkinPopupMenu1->hide();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Beta", "Alpha", "Gamma"}));

  // Marked only: the setting is stored, unmarked entries are dimmed.
  ClickMarkBox(2);  // Gamma unmarked and stored
  ASSERT_FALSE(list()->IsMarked(2));
  // Unmarked alone does not dim an entry; the setting has to be on as well.
  EXPECT_FALSE(list()->IsDimmed(2));
  ContextMenuAt(0);
  form->MarkedOnlyItem->trigger();
  form->spSkinPopupMenu1->hide();
  EXPECT_EQ(dir.Read("mirvald.ini"), "[launch]\r\nMarkedOnly=1\r\n");
  EXPECT_TRUE(list()->IsDimmed(2));
  EXPECT_FALSE(list()->IsDimmed(0));
  // A mark changed in the list changes the look at once.
  ClickMarkBox(1);
  EXPECT_TRUE(list()->IsDimmed(1));
  // Alpha is marked again here, because the launch below expects its folder and only Gamma's to be
  // absent.
  ClickMarkBox(1);
  EXPECT_FALSE(list()->IsDimmed(1));
  ContextMenuAt(0);
  EXPECT_TRUE(form->MarkedOnlyItem->isChecked());
  form->spSkinPopupMenu1->hide();

  // The launch takes the marked mods only.
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  EXPECT_TRUE(dir.Exists("gamedata/alpha"));
  EXPECT_TRUE(dir.Exists("gamedata/beta"));
  EXPECT_FALSE(dir.Exists("gamedata/gamma"));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(InstalledOrderTest, MarkedOnlyOffAgainUndims) {
  dir.Write("mirvald.ini", "[launch]\r\nMarkedOnly=1\r\n");
  Start();
  InstallThree();
  ClickMarkBox(0);
  EXPECT_TRUE(list()->IsDimmed(0));
  // The setting was written to the file before Start, so the check seen on opening the menu comes
  // from disk and not from an earlier click.
  ContextMenuAt(0);
  ASSERT_TRUE(form->MarkedOnlyItem->isChecked());
  // Triggering a checked item unchecks it and passes false to the slot. The key is then stored as
  // 0, not removed.
  form->MarkedOnlyItem->trigger();
  form->spSkinPopupMenu1->hide();
  EXPECT_EQ(dir.Read("mirvald.ini"), "[launch]\r\nMarkedOnly=0\r\n");
  EXPECT_FALSE(list()->IsDimmed(0));
  // Every listed mod is launched again.
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  // Alpha was unmarked above, so its folder appears only if marks no longer decide what is
  // launched.
  EXPECT_TRUE(dir.Exists("gamedata/alpha"));
}

TEST_F(InstalledOrderTest, AskedOnceBeforeTheFirstLaunchThatMovesFiles) {
  dir.Write("gamedata/textures/mine.dds", "12345");
  dir.Write("gamedata/config/mine.ltx", "[a]");
  Start();
  InstallThree();
  dialogs.confirm_answers = {false};
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  ASSERT_EQ(dialogs.Texts(Kind::kConfirm).size(), 1u);
  const std::string text = dialogs.Texts(Kind::kConfirm)[0];
  // Two files of 5 and 3 bytes give the 8 in the text.
  EXPECT_NE(text.find("файлов: 2, 8 Б"), std::string::npos) << text;
  EXPECT_NE(text.find(".\\gamedata.saved\\"), std::string::npos) << text;
  // Cancel: nothing happened.
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(dir.Read("gamedata/textures/mine.dds"), "12345");
  EXPECT_FALSE(dir.Exists("gamedata/alpha"));
  EXPECT_FALSE(dir.Exists("gamedata.saved"));
  // The absent settings file shows that a refusal leaves no record, which is why the second click
  // asks again.
  EXPECT_FALSE(dir.Exists("mirvald.ini"));
  EXPECT_TRUE(dialogs.Errors().empty());

  dialogs.confirm_answers = {true};
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  // The count is 2 because the recorded dialogs were not cleared after the refused question.
  EXPECT_EQ(dialogs.Texts(Kind::kConfirm).size(), 2u);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dir.Exists("gamedata/alpha"));
  EXPECT_FALSE(dir.Exists("gamedata/textures"));
  ASSERT_TRUE(fs::is_directory(dir / "gamedata.saved"));
  int saved = 0;
  // Each saved folder must hold the file, and the count guards against an empty gamedata.saved,
  // where the loop would check nothing.
  for (const auto& e : fs::directory_iterator(dir / "gamedata.saved")) {
    EXPECT_EQ(testing::ReadBytes(e.path() / "textures/mine.dds"), "12345");
    ++saved;
  }
  EXPECT_EQ(saved, 1);

  // Asked once: a later launch that moves a file goes ahead.
  form.reset();
  WaitForDiscards();
  dir.Write("gamedata/later.txt", "mine too");
  dialogs.shown.clear();
  // The new form knows nothing of the earlier answer, so a launch without a question proves that
  // the answer was read from disk.
  Start();
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  EXPECT_TRUE(dialogs.Texts(Kind::kConfirm).empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(dir.Exists("gamedata/later.txt"));
}

}  // namespace
}  // namespace mirvald
