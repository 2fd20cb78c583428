/*
 * Builds a tree of JsonValue from JSON text by recursive descent, and quotes text for output. Read
 * checks the size and starts ReadValue, which chooses a reader by the next character; the readers
 * for objects and arrays call ReadValue again for what they hold. They share the cursor pos_ and
 * one rule: on true it stands just past what was read, on false reason_ is set and pos_ marks the
 * place to report. A failure must therefore be passed up at once, without moving the cursor.
 */
#include "formats/json.h"

#include <utility>

#include "platform/text.h"

namespace mirvald {

// Good for one call of Read, since the cursor and the item count are not reset. It holds a view of
// the text and a reference to the limits, so both must outlive it.
class JsonReader {
 public:
  JsonReader(std::string_view text, const JsonLimits& limits)
      : text_(text), limits_(limits) {}

  // Writes *error only on failure. The size message alone carries no line and column, as nothing
  // has been read by then.
  std::optional<JsonValue> Read(std::string* error) {
    if (text_.size() > limits_.max_bytes) {
      *error = "the text is larger than " + std::to_string(limits_.max_bytes) +
               " bytes";
      return std::nullopt;
    }
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    JsonValue value;
    SkipBlanks();
    // Depth 0 is outside every bracket, so the outermost array or object has depth 1.
    if (!ReadValue(&value, 0)) {
      *error = Where() + ": " + reason_;
      return std::nullopt;
    }
    SkipBlanks();
    // Blanks may follow the value, but nothing else: for "{} {}" the cursor stops at the second
    // '{' and column 4 is reported.
    if (pos_ != text_.size()) {
      *error = Where() + ": text after the value";
      return std::nullopt;
    }
    return value;
  }

