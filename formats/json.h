// JSON (RFC 8259) read strictly, within limits, for files that come from
// other people: nothing is guessed, anything outside the grammar or the
// limits is refused with the place and the reason. And the quoting of a
// text for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }

  bool boolean() const { return boolean_; }
  // A number as written (its text), a string's UTF-8 text.
  const std::string& text() const { return text_; }
  // A number that is a whole number without sign, fraction or exponent
  // and fits; nullopt for any other value.
  std::optional<uint64_t> Unsigned() const;
  const std::vector<JsonValue>& items() const { return items_; }
  // Members by name; a name given twice is refused when reading.
  const std::map<std::string, JsonValue, std::less<>>& members() const {
    return members_;
  }
  // The member of that name, or nullptr (also for a value that is no
  // object).
  const JsonValue* Find(std::string_view name) const;

 private:
  friend class JsonReader;
  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  std::string text_;
  std::vector<JsonValue> items_;
  std::map<std::string, JsonValue, std::less<>> members_;
};

struct JsonLimits {
  size_t max_bytes = 16 << 20;
  size_t max_depth = 16;        // arrays and objects inside each other
  size_t max_items = 100000;    // array items and object members, in all
  size_t max_string = 1 << 20;  // bytes of one string
};

// The value of a whole text, or nullopt with *error set to
// "line L, column C: REASON". Refused: anything outside RFC 8259 (trailing
// commas, comments, single quotes, leading zeros, NaN, lone surrogates,
// control characters in strings, text after the value), bytes that are no
// UTF-8, a name given twice in one object, and whatever passes a limit. A
// UTF-8 byte-order mark at the start is skipped.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error,
                                   const JsonLimits& limits = {});

// A JSON string of UTF-8 text: '"', '\' and control characters escaped.
std::string JsonQuote(std::string_view utf8);

}  // namespace mirvald
