/*
 * The constructor blocks the stop signals and Wait() takes them with sigwait, so no handler runs
 * and a signal that arrives before Wait() stays pending until then.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "tool/stop_signal.h"

namespace mirvald {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int StopSignals::Wait() {
  sigset_t set = StopSet();
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  return signal_number;
}

// Wait() then returns SIGTERM, as for a kill from outside.
void StopSignals::Interrupt() { kill(getpid(), SIGTERM); }

}  // namespace mirvald
