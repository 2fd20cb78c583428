// Limits far above any real patch script, so that no package makes a
// launch, run or check hold more than a few tens of megabytes for its
// script (a mod of 20,000 files with a line per file is 2 MiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvald {

inline constexpr size_t kMaxScriptBytes = size_t{16} << 20;
inline constexpr size_t kMaxScriptLines = 1000000;

// The bytes of the patch script at native_path, read no further than the
// limits. Raises "Cannot open file "%s". %s" (the native path) as the line
// list does, and Error("Patch script "%s" is larger than 16 MiB: refused")
// or Error("Patch script "%s" has more than 1000000 lines: refused") with
// display_name.
std::string ReadScript(const std::string& native_path,
                       std::string_view display_name);

// The lines of a script's bytes (as SplitLines counts them).
size_t CountLines(std::string_view bytes);

}  // namespace mirvald
