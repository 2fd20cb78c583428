// The shell's questions and progress, answered in the window: the replace
// question through Dialogs, a progress window for a copy or move that runs
// longer than about a second.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/dialogs.h"
#include "platform/shell_ops.h"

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

  // The progress window while it is shown, else null.
  QProgressDialog* progress_window() const { return window_progress_; }

 private:
  static constexpr int kSteps = 1000;

  QWidget* window_;
  Dialogs& dialogs_;
  QString caption_;
  std::chrono::milliseconds show_after_;
  bool running_ = false;
  QElapsedTimer clock_;
  QPointer<QProgressDialog> window_progress_;
};

}  // namespace mirvald
