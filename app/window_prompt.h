// The shell's questions and progress, answered in the window: the replace
// question through Dialogs, the progress window for a copy or move that runs
// longer than about a second.
#pragma once

#include <QProgressDialog>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/dialogs.h"
#include "app/progress_window.h"
#include "formats/shell_ops.h"

class QWidget;

namespace mirvald {

class WindowShellPrompt : public ShellPrompt {
 public:
  // window: the owner of the dialogs (may be null); caption: the caption of
  // the replace question.
  WindowShellPrompt(
      QWidget* window, Dialogs& dialogs, QString caption,
      std::chrono::milliseconds show_after = std::chrono::milliseconds(1000));
  ~WindowShellPrompt() override;
  WindowShellPrompt(const WindowShellPrompt&) = delete;
  WindowShellPrompt& operator=(const WindowShellPrompt&) = delete;

  ReplaceAnswer AskReplace(const std::string& target_native) override;
  bool Progress(uint64_t done, uint64_t total) override;

  // Ends the running operation: hides the progress window, and the next
  // Progress call starts timing anew.
  void Finish();

  // While outer runs an operation of its own (a launch), a copy's progress
  // only keeps that window alive: its cancel button stops the outer
  // operation, not the copy. Null: none.
  void set_outer(ProgressWindow* outer) { outer_ = outer; }

  // The progress window while it is shown, else null.
  QProgressDialog* progress_window() const { return progress_.window(); }

 private:
  QWidget* window_;
  Dialogs& dialogs_;
  QString caption_;
  ProgressWindow progress_;
  ProgressWindow* outer_ = nullptr;
};

}  // namespace mirvald
