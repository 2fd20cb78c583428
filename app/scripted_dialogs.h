// Dialogs for tests: answers given in advance, everything shown recorded.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "app/dialogs.h"

namespace mirvald::testing {

// Stands in for the program's dialogs in tests, so code that asks the user something runs on
// without a person. A call first appends a record to shown, then, if it asks a question, takes the
// front answer of the deque for that kind of question. Answers must therefore be queued before the
// code under test runs, in the order the questions will come. A question that finds its deque
// empty fails the test but still returns a cancel or refusal, so the calling code can carry on.
// Tests read the records back through Texts and its shorthands.
class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind {
    kMessage,
    kError,
    kOpenFile,
    kReplace,
    kChooseFolder,
    kAskText,
    kSaveFile,
    kChooseItems,
    kConfirm
  };
  // What caption and text hold depends on kind: a folder question stores its start folder as text,
  // and a text question stores its label as caption.
  struct Shown {
    Kind kind;
    QString caption;
    QString text;
  };

  void ShowMessage(QWidget*, const QString& caption,
                   const QString& text) override {
    shown.push_back({Kind::kMessage, caption, text});
  }
  void ShowError(QWidget*, const QString& caption,
                 const QString& text) override {
    shown.push_back({Kind::kError, caption, text});
  }
  std::optional<QString> OpenFile(QWidget*,
                                  const OpenDialogSettings& settings) override {
    shown.push_back({Kind::kOpenFile, settings.title,
                     settings.filter_name + "|" + settings.pattern});
    // An empty deque means the test expected no dialog; a nullopt at the front is a scripted
    // cancel and raises no failure.
    if (open_answers.empty()) {
      ADD_FAILURE() << "file dialog shown with no answer scripted";
      return std::nullopt;
    }
    const bool chosen = open_answers.front().has_value();
    const QString file = open_answers.front().value_or(QString());
    open_answers.pop_front();
    if (!chosen) return std::nullopt;
    return file;
  }
  ReplaceAnswer AskReplace(QWidget*, const QString& caption,
                           const QString& file) override {
    shown.push_back({Kind::kReplace, caption, file});
    // The record is already in shown here, so even an unanswered question can be found there.
    if (replace_answers.empty()) {
      ADD_FAILURE() << "replace question with no answer scripted: "
                    << file.toStdString();
      return ReplaceAnswer::kCancel;
    }
    // Copied before pop_front, which destroys the element that front refers to.
    ReplaceAnswer answer = replace_answers.front();
    replace_answers.pop_front();
    return answer;
  }

  // Records the title and the start folder.
  std::optional<QString> ChooseFolder(QWidget*, const QString& title,
                                      const QString& start_folder) override {
    shown.push_back({Kind::kChooseFolder, title, start_folder});
    if (folder_answers.empty()) {
      ADD_FAILURE() << "folder dialog shown with no answer scripted";
      return std::nullopt;
    }
    // Copied apart: GCC takes an optional QString copied whole for one that
    // may be used uninitialised.
    const bool chosen = folder_answers.front().has_value();
    const QString folder = folder_answers.front().value_or(QString());
    folder_answers.pop_front();
    if (!chosen) return std::nullopt;
    return folder;
  }

  // Records the label and the initial text.
  std::optional<QString> AskText(QWidget*, const QString&, const QString& label,
                                 const QString& initial) override {
    shown.push_back({Kind::kAskText, label, initial});
    return Next(text_answers, "text question");
  }
  std::optional<QString> SaveFile(QWidget*,
                                  const OpenDialogSettings& settings) override {
    shown.push_back({Kind::kSaveFile, settings.title,
                     settings.filter_name + "|" + settings.pattern});
    return Next(save_answers, "save dialog");
  }
  // Records the text and the items, one a line after it.
  std::optional<std::vector<int>> ChooseItems(
      QWidget*, const QString& caption, const QString& text,
      const QStringList& items) override {
    // Items "a" and "b" under the text "Pick" are recorded as "Pick\na\nb".
    shown.push_back(
        {Kind::kChooseItems, caption, text + "\n" + items.join("\n")});
    if (item_answers.empty()) {
      ADD_FAILURE() << "check list shown with no answer scripted";
      return std::nullopt;
    }
    std::optional<std::vector<int>> answer = item_answers.front();
    item_answers.pop_front();
    return answer;
  }
  // Records the text and the accepting button's.
  bool Confirm(QWidget*, const QString& caption, const QString& text,
               const Choice& choice) override {
    shown.push_back({Kind::kConfirm, caption, text + "|" + choice.accept});
    if (confirm_answers.empty()) {
      ADD_FAILURE() << "question shown with no answer scripted";
      // ADD_FAILURE does not leave the function, so a value is still needed; false counts as
      // declining.
      return false;
    }
    const bool answer = confirm_answers.front();
    confirm_answers.pop_front();
    return answer;
  }

  // The texts of the boxes of one kind, in order.
  std::vector<std::string> Texts(Kind kind) const {
    std::vector<std::string> texts;
    for (const Shown& s : shown) {
      if (s.kind == kind) texts.push_back(s.text.toStdString());
    }
    return texts;
  }
  std::vector<std::string> Messages() const { return Texts(Kind::kMessage); }
  // The first line of each text: the report itself, without its reason.
  static std::vector<std::string> FirstLines(std::vector<std::string> texts) {
    // Without a line break find gives npos and substr keeps the whole text; "Failed\nno space"
    // becomes "Failed".
    for (std::string& text : texts) text = text.substr(0, text.find('\n'));
    return texts;
  }
  std::vector<std::string> Errors() const { return Texts(Kind::kError); }

  // Public so that a test can clear it between steps and check only what comes later; clearing it
  // leaves the queued answers alone.
  std::vector<Shown> shown;
  std::deque<std::optional<QString>> open_answers;
  // Needs no optional, since ReplaceAnswer has its own kCancel value.
  std::deque<ReplaceAnswer> replace_answers;
  std::deque<std::optional<QString>> folder_answers;  // nullopt: cancelled
  std::deque<std::optional<QString>> text_answers;    // nullopt: cancelled
  std::deque<std::optional<QString>> save_answers;    // nullopt: cancelled
  // An empty vector is returned as an answer and stays distinct from nullopt.
  std::deque<std::optional<std::vector<int>>>
      item_answers;  // nullopt: cancelled
  std::deque<bool> confirm_answers;

 private:
  // Takes the deque by reference because pop_front must use up the caller's own queue; what names
  // the dialog in the failure text.
  static std::optional<QString> Next(std::deque<std::optional<QString>>& from,
                                     const char* what) {
    if (from.empty()) {
      ADD_FAILURE() << what << " with no answer scripted";
      return std::nullopt;
    }
    const bool given = from.front().has_value();
    const QString answer = from.front().value_or(QString());
    from.pop_front();
    if (!given) return std::nullopt;
    return answer;
  }
};

}  // namespace mirvald::testing
