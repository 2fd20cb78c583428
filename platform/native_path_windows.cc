/*
 * Supplies the Windows separators, root lengths and current folder that the shared path functions
 * build on.
 */
#include <vector>

#include "platform/native_path.h"
#include "platform/windows_util.h"

namespace mirvald {

const char kNativeSeparator = '\\';

bool IsNativeSeparator(char c) { return c == '\\' || c == '/'; }

size_t NativeRootLength(std::string_view path) {
  auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') {
    // "C:\Games" has a root of 3, the drive-relative "C:Games" one of 2.
    return path.size() >= 3 && IsNativeSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsNativeSeparator(path[0]) &&
      IsNativeSeparator(path[1])) {
    // \\server\share\ (or \\?\C:\ and the like): up to the separator after
    // the second element.
    size_t at = 2;
    // For "\\srv\share\x" this stops at 12, just before "x".
    for (int element = 0; element < 2; ++element) {
      while (at < path.size() && !IsNativeSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  return !path.empty() && IsNativeSeparator(path[0]) ? 1 : 0;
}

std::optional<std::string> CurrentFolder(int* error_number) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n =
        GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) {
      *error_number = LastErrno();
      return std::nullopt;
    }
    // On success n leaves out the terminator and is below the buffer size; otherwise it is the
    // size needed.
    if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

}  // namespace mirvald
