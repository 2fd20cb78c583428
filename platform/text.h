// Byte-string helpers: the case folding that the profile functions and the
// file system of a Russian Windows use, and conversions for display.
#pragma once

#include <cstdint>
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

// Whether s holds a control character: a byte below 0x20, or 0x7F.
bool HasControlCharacter(std::string_view s);

// Windows-1251 bytes as UTF-8.
std::string Cp1251ToUtf8(std::string_view s);

// Bytes for display: valid UTF-8 as is, anything else read as Windows-1251.
std::string DisplayUtf8(std::string_view s);

// The Unicode form of a name, as UTF-8: valid UTF-8 as is, anything else
// read as Windows-1251. A file on disk is named by this form.
std::string UnicodeName(std::string_view bytes);

// Code page 866 bytes (what archivers on a Russian DOS or Windows write
// into zip member names) as UTF-8.
std::string Cp866ToUtf8(std::string_view s);

// The case-folded form of a name's Unicode form: letters of the Latin,
// Greek and Cyrillic alphabets in lower case, everything else as it is.
// Names that Windows takes for one under any letter case fold alike.
std::string FoldedName(std::string_view bytes);

// The code points of valid UTF-8 (other bytes give U+FFFD each).
std::u32string DecodeUtf8(std::string_view s);

// UTF-8 and UTF-16 (the text of the Windows wide-character functions).
// Bytes that are not valid UTF-8 are read as Windows-1251 first; unpaired
// surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// The number of single-byte insertions, deletions and replacements that
// turn a into b.
size_t EditDistance(std::string_view a, std::string_view b);

// Blanks are the space and the tab.
std::string_view TrimBlanks(std::string_view s);

// A size for people: "512 " + byte_unit below 1 KiB, else KiB, MiB, GiB...
// with one decimal ("1.5 KiB", "3.2 MiB").
std::string SizeText(uint64_t bytes, std::string_view byte_unit);

}  // namespace mirvald
