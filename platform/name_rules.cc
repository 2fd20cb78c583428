/*
 * Matches names against Windows wildcards on folded code points, and cuts names at their last
 * separator; the cutting functions return views into the caller's text, which must outlive them.
 */
#include "platform/name_rules.h"

#include "platform/text.h"

namespace mirvald {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// On the code points of the folded Unicode forms.
bool GlobMatch(std::u32string_view pattern, std::u32string_view name) {
  size_t p = 0, n = 0;
  // star is the last '*' met and resume the end of the run it covers. A mismatch lengthens that
  // run by one character: "*ab" on "aab" fails at the second 'a', then matches from position 1.
  size_t star = std::u32string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const std::u32string p = DecodeUtf8(FoldedName(pattern));
  const std::u32string n = DecodeUtf8(FoldedName(name));
  if (GlobMatch(p, n)) return true;
  const std::u32string_view view(p);
  // "*.*" asks for a dot, so "readme" fails above and matches here against "*".
  return view.ends_with(U".*") && GlobMatch(view.substr(0, view.size() - 2), n);
}

SplitName SplitLast(std::string_view name) {
  size_t sep = name.find_last_of("\\/");
  if (sep == std::string_view::npos) return {std::string_view(), name};
  return {name.substr(0, sep + 1), name.substr(sep + 1)};
}

std::string_view LastElement(std::string_view name) {
  while (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
  size_t sep = name.find_last_of("\\/");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

}  // namespace mirvald
