/*
 * Runs the program's modal Qt dialogs and turns what the user does into plain return values. Each
 * QtDialogs method builds its dialog on the stack, blocks in exec() while a nested event loop
 * serves the user, and reads the answer before the dialog is destroyed; nothing is kept between
 * calls. Where an answer can be missing, nullopt stands for cancelling, so an empty text or an
 * empty selection remains a real answer. YesNo and AcceptOrCancel build the Choice that Confirm
 * turns into buttons, icon and default.
 */
#include "app/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace mirvald {

void QtDialogs::ShowMessage(QWidget* parent, const QString& caption,
                            const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  // Without this Qt guesses the format, and a text that looks like HTML, such as a name with tags
  // in it, would be rendered as markup instead of shown as it is.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtDialogs::ShowError(QWidget* parent, const QString& caption,
                          const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::optional<QString> QtDialogs::OpenFile(QWidget* parent,
                                           const OpenDialogSettings& settings) {
  QFileDialog dialog(parent, settings.title);
  // Qt's own dialog, so that the skin applies to it.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The list then shows filter_name alone, without the pattern in brackets that the filter string
  // below carries for matching.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Qt's filter syntax is a name followed by patterns in brackets: "Packages" and "*.mvmd" give
  // "Packages (*.mvmd)".
  const QString filter = settings.filter_name + " (" + settings.pattern + ")";
  dialog.setNameFilters(QStringList{filter});
  dialog.selectNameFilter(filter);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // Guards front(), which is undefined on an empty list.
  if (files.isEmpty()) return std::nullopt;
  // Qt's own form has '/'; the caller gets the system's separators.
  return QDir::toNativeSeparators(files.front());
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* parent,
                                               const QString& title,
                                               const QString& start_folder) {
  QFileDialog dialog(parent, title, start_folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt honours ShowDirsOnly only together with the Directory file mode set on the next line, so
  // the two belong together.
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList folders = dialog.selectedFiles();
  if (folders.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(folders.front());
}

std::optional<QString> QtDialogs::AskText(QWidget* parent,
                                          const QString& caption,
                                          const QString& label,
                                          const QString& initial) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(label);
  dialog.setTextValue(initial);
  dialog.setOkButtonText(QString::fromUtf8("ОК"));
  dialog.setCancelButtonText(QString::fromUtf8("Отмена"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // May be an empty string: accepting an emptied field is an answer, unlike cancelling, and the
  // caller must tell the two apart.
  return dialog.textValue();
}

std::optional<QString> QtDialogs::SaveFile(QWidget* parent,
                                           const OpenDialogSettings& settings) {
  QFileDialog dialog(parent, settings.title);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  // Unlike ExistingFile in OpenFile, this accepts a name that does not exist yet; with AcceptSave
  // the dialog itself asks before an existing file is taken.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString filter = settings.filter_name + " (" + settings.pattern + ")";
  dialog.setNameFilters(QStringList{filter});
  // "*.mvpack" -> "mvpack", added to a name typed without it.
  dialog.setDefaultSuffix(settings.pattern.section('.', -1));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(files.front());
}

ReplaceAnswer QtDialogs::AskReplace(QWidget* parent, const QString& caption,
                                    const QString& file) {
  // The path is put in by a single arg() call, so a "%1" inside a file name is not expanded again.
  QMessageBox box(
      QMessageBox::Question, caption,
      QString::fromUtf8("Файл уже существует:\n%1\n\nЗаменить его?").arg(file),
      QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  // The box owns the buttons it creates; the pointers are kept only to recognise the clicked one.
  // Two of them share YesRole, so the role could not tell "replace" from "replace all".
  QPushButton* replace =
      box.addButton(QString::fromUtf8("Заменить"), QMessageBox::YesRole);
  QPushButton* replace_all =
      box.addButton(QString::fromUtf8("Заменить все"), QMessageBox::YesRole);
  QPushButton* skip =
      box.addButton(QString::fromUtf8("Пропустить"), QMessageBox::NoRole);
  QPushButton* cancel =
      box.addButton(QString::fromUtf8("Отмена"), QMessageBox::RejectRole);
  box.setDefaultButton(replace);
  // Escape and closing the window then count as a click on this button, which ends in kCancel.
  box.setEscapeButton(cancel);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == replace) return ReplaceAnswer::kReplace;
  if (clicked == replace_all) return ReplaceAnswer::kReplaceAll;
  if (clicked == skip) return ReplaceAnswer::kSkip;
  // Reached for the cancel button and for no button at all, so a box closed without a choice never
  // leads to replacing a file.
  return ReplaceAnswer::kCancel;
}

std::optional<std::vector<int>> QtDialogs::ChooseItems(
    QWidget* parent, const QString& caption, const QString& text,
    const QStringList& items) {
  QDialog dialog(parent);
  dialog.setWindowTitle(caption);
  // The layout and the widgets below are children of the stack dialog, which deletes them on
  // return; they need no delete of their own.
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(text, &dialog);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("choices");
  for (const QString& item : items) {
    // Constructing the row with the list as parent appends it and gives the list ownership, so row
    // i stands for items[i].
    auto* row = new QListWidgetItem(item, list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // A row gets a visible check box only once it has a check state; the checkable flag alone
    // draws none.
    row->setCheckState(Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(QString::fromUtf8("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                   &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog,
                   &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Rows are read in list order, so the indexes ascend: with the first and third of three items
  // checked the result is {0, 2}. Accepting with nothing checked gives an empty vector, not
  // nullopt.
  std::vector<int> chosen;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) chosen.push_back(i);
  }
  return chosen;
}

Choice YesNo() {
  return {QString::fromUtf8("Да"), QString::fromUtf8("Нет"), false};
}

Choice AcceptOrCancel(const QString& accept) {
  // The true sets warn, so in Confirm the Enter key refuses unless the user moves to the accepting
  // button.
  return {accept, QString::fromUtf8("Отмена"), true};
}

bool QtDialogs::Confirm(QWidget* parent, const QString& caption,
                        const QString& text, const Choice& choice) {
  QMessageBox box(choice.warn ? QMessageBox::Warning : QMessageBox::Question,
                  caption, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  // The roles follow warn because Qt orders buttons by role according to the platform's
  // conventions; the answer itself depends on the pointer compared at the end, not on the role.
  QPushButton* go =
      box.addButton(choice.accept, choice.warn ? QMessageBox::AcceptRole
                                               : QMessageBox::YesRole);
  QPushButton* stop =
      box.addButton(choice.refuse, choice.warn ? QMessageBox::RejectRole
                                               : QMessageBox::NoRole);
  box.setDefaultButton(choice.warn ? stop : go);
  box.setEscapeButton(stop);
  box.exec();
  // Escape or closing the box yields the stop button, so anything but a click on the accepting one
  // answers false.
  return box.clickedButton() == go;
}

}  // namespace mirvald
