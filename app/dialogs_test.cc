// The real dialogs, answered the way a user would: once a box is up (the
// event loop runs inside it), the test looks at it and presses a button.
#include "app/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

// Runs `answer` on the modal window once it is shown.
void WhenShown(std::function<void(QWidget*)> answer) {
  // Has to be called before the dialog is opened. The zero timer only queues the callback; the
  // nested event loop of the dialog's exec() then runs it. The callback must close the window, or
  // the call under test does not return. The callbacks may capture locals by reference because
  // that call ends before the locals go.
  QTimer::singleShot(0, qApp, [answer] {
    QWidget* modal = QApplication::activeModalWidget();
    // Covers a callback that runs while no dialog is up, so that the answers below may rely on a
    // window.
    if (modal == nullptr) {
      ADD_FAILURE() << "no modal window";
      return;
    }
    answer(modal);
  });
}

// Stores a picture of the window in the build folder for a look by eye. Nothing compares it; the
// test fails only when it can't be saved.
void SaveLook(QWidget* w, const char* name) {
  const QString folder = QString(MIRVALD_BINARY_DIR) + "/app/pages";
  QDir().mkpath(folder);
  EXPECT_TRUE(w->grab().save(folder + "/" + name + ".png")) << name;
}

// Compares the whole caption, so "Заменить" does not find "Заменить все". Gives nullptr when no
// button has the text.
QAbstractButton* Button(QMessageBox* box, const char* text) {
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == QString::fromUtf8(text)) return b;
  }
  return nullptr;
}

TEST(QtDialogsTest, MessageAndErrorBoxes) {
  QWidget window;
  window.show();
  QtDialogs dialogs;
  struct Case {
    const char* name;
    bool error;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {{"message_box", false, QMessageBox::NoIcon},
                        {"error_box", true, QMessageBox::Critical}};
  for (const Case& c : cases) {
    // The checks sit in the callback, and if no box opened, no event loop would run it. This flag
    // turns that case into a failure.
    bool seen = false;
    WhenShown([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // ASSERT_* returns from the enclosing function, here the lambda and not the test, which is
      // why the lambda has to return void.
      ASSERT_NE(box, nullptr) << c.name;
      seen = true;
      EXPECT_EQ(box->windowTitle().toStdString(), "Caption") << c.name;
      EXPECT_EQ(box->text().toStdString(), "Файл <b>не</b> найден!") << c.name;
      // text() gives back the string with its tags in either format, so this is the check that
      // proves the tags are shown and not interpreted.
      EXPECT_EQ(box->textFormat(), Qt::PlainText) << c.name;
      EXPECT_EQ(box->icon(), c.icon) << c.name;
      ASSERT_EQ(box->buttons().size(), 1) << c.name;
      EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
      SaveLook(box, c.name);
      box->buttons()[0]->click();
    });
    const QString text = QString::fromUtf8("Файл <b>не</b> найден!");
    if (c.error) {
      dialogs.ShowError(&window, "Caption", text);
    } else {
      dialogs.ShowMessage(&window, "Caption", text);
    }
    EXPECT_TRUE(seen) << c.name;
  }
}

TEST(QtDialogsTest, ReplaceQuestionAnswers) {
  QWidget window;
  window.show();
  QtDialogs dialogs;
  struct Case {
    const char* button;
    ReplaceAnswer answer;
  };
  const Case cases[] = {{"Заменить", ReplaceAnswer::kReplace},
                        {"Заменить все", ReplaceAnswer::kReplaceAll},
                        {"Пропустить", ReplaceAnswer::kSkip},
                        {"Отмена", ReplaceAnswer::kCancel}};
  for (const Case& c : cases) {
    WhenShown([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle().toStdString(), "Caption");
      EXPECT_NE(box->text().indexOf("/game/a.ltx"), -1);
      EXPECT_EQ(box->buttons().size(), 4);
      // The box looks the same in all four cases, so one picture is enough.
      if (c.answer == ReplaceAnswer::kReplace) SaveLook(box, "replace_box");
      QAbstractButton* button = Button(box, c.button);
      ASSERT_NE(button, nullptr) << c.button;
      button->click();
    });
    EXPECT_EQ(dialogs.AskReplace(&window, "Caption", "/game/a.ltx"), c.answer)
        << c.button;
  }
  // Escape is the cancel button.
  WhenShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  // No button is clicked here: the key alone has to lead to the same answer as "Отмена".
  EXPECT_EQ(dialogs.AskReplace(&window, "Caption", "/game/a.ltx"),
            ReplaceAnswer::kCancel);
}

