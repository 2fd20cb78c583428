#include "platform/game_folder.h"

#include <utility>
#include <vector>

#include "platform/dir_lookup.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

GameFolder::GameFolder(std::string root) : root_(std::move(root)) {
  while (root_.size() > NativeRootLength(root_) &&
         IsNativeSeparator(root_.back())) {
    root_.pop_back();
  }
}

bool GameFolder::LeavesFolder(std::string_view name) {
  // Drive-letter, rooted and network names are not relative to the game
  // folder at all; they name nothing for reasons of their own.
  if (name.empty() || IsSeparator(name[0])) return false;
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) {
    return false;
  }
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view element = name.substr(start, end - start);
    if (element == "..") {
      if (depth == 0) return true;
      --depth;
    } else if (!element.empty() && element != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

std::string GameFolder::DisplayPath(std::string_view name) const {
  std::optional<std::string> native = Resolve(name);
  return native ? *native : std::string(name);
}

std::optional<std::string> GameFolder::Resolve(std::string_view name) const {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (IsSeparator(name[0])) return std::nullopt;  // rooted or network
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) {
    return std::nullopt;  // drive letter
  }

  // Elements, with '.' dropped and '..' taken back lexically as Windows
  // does; a '..' above the game folder leaves it, and names nothing.
  std::vector<std::string_view> elements;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view element = name.substr(start, end - start);
    if (element == "..") {
      if (elements.empty()) return std::nullopt;
      elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.push_back(element);
    }
    start = end + 1;
  }

  // Where the whole name, or all of it but the last element, is there as
  // written, no element needs a lookup of its own.
  // Files are named by the Unicode form of the name.
  std::vector<std::string> unicode;
  unicode.reserve(elements.size());
  std::string parent;
  std::string whole = root_;
  for (std::string_view written : elements) {
    unicode.push_back(UnicodeName(written));
    parent = whole;
    whole = JoinNative(whole, unicode.back());
  }
  if (unicode.empty() || SpelledAsOnDisk(whole)) return whole;
  if (unicode.size() >= 2 && SpelledAsOnDisk(parent)) {
    return JoinNative(
        parent,
        FindEntryNoCase(parent, unicode.back()).value_or(unicode.back()));
  }

  std::string path = root_;
  bool existing = true;
  for (const std::string& element : unicode) {
    if (existing) {
      if (std::optional<std::string> found = FindEntryNoCase(path, element)) {
        path = JoinNative(path, *found);
        continue;
      }
      existing = false;
    }
    path = JoinNative(path, element);
  }
  return path;
}

}  // namespace mirvald
