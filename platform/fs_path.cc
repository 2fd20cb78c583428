#include "platform/fs_path.h"

namespace mirvald {

// On POSIX a UTF-8 path keeps its bytes as they are.
std::filesystem::path FsPath(const std::string& native) {
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

std::string NativeOfFsPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace mirvald
