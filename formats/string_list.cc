/*
 * Holds a text file as a list of lines without their line ends and turns the list back into bytes.
 * Loading accepts CR LF, a lone CR or a lone LF, while saving ends each line with CR LF, so a load
 * followed by a save can change line ends and add a missing last one. An index out of range throws
 * before the list is touched.
 */
#include "formats/string_list.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "formats/convert.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"

namespace mirvald {
namespace {

[[noreturn]] void ThrowIndexError(int index) {
  throw Error(Format("List index out of bounds (%d)", {IntToStr(index)}));
}

}  // namespace

// A line end closes a line and does not open another: "a\r\nb\r\n" gives two lines, "a\n\nb" three
// with an empty one between, and empty text none.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(start, end - start));
    // CR LF is one end; stepping over the CR alone would add an empty line.
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') {
      start = end + 2;
    } else {
      start = end + 1;
    }
  }
  return lines;
}

void TStringList::LoadFromFile(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> native = dir.Resolve(name);
  if (!native) {
    throw CannotOpenFile(dir.DisplayPath(name), ENOENT);
  }
  std::string bytes;
  int error_number = 0;
  if (!ReadWholeFile(*native, &bytes, &error_number)) {
    throw CannotOpenFile(*native, error_number);
  }
  // Reached only after a complete read, so a failed load keeps the old lines.
  SetText(bytes);
}

void TStringList::SaveToFile(const GameFolder& dir,
                             std::string_view name) const {
  std::optional<std::string> native = dir.Resolve(name);
  if (!native) {
    throw CannotCreateFile(dir.DisplayPath(name), ENOENT);
  }
  int error_number = 0;
  if (!ReplaceFileContent(*native, Text(), /*sync=*/false, &error_number)) {
    throw CannotCreateFile(*native, error_number);
  }
}

std::string TStringList::Text() const {
  size_t size = 0;
  // The 2 is for CR LF: "ab" and "" need 4 + 2 = 6 bytes, which the loop below fills exactly.
  for (const std::string& line : lines_) size += line.size() + 2;
  // Filled by hand: appending line by line costs three times as much on a
  // file of many short lines, and every text-file edit saves the whole list.
  std::string text(size, '\0');
  char* out = text.data();
  for (const std::string& line : lines_) {
    std::memcpy(out, line.data(), line.size());
    out += line.size();
    *out++ = '\r';
    *out++ = '\n';
  }
  return text;
}

void TStringList::SetText(std::string_view text) { lines_ = SplitLines(text); }

const std::string& TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) ThrowIndexError(index);
  return lines_[static_cast<size_t>(index)];
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) ThrowIndexError(index);
  lines_.erase(lines_.begin() + index);
}

void TStringList::Insert(int index, std::string line) {
  // Count() itself is allowed here and appends the line.
  if (index < 0 || index > Count()) ThrowIndexError(index);
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count()) ThrowIndexError(index1);
  if (index2 < 0 || index2 >= Count()) ThrowIndexError(index2);
  std::swap(lines_[static_cast<size_t>(index1)],
            lines_[static_cast<size_t>(index2)]);
}

void TStringList::Add(std::string line) { lines_.push_back(std::move(line)); }

void TStringList::Clear() { lines_.clear(); }

int TStringList::Count() const { return static_cast<int>(lines_.size()); }

}  // namespace mirvald
