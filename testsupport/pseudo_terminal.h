// A pseudo-terminal for a child's standard error, in raw mode so that bytes
// pass unchanged: a test can see what a program shows on a terminal.
#pragma once

#include <memory>
#include <string>

namespace mirvald::testing {

class PseudoTerminal {
 public:
  // The system gives tests a pseudo-terminal (not on Windows).
  static bool Available();

  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const;
  // What a child opens as its standard error.
  const std::string& path() const;
  // Closes the test's own handle on the child's end once the child has its
  // own, so that Output() ends when the child's last handle closes.
  void CloseOwnEnd();
  // Waits until every handle on the child's end is closed; all bytes that
  // reached the terminal.
  std::string Output();

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace mirvald::testing
