#include "formats/info_text.h"

namespace mirvald {
namespace {

constexpr size_t kHeadLines = 6;

// The longest prefix of line within size bytes that does not end inside
// a UTF-8 sequence (other text is single-byte).
std::string_view CutLine(std::string_view line, size_t size) {
  if (line.size() <= size) return line;
  size_t end = size;
  while (end > 0 && end > size - 3 &&
         (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
    --end;
  }
  return line.substr(0, end);
}

}  // namespace

InfoLines SplitInfo(std::string_view bytes, bool more) {
  InfoLines out;
  size_t description = 0;  // bytes of the description kept, with CR LF
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    const bool last = end == std::string_view::npos;
    if (last) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    // The last line of a file read only in part is only part of a line.
    if (last && more) out.cut = true;
    if (out.lines.size() < kHeadLines) {
      if (line.size() > kMaxDescription) out.cut = true;
      out.lines.emplace_back(CutLine(line, kMaxDescription));
    } else {
      if (description + line.size() + 2 > kMaxDescription) {
        out.cut = true;
        const size_t room = kMaxDescription - description;
        if (room > 2) out.lines.emplace_back(CutLine(line, room - 2));
        return out;
      }
      description += line.size() + 2;
      out.lines.emplace_back(line);
    }
    if (last) break;
    pos = end + (bytes[end] == '\r' && end + 1 < bytes.size() &&
                         bytes[end + 1] == '\n'
                     ? 2
                     : 1);
  }
  if (more) out.cut = true;
  return out;
}

}  // namespace mirvald