TEST(QtDialogsTest, OpenFileDialog) {
  testing::TempDir dir;
  dir.Write("one.mvmd", "zip");
  dir.Write("other.txt", "text");
  QWidget window;
  window.show();
  QtDialogs dialogs;
  const OpenDialogSettings settings{QString::fromUtf8("Открыть мод"),
                                    "M.I.R.V.A.L.D. Mods", "*.mvmd"};
  const std::string chosen = (dir / "one.mvmd").string();
  // The same dialog is opened twice: accepted it must give the path, rejected it must give
  // nullopt.
  for (bool accept : {true, false}) {
    WhenShown([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle().toStdString(), "Открыть мод");
      // The filter keeps its pattern inside the dialog, although the list the user sees leaves it
      // out.
      EXPECT_EQ(dialog->nameFilters(),
                QStringList{"M.I.R.V.A.L.D. Mods (*.mvmd)"});
      // Selected, and shown without its pattern.
      EXPECT_EQ(dialog->selectedNameFilter().toStdString(),
                "M.I.R.V.A.L.D. Mods");
      EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
      EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
      if (accept) {
        // The folder is set first, so that the picture shows the test's files and the file
        // selected next lies in the current folder.
        dialog->setDirectory(QString::fromStdString(dir.str()));
        SaveLook(dialog, "open_dialog");
        dialog->selectFile(QString::fromStdString(chosen));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object;
        // reject() can be called directly.
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
    std::optional<QString> file = dialogs.OpenFile(&window, settings);
    if (accept) {
      ASSERT_TRUE(file.has_value());
      EXPECT_EQ(file->toStdString(), chosen);
    } else {
      EXPECT_FALSE(file.has_value());
    }
  }
}

TEST(QtDialogsTest, FolderDialog) {
  testing::TempDir dir;
  // Writing the file also makes the folders game and game/bin. The folder "game" is then the one
  // chosen, and it must come back itself, not a folder inside it.
  dir.Write("game/bin/XR_3DA.exe", "MZ");
  QWidget window;
  window.show();
  QtDialogs dialogs;
  const QString start = QString::fromStdString(dir.str());
  const QString game = QString::fromStdString((dir / "game").string());
  for (bool accept : {true, false}) {
    WhenShown([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle().toStdString(), "Укажите папку игры");
      EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
      EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
      // Qt reports the folder with '/', while the start path is in the system's form, so it is
      // converted before the comparison.
      EXPECT_EQ(QDir::toNativeSeparators(dialog->directory().absolutePath()),
                start);
      if (accept) {
        SaveLook(dialog, "folder_dialog");
        dialog->selectFile(game);
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
    std::optional<QString> folder = dialogs.ChooseFolder(
        &window, QString::fromUtf8("Укажите папку игры"), start);
    if (accept) {
      ASSERT_TRUE(folder.has_value());
      EXPECT_EQ(*folder, game);
    } else {
      EXPECT_FALSE(folder.has_value());
    }
  }
}

// The program's set-up (test_main.cc) loads Qt's own Russian texts.
TEST(QtTranslationsTest, StandardButtonsAndDialogsSpeakRussian) {
  QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open |
                           QDialogButtonBox::Save);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(),
            "Отмена");
  EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().toStdString(),
            "Открыть");
  // The dialog is not shown: its widgets can be looked up without exec(). The name "fileNameLabel"
  // belongs to Qt's own form, so a native dialog would not have it.
  QFileDialog dialog(nullptr, "x");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  auto* name_label = dialog.findChild<QLabel*>("fileNameLabel");
  ASSERT_NE(name_label, nullptr);
  // The '&' marks the shortcut letter and is part of the label's text.
  EXPECT_EQ(name_label->text().toStdString(), "&Имя файла:");
}

}  // namespace
}  // namespace mirvald
