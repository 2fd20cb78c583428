#include "app/window_prompt.h"

#include <QCoreApplication>
#include <utility>

#include "platform/text.h"

namespace mirvald {

WindowShellPrompt::WindowShellPrompt(QWidget* window, Dialogs& dialogs,
                                     QString caption,
                                     std::chrono::milliseconds show_after)
    : window_(window),
      dialogs_(dialogs),
      caption_(std::move(caption)),
      show_after_(show_after) {}

WindowShellPrompt::~WindowShellPrompt() { Finish(); }

ReplaceAnswer WindowShellPrompt::AskReplace(const std::string& target_native) {
  return dialogs_.AskReplace(
      window_, caption_, QString::fromStdString(DisplayUtf8(target_native)));
}

bool WindowShellPrompt::Progress(uint64_t done, uint64_t total) {
  if (!running_) {
    running_ = true;
    clock_.start();
  }
  if (window_progress_ == nullptr &&
      clock_.elapsed() >= static_cast<qint64>(show_after_.count())) {
    auto* progress =
        new QProgressDialog(QString::fromUtf8("Копирование файлов..."),
                            QString::fromUtf8("Отмена"), 0, kSteps, window_);
    progress->setObjectName("progressWindow");
    progress->setWindowTitle(caption_);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
    window_progress_ = progress;
  }
  if (window_progress_ != nullptr) {
    const int step =
        total == 0 ? 0
                   : static_cast<int>(static_cast<double>(done) /
                                      static_cast<double>(total) * kSteps);
    window_progress_->setValue(step);
    // Lets the window repaint and the cancel button answer.
    QCoreApplication::processEvents();
    if (window_progress_ != nullptr && window_progress_->wasCanceled()) {
      return false;
    }
  }
  if (total > 0 && done >= total) Finish();
  return true;
}

void WindowShellPrompt::Finish() {
  running_ = false;
  if (window_progress_ != nullptr) {
    QProgressDialog* progress = window_progress_;
    window_progress_ = nullptr;
    progress->hide();
    progress->deleteLater();
  }
}

}  // namespace mirvald
