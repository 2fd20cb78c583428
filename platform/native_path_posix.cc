/*
 * Supplies the POSIX separator, root length and current folder that the shared path functions
 * build on.
 */
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/native_path.h"

namespace mirvald {

const char kNativeSeparator = '/';

bool IsNativeSeparator(char c) { return c == '/'; }

size_t NativeRootLength(std::string_view path) {
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::optional<std::string> CurrentFolder(int* error_number) {
  std::vector<char> buffer(4096);
  // ERANGE means the path did not fit, so the buffer doubles until it does.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      *error_number = errno;
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace mirvald
