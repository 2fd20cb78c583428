// The launch asks before it goes on with requirements of the mods unmet.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/form_fixture.h"

namespace mirvald {
namespace {

using testing::ScriptedDialogs;

// Clicks the real launch button with scripted answers and checks both the question's text and the
// files that reach the game folder. InstallWith builds a package whose patch copies one text file
// into gamedata, so that file's presence shows whether the launch went on. The order of the
// InstallWith calls matters, because a needed mod must stand before the one that needs it.
class LaunchQuestionTest : public testing::FormTest {
 protected:
  void InstallWith(const std::string& file, const std::string& needs,
                   const std::string& conflicts = "") {
    std::vector<std::pair<std::string, std::string>> files = {
        {"main.patch", "CreateDir@.\\gamedata@\r\nCopyFile@.\\temp\\" + file +
                           ".txt@.\\gamedata\\" + file + ".txt@0@\r\n"},
        {file + ".txt", file}};
    if (!needs.empty()) files.push_back({"requires.txt", needs});
    if (!conflicts.empty()) files.push_back({"conflicts.txt", conflicts});
    Install(file + ".mvmd",
            {{file, "Mod " + file, "-", "-", "1.0", "-"}, files});
  }
};

TEST_F(LaunchQuestionTest, UnmetRequirementsAskLaunchAnywayOrCancel) {
  Start();
  InstallWith("guns", "base 2.0\r\n");
  InstallWith("base", "");
  // The list is now guns, base, a: base is both too old (1.0 against 2.0) and too late, and a's
  // conflict adds the third line.
  InstallWith("a", "", "guns\r\n");
  // Answers for two clicks: the first refuses, the second accepts.
  dialogs.confirm_answers = {false, true};
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  const std::vector<std::string> asked =
      dialogs.Texts(ScriptedDialogs::Kind::kConfirm);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Требования модов не выполнены:\n\n"
            "• «Mod guns» needs «Mod base» 2.0 or later; 1.0 is installed\n"
            "• «Mod guns» needs «Mod base», which comes after it in the list\n"
            "• «Mod guns» conflicts with «Mod a»; both are launched\n\n"
            "Запустить игру всё равно?|Launch anyway");
  // Cancelled: nothing was done.
  EXPECT_FALSE(dir.Exists("gamedata"));

  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  // The count covers both clicks, since the record of shown dialogs is not cleared between them.
  EXPECT_EQ(dialogs.Texts(ScriptedDialogs::Kind::kConfirm).size(), 2u);
  EXPECT_EQ(dir.Read("gamedata/guns.txt"), "guns");
}

TEST_F(LaunchQuestionTest, MetRequirementsAskNothing) {
  Start();
  InstallWith("base", "");
  // Version 1.0 meets a need for 1.0, and base stands first, so neither check complains.
  InstallWith("guns", "base 1.0\r\n");
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  EXPECT_TRUE(dialogs.Texts(ScriptedDialogs::Kind::kConfirm).empty());
  EXPECT_EQ(dir.Read("gamedata/base.txt"), "base");
}

}  // namespace
}  // namespace mirvald
