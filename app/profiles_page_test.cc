// The profiles page on the real window: profiles made, copied, renamed,
// deleted and made active with the page's buttons, and a modpack written
// in one game folder and read in another.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "app/scripted_dialogs.h"
#include "catalogue/catalogue.h"
#include "platform/game_folder.h"

namespace mirvald {
namespace {

using testing::FormTest;
using testing::PackageSpec;
using testing::ScriptedDialogs;
using testing::TempDir;

constexpr int kProfilesPage = 2;

PackageSpec Mod(const std::string& file, const std::string& name) {
  return {{file, name, "Тип", "Автор", "1.0", "1.0006"},
          {{"main.patch", "CreateDir@.\\gamedata\\" + file + "@\r\n"}}};
}

class ProfilesPageTest : public FormTest {
 protected:
  // The profiles as the page shows them.
  static std::vector<std::string> Profiles(const TForm1& window) {
    std::vector<std::string> texts;
    for (int row = 0; row < window.spSkinListBox2->count(); ++row) {
      texts.push_back(window.spSkinListBox2->item(row)->text().toStdString());
    }
    return texts;
  }
  // A click on the profile of that row.
  static void Pick(TForm1& window, int row) {
    SkinListBox* list = window.spSkinListBox2;
    ASSERT_LT(row, list->count());
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(list->SelectedRow(), row);
  }
  static void Press(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::vector<std::string> Installed() const {
    std::vector<std::string> names;
    for (int row = 0; row < list()->count(); ++row) {
      names.push_back(list()->EntryName(row));
    }
    return names;
  }
};

TEST_F(ProfilesPageTest, MakeCopyRenameDeleteAndActivate) {
  Start();
  Install("a.mvmd", Mod("a", "Mod A"));
  Install("b.mvmd", Mod("b", "Mod B"));
  ShowPage(kProfilesPage);
  EXPECT_EQ(Profiles(*form), std::vector<std::string>{"Основной (активный)"});
  EXPECT_TRUE(form->spSkinListBox2->item(0)->font().bold());

  // Nothing selected: the buttons that need a profile say so.
  Press(form->spSkinButton7);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Сначала выберите профиль!"});
  dialogs.shown.clear();

  dialogs.text_answers = {QString::fromUtf8("Пустой")};
  Press(form->spSkinButton3);
  EXPECT_EQ(Profiles(*form),
            (std::vector<std::string>{"Основной (активный)", "Пустой"}));
  Pick(*form, 0);
  dialogs.text_answers = {QString::fromUtf8(" Копия ")};
  Press(form->spSkinButton4);
  EXPECT_EQ(dialogs.Texts(ScriptedDialogs::Kind::kAskText),
            (std::vector<std::string>{"", "Основной (копия)"}));
  Pick(*form, 1);
  dialogs.text_answers = {QString::fromUtf8("Копия 2")};
  Press(form->spSkinButton5);
  EXPECT_EQ(Profiles(*form), (std::vector<std::string>{"Основной (активный)",
                                                       "Копия 2", "Пустой"}));
  EXPECT_TRUE(dialogs.Messages().empty());

  // A name that is taken is refused with a message.
  dialogs.text_answers = {QString::fromUtf8("пустой")};
  Press(form->spSkinButton3);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Профиль с таким именем уже есть!"});
  dialogs.shown.clear();

  // Activating the empty one empties the installed-mods list; the copy
  // holds the first list.
  Pick(*form, 2);
  Press(form->spSkinButton7);
  EXPECT_EQ(Profiles(*form), (std::vector<std::string>{"Пустой (активный)",
                                                       "Копия 2", "Основной"}));
  EXPECT_TRUE(Installed().empty());
  Pick(*form, 1);
  Press(form->spSkinButton7);
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Mod A", "Mod B"}));

  // The active one cannot be deleted; another goes after a yes.
  Pick(*form, 0);
  dialogs.confirm_answers = {true};
  Press(form->spSkinButton6);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Нельзя удалить активный профиль!"});
  Pick(*form, 2);
  dialogs.confirm_answers = {false, true};
  Press(form->spSkinButton6);
  EXPECT_EQ(Profiles(*form).size(), 3u) << "answered no";
  Press(form->spSkinButton6);
  EXPECT_EQ(Profiles(*form),
            (std::vector<std::string>{"Копия 2 (активный)", "Основной"}));
  EXPECT_TRUE(dialogs.Errors().empty());

  const QString folder = QString(MIRVALD_BINARY_DIR) + "/app/pages";
  QDir().mkpath(folder);
  QApplication::processEvents();
  EXPECT_TRUE(form->grab().save(folder + "/profiles_page.png"));
}

TEST_F(ProfilesPageTest, ABundleExportedInOneFolderImportsInAnother) {
  Start();
  Install("a.mvmd", Mod("a", "Mod A"));
  Install("b.mvmd", Mod("b", "Mod B"));
  StoreMark(GameFolder(dir.str()), "Mod A", false);
  ShowPage(kProfilesPage);
  Pick(*form, 0);
  TempDir files;
  const std::string bundle = (files / "set.mvpack").string();
  dialogs.save_answers = {QString::fromStdString(bundle)};
  dialogs.confirm_answers = {true};
  Press(form->spSkinButton8);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Сборка записана: " + bundle});
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{});

  // A friend's game folder: its own empty default profile is replaced
  // after a yes, and being active, shows the mods at once.
  TempDir other;
  ScriptedDialogs other_dialogs;
  TForm1 friend_window(GameFolder(other.str()), other_dialogs,
                       "http://127.0.0.1:1/mirvald/modlist.php");
  other_dialogs.open_answers = {QString::fromStdString(bundle)};
  other_dialogs.confirm_answers = {true};
  Press(friend_window.spSkinButton9);
  EXPECT_EQ(other_dialogs.Texts(ScriptedDialogs::Kind::kConfirm),
            std::vector<std::string>{
                "Профиль «Основной» уже есть, с другими модами. Заменить его "
                "список?|Да"});
  EXPECT_EQ(
      other_dialogs.Messages(),
      std::vector<std::string>{"Сборка установлена в профиль «Основной»."});
  EXPECT_EQ(friend_window.spSkinCheckListBox1->count(), 2);
  EXPECT_FALSE(friend_window.spSkinCheckListBox1->IsMarked(0));
  EXPECT_TRUE(friend_window.spSkinCheckListBox1->IsMarked(1));
  EXPECT_EQ(other.Read("modlist.ini"), dir.Read("modlist.ini"));
  EXPECT_EQ(other.Read("mods/b.mvmd"), dir.Read("mods/b.mvmd"));

  // The same file again changes nothing, and says so.
  other_dialogs.shown.clear();
  other_dialogs.open_answers = {QString::fromStdString(bundle)};
  Press(friend_window.spSkinButton9);
  EXPECT_EQ(
      other_dialogs.Messages(),
      std::vector<std::string>{"Профиль «Основной» уже содержит эту сборку."});
  friend_window.close();
}

}  // namespace
}  // namespace mirvald
