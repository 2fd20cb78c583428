// Byte-string helpers: the case folding that the profile functions and the
// file system of a Russian Windows use, and conversions for display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvald {

// Lower-case form of one byte: ASCII letters and the letters of
// Windows-1251 (Russian, Ukrainian, Belarusian, Serbian, Macedonian).
char FoldCase(char c);

// Equality without regard to letter case, in the sense of FoldCase.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The folded form of a whole string.
std::string FoldedCopy(std::string_view s);

bool IsValidUtf8(std::string_view s);

// Windows-1251 bytes as UTF-8.
std::string Cp1251ToUtf8(std::string_view s);

// UTF-8 text as Windows-1251 bytes; nullopt when it is no valid UTF-8 or
// holds a character that Windows-1251 has no byte for.
std::optional<std::string> Utf8ToCp1251(std::string_view s);

// Bytes for display: valid UTF-8 as is, anything else read as Windows-1251.
std::string DisplayUtf8(std::string_view s);

// Blanks are the space and the tab.
std::string_view TrimBlanks(std::string_view s);

}  // namespace mirvald
