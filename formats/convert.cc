/*
 * Reads integers and truth values out of text and writes integers back as text. TryStrToInt parses
 * and reports failure as nullopt; StrToInt turns that into an Error quoting the whole text.
 * StrToBool tries TryStrToInt first, then the wider decimal syntax, then the two words, and throws
 * when none fits. The functions share no state.
 */
#include "formats/convert.h"

#include <string>

#include "platform/error.h"

namespace mirvald {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number in the float sense: optional spaces and sign, digits with
// an optional fraction (at least one digit in all), an optional exponent.
// Sets *non_zero when any digit of the mantissa is not zero.
bool ParseDecimalNumber(std::string_view s, bool* non_zero) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  *non_zero = false;
  for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
    if (s[i] != '0') *non_zero = true;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
      if (s[i] != '0') *non_zero = true;
    }
  }
  // Digits on both sides of the point are counted together, so ".5" and "5." pass while "." and
  // "+" fail here.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent_digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) ++exponent_digits;
    // "1e" and "1e+" fail. The exponent's value is not kept, as it has no say in whether the
    // number is zero: "0e5" is zero, "1e3" is not.
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return std::nullopt;

  bool hex = false;
  // Only one prefix is taken: in "$0x1" the "x" reaches HexDigit and is rejected.
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = true;
    ++i;
  } else if (s[i] == '0' && i + 1 < s.size() &&
             (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return std::nullopt;

  // Accumulated in 64 bits; the limit check after every digit keeps it from
  // overflowing however many digits follow.
  uint64_t value = 0;
  if (hex) {
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(d);
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    // Negated as unsigned, so that it wraps: "-$FFFFFFFF" gives 1 and "-$80000000" stays
    // INT32_MIN.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(s[i] - '0');
    if (value > limit) return std::nullopt;
  }
  // Negated in 64 bits, since 2147483648 does not fit in int32_t before the sign is applied.
  int64_t signed_value =
      negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<int32_t>(signed_value);
}

int32_t StrToInt(std::string_view s) {
  std::optional<int32_t> v = TryStrToInt(s);
  if (!v) throw Error(Format("'%s' is not a valid integer value", {s}));
  return *v;
}

bool StrToBool(std::string_view s) {
  // Hexadecimal text can succeed only here, as ParseDecimalNumber knows no prefix. "99999999999"
  // is too large for this step and is left to the next.
  if (std::optional<int32_t> v = TryStrToInt(s)) return *v != 0;
  bool non_zero = false;
  if (ParseDecimalNumber(s, &non_zero)) return non_zero;
  if (s.size() == 4 || s.size() == 5) {
    std::string lower(s);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "true") return true;
    if (lower == "false") return false;
  }
  throw Error(Format("'%s' is not a valid boolean value", {s}));
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

}  // namespace mirvald
