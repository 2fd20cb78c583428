/*
 * Opens a pseudo-terminal pair and lets a thread gather what is written to the slave end. The
 * thread ends when the last slave handle closes, so the one held here must go before any join; the
 * output is read only after that join.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "testsupport/pseudo_terminal.h"

namespace mirvald::testing {

struct PseudoTerminal::System {
  int master = -1;
  int slave = -1;
  std::string path;
  std::string output;
  std::thread reader;
  bool opened = false;
};

bool PseudoTerminal::Available() { return true; }

PseudoTerminal::PseudoTerminal() : system_(std::make_unique<System>()) {
  System& s = *system_;
  s.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.master < 0) return;
  if (grantpt(s.master) != 0 || unlockpt(s.master) != 0) return;
  const char* name = ptsname(s.master);
  if (name == nullptr) return;
  s.path = name;
  // While this handle is open, read() on the master does not fail with EIO before a child has
  // opened the path.
  s.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (s.slave < 0 || tcgetattr(s.slave, &raw) != 0) return;
  cfmakeraw(&raw);
  tcsetattr(s.slave, TCSANOW, &raw);
  // Read as the child writes, so that it never blocks on a full terminal.
  s.opened = true;
  // The reference stays valid: System lives on the heap, and the destructor joins before freeing
  // it.
  s.reader = std::thread([&s] {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(s.master, buffer, sizeof buffer);
      if (n > 0) {
        s.output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;  // EIO: no handle on the child's end is left
      }
    }
  });
}

PseudoTerminal::~PseudoTerminal() {
  CloseOwnEnd();
  if (system_->reader.joinable()) system_->reader.join();
  if (system_->master >= 0) close(system_->master);
}

bool PseudoTerminal::ok() const { return system_->opened; }

const std::string& PseudoTerminal::path() const { return system_->path; }

void PseudoTerminal::CloseOwnEnd() {
  if (system_->slave >= 0) close(system_->slave);
  // With -1 a repeated call does nothing: Output() and the destructor both come here.
  system_->slave = -1;
}

std::string PseudoTerminal::Output() {
  CloseOwnEnd();
  if (system_->reader.joinable()) system_->reader.join();
  return system_->output;
}

}  // namespace mirvald::testing
