// The Windows rules of names that scripts rely on: wildcards in the last
// element and the split of a name into its folder part and last element.
#pragma once

#include <string_view>

namespace mirvald {

// '*' or '?' in s.
bool HasWildcard(std::string_view s);

// '*' any run of characters, '?' one character (of the Unicode forms of
// both), letters without regard to case (FoldedName); a pattern ending in ".*" also matches names without that last
// extension, so "*.*" matches every name, as on Windows.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// A Windows-style name split after its last separator ('\' or '/'):
// "A\B\*.txt" -> "A\B\", "*.txt"; "x" -> "", "x".
struct SplitName {
  std::string_view folder;
  std::string_view last;
};
SplitName SplitLast(std::string_view name);

// The last element of a Windows-style name as written, trailing separators
// dropped: "A\B\" -> "B".
std::string_view LastElement(std::string_view name);

}  // namespace mirvald
