// Every modal question and report of the window goes through one Dialogs
// object handed to the window, so that tests can answer them without a
// screen.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "formats/shell_ops.h"

class QWidget;

namespace mirvald {

// The settings of the package file-open dialog.
struct OpenDialogSettings {
  QString title;        // window title
  QString filter_name;  // what the filter list shows
  QString pattern;      // the filter's file pattern, e.g. "*.mvmd"
};

// The two buttons of a question.
struct Choice {
  QString accept;  // goes on: Confirm answers true
  QString refuse;  // does not; also the Escape key
  // A warning icon and the refusal as the default button; otherwise a
  // question icon with the acceptance as the default.
  bool warn = false;
};
// "Да" and "Нет": a plain question.
Choice YesNo();
// accept and "Отмена", with a warning.
Choice AcceptOrCancel(const QString& accept);

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A report of the program: the text and an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& caption,
                           const QString& text) = 0;
  // A failure: the text with an error icon and an OK button.
  virtual void ShowError(QWidget* parent, const QString& caption,
                         const QString& text) = 0;
  // One existing file chosen by the user (a native path), or nullopt when
  // the dialog was cancelled.
  virtual std::optional<QString> OpenFile(
      QWidget* parent, const OpenDialogSettings& settings) = 0;
  // A copy or move is about to replace the file (native path, for display).
  virtual ReplaceAnswer AskReplace(QWidget* parent, const QString& caption,
                                   const QString& file) = 0;
  // One existing folder chosen by the user (a native path), the dialog
  // opening in start_folder; nullopt when the dialog was cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* parent,
                                              const QString& title,
                                              const QString& start_folder) = 0;
  // A line of text typed by the user, starting as initial; nullopt when
  // cancelled.
  virtual std::optional<QString> AskText(QWidget* parent,
                                         const QString& caption,
                                         const QString& label,
                                         const QString& initial) = 0;
  // A file to write, chosen by the user (a native path; an existing one is
  // confirmed by the dialog), or nullopt when cancelled.
  virtual std::optional<QString> SaveFile(
      QWidget* parent, const OpenDialogSettings& settings) = 0;
  // Items of a check list marked by the user: their indexes in order, or
  // nullopt when the dialog was cancelled.
  virtual std::optional<std::vector<int>> ChooseItems(
      QWidget* parent, const QString& caption, const QString& text,
      const QStringList& items) = 0;
  // A question with two buttons: true when it is answered with the
  // accepting one.
  virtual bool Confirm(QWidget* parent, const QString& caption,
                       const QString& text, const Choice& choice) = 0;
};

// The real dialogs: message boxes and Qt's own (skinned) file dialog.
class QtDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& caption,
                   const QString& text) override;
  void ShowError(QWidget* parent, const QString& caption,
                 const QString& text) override;
  std::optional<QString> OpenFile(QWidget* parent,
                                  const OpenDialogSettings& settings) override;
  ReplaceAnswer AskReplace(QWidget* parent, const QString& caption,
                           const QString& file) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title,
                                      const QString& start_folder) override;
  std::optional<QString> AskText(QWidget* parent, const QString& caption,
                                 const QString& label,
                                 const QString& initial) override;
  std::optional<QString> SaveFile(QWidget* parent,
                                  const OpenDialogSettings& settings) override;
  std::optional<std::vector<int>> ChooseItems(
      QWidget* parent, const QString& caption, const QString& text,
      const QStringList& items) override;
  bool Confirm(QWidget* parent, const QString& caption, const QString& text,
               const Choice& choice) override;
};

}  // namespace mirvald
