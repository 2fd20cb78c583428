// The record of changes on the installed-mods page: the two marks of the
// entries around the selected one, the dialog of its changes, and the
// rebuild that the dialog offers without a current record.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/changes_dialog.h"
#include "app/form_fixture.h"
#include "catalogue/change_record.h"

namespace mirvald {
namespace {

using testing::FormTest;
using testing::PackageSpec;

// A: a.ltx and b.txt; B: its own a.ltx over A's, and a key set; C: the
// same key set again. So B overrides A and C overrides B.
class ChangeMarksTest : public FormTest {
 protected:
  void SetUp() override {
    dir.Write("noimg.gif", testing::ReadBytes(std::string(MIRVALD_SOURCE_DIR) +
                                              "/res/noimg.gif"));
    Start();
    const std::string copy =
        "CreateDir@.\\gamedata\\config@\r\n"
        "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n";
    const std::string set_k =
        "LTXLoad@.\\gamedata\\config\\a.ltx@\r\nLTXSelectSection@s@\r\n";
    Install(
        "a.mvmd",
        Mod("A", {{"main.patch", copy + "CopyFile@.\\temp\\b.txt@.\\gamedata"
                                        "\\b.txt@0@\r\n"},
                  {"a.ltx", "[s]\r\nk = 1\r\n"},
                  {"b.txt", "b"}}));
    Install("b.mvmd",
            Mod("B", {{"main.patch", copy + set_k + "LTXSetValue@k@5@\r\n"},
                      {"a.ltx", "[s]\r\nk = 2\r\n"}}));
    Install("c.mvmd",
            Mod("C", {{"main.patch", set_k + "LTXSetValue@k@+1@\r\n"}}));
    dialogs.shown.clear();
  }

  PackageSpec Mod(const std::string& name,
                  std::vector<std::pair<std::string, std::string>> files) {
    return {{name, name, "t", "a", "1", "1"}, std::move(files)};
  }

  // Each entry's marks (SkinListBox::kChangeMarkRole).
  std::vector<int> Marks() const {
    std::vector<int> marks;
    for (int row = 0; row < list()->count(); ++row) {
      marks.push_back(
          list()->item(row)->data(SkinListBox::kChangeMarkRole).toInt());
    }
    return marks;
  }
  std::string Tip(int row) const {
    return list()->item(row)->toolTip().toStdString();
  }

  // The context menu on an entry, and its item that opens the dialog.
  ChangesDialog* OpenChanges(int row) {
    const QPoint at = list()->visualItemRect(list()->item(row)).center();
    emit list()->customContextMenuRequested(at);
    QMenu* menu = form->spSkinPopupMenu1;
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(form->ChangesItem->isEnabled());
    menu->hide();
    form->ChangesItem->trigger();
    auto* dialog = form->findChild<ChangesDialog*>("ChangesDialog");
    EXPECT_NE(dialog, nullptr);
    if (dialog != nullptr) {
      EXPECT_TRUE(dialog->isVisible());
    }
    return dialog;
  }
};

TEST_F(ChangeMarksTest, MarksShowWhoOverridesWhom) {
  ASSERT_TRUE(form->RebuildGamedata());
  ASSERT_TRUE(dir.Exists("mirvald.changes"));
  struct Row {
    int selected;
    std::vector<int> marks;
  };
  const Row rows[] = {
      {0, {0, 2, 0}},  // B overrides A
      {1, {1, 0, 2}},  // B overrides A, C overrides B
      {2, {0, 1, 0}},  // C overrides B
  };
  for (const Row& row : rows) {
    ClickEntry(row.selected);
    EXPECT_EQ(Marks(), row.marks) << "selected " << row.selected;
  }
  ClickEntry(1);
  EXPECT_EQ(Tip(0),
            "▼ Выбранный мод «B» перекрывает изменения этого мода (заменяет "
            "его файлы или значения его ключей).");
  EXPECT_EQ(Tip(2), "▲ Этот мод перекрывает изменения выбранного мода «B».");
  EXPECT_EQ(Tip(1), "");
  EXPECT_FALSE(list()->item(0)->icon().isNull());
  // A record older than the list marks nothing.
  dir.Write("modlist.ini", dir.Read("modlist.ini") + "[D]\r\nModFName=d\r\n");
  form->RefreshModList();
  ClickEntry(1);
  EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ChangeMarksTest, DialogListsTheChangesAndOffersARebuild) {
  ChangesDialog* dialog = OpenChanges(1);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Изменения мода «B»");
  EXPECT_EQ(dialog->notice()->text().toStdString(),
            "Записи изменений нет: её делает сборка gamedata (запуск игры или "
            "кнопка ниже).");
  EXPECT_TRUE(dialog->rebuild_button()->isVisible());
  EXPECT_EQ(dialog->list()->toPlainText().toStdString(), "");
  QTest::mouseClick(dialog->rebuild_button(), Qt::LeftButton);
  EXPECT_TRUE(dir.Exists("gamedata/config/a.ltx"));
  EXPECT_EQ(dialog->notice()->text().toStdString(),
            "Что мод изменил при последней сборке gamedata и что из этого "
            "доходит до игры:");
  EXPECT_FALSE(dialog->rebuild_button()->isVisible());
  EXPECT_EQ(dialog->list()->toPlainText().toStdString(),
            "gamedata\\config\\a.ltx — строка 2: из пакета мода, вместо "
            "прежнего файла — доходит до игры; позже правит мод «C», строка "
            "3\n"
            "gamedata\\config\\a.ltx [s] k — строка 5: значение «5» (было "
            "«2») — перекрыто (изменено на «6»: мод «C», строка 3)\n");
  // The marks follow the new record at once.
  EXPECT_EQ(Marks(), (std::vector<int>{1, 0, 2}));
  QTest::mouseClick(dialog->findChild<QPushButton*>("ChangesClose"),
                    Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());

  // A package changed since: the dialog says the record is old and still
  // shows it.
  testing::ZipBuilder()
      .File("main.patch", "CreateDir@.\\gamedata@\r\n")
      .Write(dir / "mods" / "C.mvmd");
  dialogs.shown.clear();
  dialog = OpenChanges(0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->notice()->text().toStdString(),
            "Запись изменений устарела: после последней сборки gamedata "
            "изменился список модов или пакет мода. Показано то, что было при "
            "ней.");
  EXPECT_TRUE(dialog->rebuild_button()->isVisible());
  EXPECT_EQ(dialog->list()->toPlainText().toStdString(),
            "gamedata\\config\\a.ltx — строка 2: из пакета мода — перекрыто "
            "(заменён: мод «B», строка 2)\n"
            "gamedata\\b.txt — строка 3: из пакета мода — доходит до игры\n");
  EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace mirvald
