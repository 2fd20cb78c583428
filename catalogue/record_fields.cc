/*
 * Turns values into fields of blank-separated text lines and back, and closes a text with a line
 * holding its hash. Escaping leaves no blank or line break inside a field, which is what lets
 * SplitFields cut at every blank. A reader goes the other way: Unsealed checks the hash and yields
 * the body, whose lines are then split and their fields decoded.
 */
#include "catalogue/record_fields.h"

#include <charconv>

#include "platform/content_hash.h"

namespace mirvald {
namespace {

// Capitals only, matching what AppendEscaped writes, so "%2f" is refused.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole of s must be the number: empty text, a leading blank or '+', and overflow all fail.
// "12x" fails too, but leaves 12 in *value.
template <typename T>
bool Parse(std::string_view s, T* value, int base) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value, base);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string EscapeField(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendEscaped(&out, s);
  return out;
}

// "a b%" becomes "a%20b%25". An empty string becomes a lone "%", which no other value yields
// because a real percent sign is written as "%25". Bytes from 0x80 up are kept, so UTF-8 text
// stays readable.
void AppendEscaped(std::string* out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  if (s.empty()) {
    *out += '%';
    return;
  }
  size_t run = 0;  // start of the bytes kept as they are
  for (size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u > 0x20 && u != '%' && u != 0x7f) continue;
    out->append(s, run, i - run);
    const char escaped[] = {'%', kHex[u >> 4], kHex[u & 15]};
    out->append(escaped, 3);
    run = i + 1;
  }
  out->append(s, run, s.size() - run);
}

// On failure *out may hold the part decoded so far.
bool UnescapeField(std::string_view s, std::string* out) {
  out->clear();
  if (s == "%") return true;
  if (s.empty()) return false;
  size_t run = 0;
  for (size_t i = s.find('%'); i != std::string_view::npos;
       i = s.find('%', run)) {
    if (run == 0) out->reserve(s.size());
    out->append(s, run, i - run);
    if (i + 2 >= s.size()) return false;
    const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    run = i + 3;
  }
  out->append(s, run, s.size() - run);
  return true;
}

// Empty fields count: "a " gives "a" and "", and an empty line gives one empty field. The views
// point into line and live no longer than its bytes.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  fields.reserve(8);
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Returns max + 1 when there are more fields than fit, with the first max already stored: "a b c"
// with max 2 stores "a" and "b" and returns 3.
size_t SplitFields(std::string_view line, std::string_view* fields,
                   size_t max) {
  size_t n = 0, start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ' ') continue;
    if (n == max) return max + 1;
    fields[n++] = line.substr(start, i - start);
    start = i + 1;
  }
  if (n == max) return max + 1;
  fields[n++] = line.substr(start);
  return n;
}

bool NumberField(std::string_view s, uint64_t* value) {
  return Parse(s, value, 10);
}

bool NumberField(std::string_view s, int64_t* value) {
  return Parse(s, value, 10);
}

bool HexField(std::string_view s, uint64_t* value) {
  return s.size() == 16 && Parse(s, value, 16);
}

// The text has to end in a line break, or BeforeSeal will not find the seal on a line of its own.
std::string Sealed(std::string text) {
  text += "end " + HashText(HashBytes(text)) + '\n';
  return text;
}

std::optional<std::string_view> Unsealed(std::string_view text) {
  uint64_t sealed = 0;
  std::optional<std::string_view> body = BeforeSeal(text, &sealed);
  if (!body || sealed != HashBytes(*body)) return std::nullopt;
  return body;
}

// Only reads the hash; comparing it is left to Unsealed. The body returned keeps its final line
// break, since that was hashed too.
std::optional<std::string_view> BeforeSeal(std::string_view text,
                                           uint64_t* hash) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  // The search starts before the final line break to find the one that ends the body. The size
  // check keeps size() - 2 from wrapping around.
  size_t last = text.size() < 2 ? std::string_view::npos
                                : text.rfind('\n', text.size() - 2);
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view seal = text.substr(last + 1, text.size() - last - 2);
  if (!seal.starts_with("end ") || !HexField(seal.substr(4), hash)) {
    return std::nullopt;
  }
  return text.substr(0, last + 1);
}

}  // namespace mirvald
