/*
 * Keeps the interface responsive during an operation that holds its thread, by running pending Qt
 * events from inside the operation's own calls. Begin starts both clocks; Update stores the text
 * and bar state, creates the dialog once show_after_ has passed and runs events. KeepAlive does
 * the same with the stored state. Callers learn of a cancel from Update's result or cancelled(),
 * and Finish takes the dialog away.
 */
#include "app/progress_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <utility>

namespace mirvald {
namespace {

// How often the windows get to repaint while an operation runs.
constexpr qint64 kEventsEveryMs = 15;

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner, QString caption,
                               std::chrono::milliseconds show_after)
    : owner_(owner), caption_(std::move(caption)), show_after_(show_after) {}

ProgressWindow::~ProgressWindow() { Finish(); }

void ProgressWindow::Begin() {
  Finish();
  running_ = true;
  cancelled_ = false;
  clock_.start();
  since_events_.start();
}

bool ProgressWindow::Update(const QString& text, uint64_t done,
                            uint64_t total) {
  if (!running_) Begin();
  text_ = text;
  maximum_ = total == 0 ? 0 : kSteps;
  // Dividing first, in double, keeps large counts from overflowing, and done is capped at total: 5
  // of 20 gives 250 of kSteps, 30 of 20 gives 1000.
  value_ =
      total == 0
          ? 0
          : static_cast<int>(static_cast<double>(done < total ? done : total) /
                             static_cast<double>(total) * kSteps);
  if (window_ == nullptr &&
      clock_.elapsed() >= static_cast<qint64>(show_after_.count())) {
    Show();
    // Forced, as events may have run under 15 ms ago and the new dialog would then stay unpainted
    // until a later call.
    ProcessEvents(true);
  } else if (window_ != nullptr) {
    if (window_->labelText() != text_) window_->setLabelText(text_);
    if (window_->maximum() != maximum_) window_->setRange(0, maximum_);
    if (window_->value() != value_) window_->setValue(value_);
    ProcessEvents(false);
  } else {
    ProcessEvents(false);
  }
  return !cancelled();
}

void ProgressWindow::KeepAlive() {
  if (!running_) return;
  if (window_ == nullptr &&
      clock_.elapsed() >= static_cast<qint64>(show_after_.count())) {
    Show();
  }
  ProcessEvents(false);
}

void ProgressWindow::Cancel() {
  if (running_) cancelled_ = true;
}

bool ProgressWindow::cancelled() const {
  // A click on the button is remembered by the dialog alone, so Finish drops it; the flag set by
  // Cancel lasts until Begin.
  return cancelled_ || (window_ != nullptr && window_->wasCanceled());
}

void ProgressWindow::Finish() {
  running_ = false;
  if (window_ != nullptr) {
    QProgressDialog* window = window_;
    window_ = nullptr;
    window->hide();
    window->deleteLater();
  }
}

void ProgressWindow::Show() {
  auto* window = new QProgressDialog(text_, QString::fromUtf8("Отмена"), 0,
                                     maximum_, owner_);
  window->setObjectName("progressWindow");
  window->setWindowTitle(caption_);
  window->setWindowModality(Qt::WindowModal);
  window->setMinimumDuration(0);
  // Without this a full bar would hide the dialog while the operation may still be running.
  window->setAutoClose(false);
  window->setAutoReset(false);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setMinimumWidth(360);
  window->setValue(value_);
  window->show();
  window_ = window;
}

void ProgressWindow::ProcessEvents(bool force) {
  if (!force && since_events_.elapsed() < kEventsEveryMs) return;
  since_events_.restart();
  // Input waits until the modal window is there to take it.
  QCoreApplication::processEvents(window_ != nullptr
                                      ? QEventLoop::AllEvents
                                      : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace mirvald
