// Waiting for the user to stop a long-running command (Ctrl+C, kill).
#pragma once

namespace mirvald {

// Catches the stop requests, so that Wait() receives them instead of their
// default action: on POSIX SIGINT and SIGTERM, blocked for the calling thread
// and every thread started after it; on Windows the console control events.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Returns the number of the stop signal once one arrives.
  int Wait();

  // Makes Wait() return, from any thread.
  void Interrupt();
};

}  // namespace mirvald
