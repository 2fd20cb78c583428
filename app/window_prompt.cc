/*
 * Answers a file operation's replace question through the dialogs and its progress calls through a
 * progress window, while a running outer window takes over the progress.
 */
#include "app/window_prompt.h"

#include <utility>

#include "platform/text.h"

namespace mirvald {

WindowShellPrompt::WindowShellPrompt(QWidget* window, Dialogs& dialogs,
                                     QString caption,
                                     std::chrono::milliseconds show_after)
    : window_(window),
      dialogs_(dialogs),
      caption_(caption),
      progress_(window, caption, show_after) {}

WindowShellPrompt::~WindowShellPrompt() { Finish(); }

ReplaceAnswer WindowShellPrompt::AskReplace(const std::string& target_native) {
  return dialogs_.AskReplace(
      window_, caption_, QString::fromStdString(DisplayUtf8(target_native)));
}

bool WindowShellPrompt::Progress(uint64_t done, uint64_t total) {
  if (outer_ != nullptr && outer_->running()) {
    outer_->KeepAlive();
    return true;
  }
  const bool go_on =
      progress_.Update(QString::fromUtf8("Копирование файлов..."), done, total);
  // Update's answer was taken first, so a cancel is still returned; a zero total never counts as
  // complete.
  if (total > 0 && done >= total) Finish();
  return go_on;
}

void WindowShellPrompt::Finish() { progress_.Finish(); }

}  // namespace mirvald
