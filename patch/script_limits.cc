/*
 * Loads a patch script while holding its size and line count to fixed limits. ReadScript stops
 * reading at kMaxScriptBytes, refuses the script if more follows, and only then calls CountLines,
 * so the count runs over a bounded buffer.
 */
#include "patch/script_limits.h"

#include "platform/error.h"
#include "platform/file_io.h"

namespace mirvald {

size_t CountLines(std::string_view bytes) {
  // Each line ends at CR LF, LF or CR; a break at the very end adds none.
  size_t breaks = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A CR before LF is passed over and the LF counts, so "a\r\nb" has one break and, with its
    // open end, two lines.
    if (bytes[i] == '\n' ||
        (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      ++breaks;
    }
  }
  const bool open_end =
      !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
  return breaks + (open_end ? 1 : 0);
}

std::string ReadScript(const std::string& native_path,
                       std::string_view display_name) {
  std::string bytes;
  bool more = false;
  int error_number = 0;
  if (!ReadFileHead(native_path, kMaxScriptBytes, &bytes, &more,
                    &error_number)) {
    throw CannotOpenFile(native_path, error_number);
  }
  if (more) {
    throw Error(Format("Patch script \"%s\" is larger than 16 MiB: refused",
                       {std::string(display_name)}));
  }
  if (CountLines(bytes) > kMaxScriptLines) {
    throw Error(
        Format("Patch script \"%s\" has more than 1000000 lines: refused",
               {std::string(display_name)}));
  }
  return bytes;
}

}  // namespace mirvald
