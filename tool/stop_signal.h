// Waiting for the user to stop a long-running command (Ctrl+C, kill).
#pragma once

namespace mirvald {

// Blocks SIGINT and SIGTERM for the calling thread and every thread started
// after it, so that Wait() receives them instead of the default action.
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
