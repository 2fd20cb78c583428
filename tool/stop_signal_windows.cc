// Stop requests on Windows: console control events (Ctrl+C, Ctrl+Break, the
// console closing, logoff, shutdown).
#include <windows.h>

#include <atomic>
#include <csignal>

#include "tool/stop_signal.h"

namespace mirvald {
namespace {

HANDLE stop_event = nullptr;
std::atomic<int> stop_number{0};

BOOL WINAPI OnControl(DWORD event) {
  stop_number = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  SetEvent(stop_event);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  if (stop_event == nullptr) {
    stop_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  // A program started in a new process group ignores Ctrl+C until it asks
  // for it again.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

int StopSignals::Wait() {
  WaitForSingleObject(stop_event, INFINITE);
  return stop_number;
}

void StopSignals::Interrupt() {
  stop_number = SIGTERM;
  SetEvent(stop_event);
}

}  // namespace mirvald
