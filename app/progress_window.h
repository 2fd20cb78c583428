// The program's progress window: a small window, modal over the main
// window and drawn in the skin, with a text, a bar and a cancel button. It
// appears once an operation has run for a while; the copies of the shell,
// the downloads and the launch all use it.
//
// While an operation runs on the interface thread, Update lets the windows
// repaint and their timers run. Until the progress window shows, user input
// waits; once it shows, input reaches the progress window only (the cancel
// button), since it is modal.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <chrono>
#include <cstdint>

class QWidget;

namespace mirvald {

class ProgressWindow {
 public:
  // owner: the window it is modal over (may be null); caption: its title.
  ProgressWindow(QWidget* owner, QString caption,
                 std::chrono::milliseconds show_after);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Starts an operation: the clock of show_after starts, cancel is cleared.
  void Begin();
  // Sets the text and the bar (done of total; total 0: no measure), shows
  // the window once the operation has run show_after, lets the windows
  // repaint. Returns false once cancel has been pressed (or Cancel called)
  // during this operation. Begins an operation when none runs.
  bool Update(const QString& text, uint64_t done, uint64_t total);
  // Lets the windows repaint without changing the text or the bar.
  void KeepAlive();
  // Cancels the running operation as the cancel button does.
  void Cancel();
  // Ends the operation and hides the window.
  void Finish();

  // How long an operation runs before the window shows.
  void set_show_after(std::chrono::milliseconds show_after) {
    show_after_ = show_after;
  }

  bool running() const { return running_; }
  bool cancelled() const;
  // The window while it is shown, else null.
  QProgressDialog* window() const { return window_; }

 private:
  static constexpr int kSteps = 1000;
  void Show();
  void ProcessEvents(bool force);

  QWidget* owner_;
  QString caption_;
  std::chrono::milliseconds show_after_;
  bool running_ = false;
  bool cancelled_ = false;
  QElapsedTimer clock_;
  QElapsedTimer since_events_;
  QString text_;
  int value_ = 0;
  int maximum_ = kSteps;
  QPointer<QProgressDialog> window_;
};

}  // namespace mirvald