 private:
  // Returns false so that a reader can end with "return Fail(...)". The place is not passed along:
  // it is wherever pos_ stands at that moment.
  bool Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  // Counts from the start of the text, which is done only once, after a failure. Columns are
  // bytes, not characters, so a two-byte letter moves the column by two and a skipped byte-order
  // mark by three. Only '\n' starts a new line.
  std::string Where() const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " +
           std::to_string(column);
  }

  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
            text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // substr stops at the end of the text, so a cut-off "tru" simply compares unequal, and the
  // cursor stays on the first letter. What follows the word is left to the caller: in "nullx" the
  // 'x' is refused there.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
      return Fail("no JSON value here");
    }
    pos_ += word.size();
    return true;
  }

  // One count runs over the whole text and is raised before the item is read, so a long list is
  // stopped at the first item too many. A nested array counts as an item of its parent, and its
  // own items count as well.
  bool CountItem() {
    if (++items_ > limits_.max_items) {
      return Fail("more than " + std::to_string(limits_.max_items) +
                  " items in all");
    }
    return true;
  }

  // Expects a freshly made *v: the cases for false and null rely on the default kind and boolean
  // and don't set them.
  bool ReadValue(JsonValue* v, size_t depth) {
    if (pos_ >= text_.size()) return Fail("the text ends where a value is due");
    const char c = text_[pos_];
    switch (c) {
      case '{':
        return ReadObject(v, depth + 1);
      case '[':
        return ReadArray(v, depth + 1);
      case '"':
        v->kind_ = JsonValue::Kind::kString;
        return ReadString(&v->text_);
      case 't':
        v->kind_ = JsonValue::Kind::kBool;
        v->boolean_ = true;
        return Literal("true");
      case 'f':
        v->kind_ = JsonValue::Kind::kBool;
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        // A '+' or '.' at the start is not let through, so such numbers end in the failure below.
        if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber(v);
        return Fail("no JSON value here");
    }
  }

  bool ReadObject(JsonValue* v, size_t depth) {
    // Checked before going further down, so the limit also bounds how deep these functions call
    // each other.
    if (depth > limits_.max_depth) return Fail("nested too deeply");
    v->kind_ = JsonValue::Kind::kObject;
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      // The empty object was dealt with before the loop, so after a comma a name must follow. This
      // is what refuses "{"a":1,}".
      if (pos_ >= text_.size() || text_[pos_] != '"') {
        return Fail("a member name in double quotes is due");
      }
      std::string name;
      if (!ReadString(&name)) return false;
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("':' is due");
      ++pos_;
      SkipBlanks();
      if (!CountItem()) return false;
      JsonValue member;
      if (!ReadValue(&member, depth)) return false;
      // emplace inserts nothing when the name exists, which shows a duplicate. The name is copied,
      // not moved, because the message still needs it. The value has been read by now, so the
      // place reported is just past the second one.
      if (!v->members_.emplace(name, std::move(member)).second) {
        return Fail("the name \"" + name + "\" is given twice");
      }
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("',' or '}' is due");
    }
  }

  bool ReadArray(JsonValue* v, size_t depth) {
    if (depth > limits_.max_depth) return Fail("nested too deeply");
    v->kind_ = JsonValue::Kind::kArray;
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (!CountItem()) return false;
      // Made anew for each item, as ReadValue counts on the defaults.
      JsonValue item;
      if (!ReadValue(&item, depth)) return false;
      v->items_.push_back(std::move(item));
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("',' or ']' is due");
    }
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Checks the grammar and keeps the characters as they are. Nothing is converted here, so no
  // digits are lost to rounding and "1.5e+3" stays as written.
  bool ReadNumber(JsonValue* v) {
    const size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
      return Fail("a digit is due");
    }
    // A zero must be the whole integer part: "0.5" and "-0" pass, "01" fails at the 1.
    if (text_[pos_] == '0') {
      ++pos_;
      if (pos_ < text_.size() && IsDigit(text_[pos_])) {
        return Fail("a number starts with a zero");
      }
    } else {
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
        return Fail("a digit is due after '.'");
      }
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        ++pos_;
      }
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
        return Fail("a digit is due in the exponent");
      }
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ - start > 64) return Fail("a number of more than 64 characters");
    v->kind_ = JsonValue::Kind::kNumber;
    v->text_ = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  // Reads the high digit first, so "041e" gives 0x041E. A wrong character is stepped back onto, so
  // that the error points at it. The subtraction can't wrap, because the cursor does not pass the
  // end of the text.
  bool Hex4(uint32_t* out) {
    if (text_.size() - pos_ < 4) return Fail("four hex digits are due");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        --pos_;
        return Fail("four hex digits are due");
      }
    }
    *out = value;
    return true;
  }

  // Writes one to four bytes by the size of cp: U+041E becomes 0xD0 0x9E. Surrogates must be
  // sorted out before the call, as ReadEscape does; here they would come out as three bytes that
  // are no valid UTF-8.
  static void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Called with the backslash already passed.
  bool ReadEscape(std::string* out) {
    if (pos_ >= text_.size()) return Fail("the text ends inside a string");
    const char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out->push_back(c);
        return true;
      case 'b':
        out->push_back('\b');
        return true;
      case 'f':
        out->push_back('\f');
        return true;
      case 'n':
        out->push_back('\n');
        return true;
      case 'r':
        out->push_back('\r');
        return true;
      case 't':
        out->push_back('\t');
        return true;
      case 'u': {
        uint32_t cp = 0;
        if (!Hex4(&cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a lone low surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = 0;
          if (text_.substr(pos_, 2) != "\\u") {
            return Fail("a high surrogate without its low one");
          }
          pos_ += 2;
          if (!Hex4(&low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            return Fail("a high surrogate without its low one");
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(cp, out);
        return true;
      }
      default:
        --pos_;
        return Fail("no such escape");
    }
  }

  // Appends to *out and measures the whole of it, so it must be empty on entry. Serves both member
  // names and string values.
  bool ReadString(std::string* out) {
    ++pos_;  // the opening quote
    const size_t start = pos_;
    for (;;) {
      if (pos_ >= text_.size()) return Fail("the text ends inside a string");
      const char c = text_[pos_];
      if (c == '"') break;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // letters would be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail("a control character inside a string");
      }
      ++pos_;
      if (c == '\\') {
        if (!ReadEscape(out)) return false;
      } else {
        out->push_back(c);
      }
      if (out->size() > limits_.max_string) {
        return Fail("a string of more than " +
                    std::to_string(limits_.max_string) + " bytes");
      }
    }
    // Waits for the closing quote because a letter's bytes arrive one by one. The cursor goes back
    // so that the error points at the start of the string.
    if (!IsValidUtf8(*out)) {
      pos_ = start;
      return Fail("a string that is no UTF-8");
    }
    ++pos_;  // the closing quote
    return true;
  }

  std::string_view text_;
  const JsonLimits& limits_;
  size_t pos_ = 0;
  size_t items_ = 0;
  std::string reason_;
};

// Twenty characters is the length of UINT64_MAX in decimal. A sign, point or exponent is no digit
// and ends the loop with nullopt, so 1e3 is refused although it is a whole number.
std::optional<uint64_t> JsonValue::Unsigned() const {
  if (kind_ != Kind::kNumber || text_.empty() || text_.size() > 20) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : text_) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. For
    // 18446744073709551616 the last step has value 1844674407370955161 and digit 6; the bound is
    // 1844674407370955160, so it is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The pointer leads into this value's own map and holds only as long as that member does. A value
// of another kind has an empty map.
const JsonValue* JsonValue::Find(std::string_view name) const {
  auto it = members_.find(name);
  return it == members_.end() ? nullptr : &it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error,
                                   const JsonLimits& limits) {
  return JsonReader(text, limits).Read(error);
}

std::string JsonQuote(std::string_view utf8) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          // Taken from the unsigned copy, so the shift gives 0 to 15: 0x1F is written as "1f".
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

}  // namespace mirvald
