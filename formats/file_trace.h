// What the file and shell operations did, told as it happens, for a caller
// that keeps account of where each file came from.
#pragma once

#include <string>

namespace mirvald {

// Native paths throughout. Calls come on the thread of the operation, in
// the order of the changes.
class FileTrace {
 public:
  virtual ~FileTrace() = default;
  // An entry now stands at to, made from the one at from: copied, or moved
  // (from is gone). folder: a folder with its whole tree, in one step.
  virtual void Placed(const std::string& from, const std::string& to,
                      bool moved, bool folder) = 0;
  // The entry at path (a file, or a folder with its tree) was removed.
  virtual void Removed(const std::string& path) = 0;
};

}  // namespace mirvald
