// What the program reads of a package's info.txt: its six head lines and a
// description of a sane length, so that no info.txt of any size takes more
// memory than that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

// A description (lines 7 on, each counted with CR LF) beyond this is cut;
// so is a head line beyond it.
inline constexpr size_t kMaxDescription = size_t{64} << 10;
// At most this much of info.txt is read: six head lines and a description
// at their longest.
inline constexpr size_t kInfoReadLimit = 7 * (kMaxDescription + 2);

struct InfoLines {
  std::vector<std::string> lines;  // the head lines, then the description's
  bool cut = false;                // something was left out
};

// The lines of the first bytes of an info.txt (more: the file holds more
// than these), split at CR LF, LF or CR: the head lines and as much of the
// description as kMaxDescription holds; a line that does not fit whole is
// cut at a character boundary.
InfoLines SplitInfo(std::string_view bytes, bool more);

}  // namespace mirvald
