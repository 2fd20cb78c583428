// The line format shared by the launch's records in the game folder
// (mirvald.journal, mirvald.changes): fields separated by one blank, bytes
// that would end a field or a line escaped, a last line that seals the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

// Bytes up to 0x20, 0x7F and '%' as %XX; the empty text as "%" alone.
std::string EscapeField(std::string_view s);
// The same, added to the end of *out.
void AppendEscaped(std::string* out, std::string_view s);
// False for a field that EscapeField cannot have made.
bool UnescapeField(std::string_view s, std::string* out);

// The fields of a line, split at every blank.
std::vector<std::string_view> SplitFields(std::string_view line);
// The same into fields[0] to fields[max - 1]: their number, or max + 1 when
// the line has more than max.
size_t SplitFields(std::string_view line, std::string_view* fields, size_t max);

// Decimal; the whole field.
bool NumberField(std::string_view s, uint64_t* value);
bool NumberField(std::string_view s, int64_t* value);
// Sixteen hexadecimal digits.
bool HexField(std::string_view s, uint64_t* value);

// text + the seal line "end HASH" over it.
std::string Sealed(std::string text);
// The text before the seal, or nullopt when the last line is no seal of
// what comes before (a torn or edited file).
std::optional<std::string_view> Unsealed(std::string_view text);
// The text before the last line and in *hash the hash that line holds,
// unchecked; nullopt when the last line is no seal line.
std::optional<std::string_view> BeforeSeal(std::string_view text,
                                           uint64_t* hash);

}  // namespace mirvald
