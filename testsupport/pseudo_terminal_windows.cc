#include "testsupport/pseudo_terminal.h"

namespace mirvald::testing {

// A console for a child's standard error alone is not to be had on
// Windows; the tests that need one skip.
struct PseudoTerminal::System {
  std::string path;
};

bool PseudoTerminal::Available() { return false; }

PseudoTerminal::PseudoTerminal() : system_(std::make_unique<System>()) {}
PseudoTerminal::~PseudoTerminal() = default;
bool PseudoTerminal::ok() const { return false; }
const std::string& PseudoTerminal::path() const { return system_->path; }
void PseudoTerminal::CloseOwnEnd() {}
std::string PseudoTerminal::Output() { return {}; }

}  // namespace mirvald::testing
