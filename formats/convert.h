// The text conversions of patch scripts and profile files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvald {

// Integer syntax: optional leading spaces (space only), optional '+' or '-',
// then decimal digits or a hexadecimal prefix ('$', 'x', 'X', '0x', '0X')
// with at least one hex digit; nothing after the digits. Decimal values must
// lie in the 32-bit signed range; hexadecimal ones must fit in 32 bits and
// give that bit pattern ($FFFFFFFF is -1).
std::optional<int32_t> TryStrToInt(std::string_view s);

// As TryStrToInt; throws Error("'%s' is not a valid integer value").
int32_t StrToInt(std::string_view s);

// Text that reads as a number is true when it is not zero; otherwise "True"
// or "False" in any letter case. Throws
// Error("'%s' is not a valid boolean value").
bool StrToBool(std::string_view s);

std::string IntToStr(int32_t value);

}  // namespace mirvald
