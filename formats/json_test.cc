/*
 * Tables of texts test the strict JSON reader from both sides. Accepted texts are parsed and
 * written back by Compact, so one string comparison covers kinds, contents and nesting. Refused
 * texts are compared with the full message, which also fixes the line and column where reading
 * stopped. Numbers are parsed first and then asked for as unsigned values.
 */
#include "formats/json.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvald {
namespace {

// A value written back compactly: numbers as written, strings quoted by
// JsonQuote, members in name order.
std::string Compact(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return v.boolean() ? "true" : "false";
    case JsonValue::Kind::kNumber:
      return v.text();
    case JsonValue::Kind::kString:
      return JsonQuote(v.text());
    case JsonValue::Kind::kArray: {
      std::string out = "[";
      for (const JsonValue& item : v.items()) {
        // More than the opening bracket means that an item stands before this one. This works
        // because no value is written as empty text.
        if (out.size() > 1) out += ",";
        out += Compact(item);
      }
      return out + "]";
    }
    case JsonValue::Kind::kObject: {
      std::string out = "{";
      // The map gives names in sorted order, so an expected text must list them that way, whatever
      // their order in the input.
      for (const auto& [name, member] : v.members()) {
        if (out.size() > 1) out += ",";
        out += JsonQuote(name) + ":" + Compact(member);
      }
      return out + "}";
    }
  }
  // Reached only if the kind is none of the listed ones; each case above returns.
  return "?";
}

TEST(JsonTest, Accepted) {
  const struct {
    const char* name;
    std::string text;
    std::string compact;
  } rows[] = {
      {"scalars", "[null, true, false, 0, -1, 1.5e+3, 2E-2]",
       "[null,true,false,0,-1,1.5e+3,2E-2]"},
      {"blanks everywhere", " \r\n\t{ \"a\" :\n[ ] , \"b\":{}}\n",
       "{\"a\":[],\"b\":{}}"},
      {"escapes", R"(["\" \\ \/ \b \f \n \r \t"])",
       "[\"\\\" \\\\ / \\u0008 \\u000c \\n \\r \\t\"]"},
      {"\\u escapes to UTF-8", R"(["\u041e\u0441", "\ud83d\ude00"])",
       "[\"Ос\",\"\xF0\x9F\x98\x80\"]"},
      {"UTF-8 as is", "\"Основной\"", "\"Основной\""},
      {"byte-order mark skipped", "\xEF\xBB\xBF{}", "{}"},
      {"a NUL by escape", R"("a\u0000b")", "\"a\\u0000b\""},
  };
  for (const auto& row : rows) {
    std::string error;
    std::optional<JsonValue> v = ParseJson(row.text, &error);
    // Ends the test here on a failure, because the next line reads through the optional.
    ASSERT_TRUE(v.has_value()) << row.name << ": " << error;
    EXPECT_EQ(Compact(*v), row.compact) << row.name;
  }
}

TEST(JsonTest, Refused) {
  // Small enough that a short text passes each limit: 65 blanks for the size, a fourth '[' for the
  // depth, a ninth byte for the string.
  JsonLimits small;
  small.max_bytes = 64;
  small.max_depth = 3;
  small.max_items = 5;
  small.max_string = 8;
  // Columns start at 1 and show where the cursor stopped. In "[1,2,3,[4,5]]" the inner array is
  // the fourth item and 4 the fifth, so the 5 in column 11 is one too many. In "["123456789"]" the
  // ninth byte is in column 11, but the cursor has already passed it, hence 12.
  const struct {
    const char* name;
    std::string text;
    std::string error;
    // Null stands for the default limits. Rows that set it point to the local variable above,
    // which outlives the loop.
    const JsonLimits* limits = nullptr;
  } rows[] = {
      {"empty", "", "line 1, column 1: the text ends where a value is due"},
      {"trailing comma", "[1,]", "line 1, column 4: no JSON value here"},
      {"trailing comma in object", "{\"a\":1,}",
       "line 1, column 8: a member name in double quotes is due"},
      {"comment", "[1] // x", "line 1, column 5: text after the value"},
      {"single quotes", "['a']", "line 1, column 2: no JSON value here"},
      {"bare name", "{a:1}",
       "line 1, column 2: a member name in double quotes is due"},
      {"leading zero", "[01]", "line 1, column 3: a number starts with a zero"},
      {"plus sign", "[+1]", "line 1, column 2: no JSON value here"},
      {"bare fraction", "[1.]", "line 1, column 4: a digit is due after '.'"},
      {"NaN", "[NaN]", "line 1, column 2: no JSON value here"},
      {"misspelt literal", "[tru]", "line 1, column 2: no JSON value here"},
      {"two values", "{} {}", "line 1, column 4: text after the value"},
      {"name twice", "{\"a\":1,\"a\":2}",
       "line 1, column 13: the name \"a\" is given twice"},
      {"raw line break in a string", "[\"a\nb\"]",
       "line 1, column 4: a control character inside a string"},
      {"unknown escape", R"(["\x41"])", "line 1, column 4: no such escape"},
      {"short \\u", R"(["\u12"])", "line 1, column 7: four hex digits are due"},
      {"lone low surrogate", R"(["\udc00"])",
       "line 1, column 9: a lone low surrogate"},
      {"high surrogate alone", R"(["\ud800x"])",
       "line 1, column 9: a high surrogate without its low one"},
      {"Windows-1251 bytes", "[\"\xCE\xF1\"]",
       "line 1, column 3: a string that is no UTF-8"},
      {"unterminated string", "[\"abc",
       "line 1, column 6: the text ends "
       "inside a string"},
      {"unterminated array", "[1", "line 1, column 3: ',' or ']' is due"},
      {"line counted", "{\n\"a\":\n}", "line 3, column 1: no JSON value here"},
      {"too large", std::string(65, ' '), "the text is larger than 64 bytes",
       &small},
      {"too deep", "[[[[]]]]", "line 1, column 4: nested too deeply", &small},
      {"too many items", "[1,2,3,[4,5]]",
       "line 1, column 11: more than 5 items in all", &small},
      {"too long a string", "[\"123456789\"]",
       "line 1, column 12: a string of more than 8 bytes", &small},
  };
  for (const auto& row : rows) {
    std::string error;
    std::optional<JsonValue> v =
        ParseJson(row.text, &error, row.limits ? *row.limits : JsonLimits{});
    EXPECT_FALSE(v.has_value()) << row.name;
    EXPECT_EQ(error, row.error) << row.name;
  }
  // The default depth is kept to: a deeply nested text is refused, not a
  // crash.
  std::string error;
  // 100000 bytes are well below the default size limit, so it is the depth limit that stops this
  // text, at the seventeenth bracket.
  EXPECT_FALSE(ParseJson(std::string(100000, '['), &error).has_value());
  EXPECT_EQ(error, "line 1, column 17: nested too deeply");
}

// All of these are valid JSON numbers, so parsing must succeed even where Unsigned gives nothing.
// The two long ones are the largest value that fits and the one after it.
TEST(JsonTest, Numbers) {
  const struct {
    std::string text;
    std::optional<uint64_t> value;
  } rows[] = {
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& row : rows) {
    std::string error;
    std::optional<JsonValue> v = ParseJson(row.text, &error);
    ASSERT_TRUE(v.has_value()) << row.text << ": " << error;
    EXPECT_EQ(v->Unsigned(), row.value) << row.text;
  }
  std::string error;
  // The text of this string is a lone digit, so the check of the kind is what refuses it.
  EXPECT_EQ(ParseJson("\"5\"", &error)->Unsigned(), std::nullopt);
}

}  // namespace
}  // namespace mirvald
