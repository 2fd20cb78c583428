#include "testsupport/child_process.h"

namespace mirvald::testing {

// The system part (child_process_<system>.cc) reads raw bytes; lines are cut
// here.
std::optional<std::string> ChildProcess::ReadLine() {
  for (;;) {
    size_t eol = pending_.find('\n');
    if (eol != std::string::npos) {
      std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      return line;
    }
    std::string chunk = ReadOutput();
    if (chunk.empty()) {
      if (pending_.empty()) return std::nullopt;
      std::string line = std::move(pending_);
      pending_.clear();
      return line;
    }
    pending_ += chunk;
  }
}

}  // namespace mirvald::testing
