/*
 * Checks the integer, boolean and text conversions against tables of inputs. Each row has a name
 * that is printed when it fails. Accepted texts are compared by value; rejected ones must throw an
 * Error whose message quotes the input unchanged. The integer tables run TryStrToInt and StrToInt
 * on the same rows, so the two cannot drift apart unnoticed.
 */
#include "formats/convert.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace mirvald {
namespace {

struct IntRow {
  const char* name;
  std::string text;
  int32_t value;
};

TEST(StrToIntTest, AcceptedTexts) {
  // Hexadecimal rows are bit patterns: "$FFFFFFFF" gives -1, and with a minus sign the pattern is
  // negated modulo 2^32, which gives 1. Long runs of leading zeros pass because the limit is on
  // the value, not on the number of digits.
  const IntRow rows[] = {
      {"plain digits", "42", 42},
      {"zero", "0", 0},
      {"leading zeros", "007", 7},
      {"many leading zeros", "000000000000000000001", 1},
      {"plus sign", "+5", 5},
      {"minus sign", "-5", -5},
      {"minus zero", "-0", 0},
      {"blank before digits", " 2", 2},
      {"several blanks before sign", "   -12", -12},
      {"largest", "2147483647", 2147483647},
      {"smallest", "-2147483648", INT32_MIN},
      {"dollar hex", "$A", 10},
      {"dollar hex lower case", "$ff", 255},
      {"x hex", "x1F", 31},
      {"X hex", "X1f", 31},
      {"0x hex", "0x0A", 10},
      {"0X hex", "0X10", 16},
      {"sign then dollar hex", "-$A", -10},
      {"plus then 0x hex", "+0x10", 16},
      {"blanks then hex", "  $10", 16},
      {"all bits set", "$FFFFFFFF", -1},
      {"high bit", "$80000000", INT32_MIN},
      {"largest positive hex", "0x7FFFFFFF", 2147483647},
      {"hex leading zeros beyond eight digits", "$000000000001", 1},
      {"negated all bits", "-$FFFFFFFF", 1},
  };
  for (const IntRow& row : rows) {
    std::optional<int32_t> v = TryStrToInt(row.text);
    // ASSERT leaves the test here, because reading *v from an empty optional below would be
    // undefined.
    ASSERT_TRUE(v.has_value()) << row.name;
    EXPECT_EQ(*v, row.value) << row.name;
    EXPECT_EQ(StrToInt(row.text), row.value) << row.name;
  }
}

// Used by the integer and the boolean rejection tests. It has no expected value, as the expected
// message is built from text.
struct BadRow {
  const char* name;
  std::string text;
};

TEST(StrToIntTest, RejectedTextsNameTheWholeField) {
  // The range rows lie one step outside: 2147483648, -2147483649, and $100000000, which needs a
  // 33rd bit. "00x1" fails because the prefix must start at the first digit: the text is read as
  // decimal and stops at the "x".
  const BadRow rows[] = {
      {"empty", ""},
      {"only blanks", "   "},
      {"blank after digits", "2 "},
      {"tab before digits", "\t2"},
      {"only sign", "-"},
      {"two signs", "+-1"},
      {"blank between sign and digits", "- 1"},
      {"letters", "abc"},
      {"digits then letters", "12ab"},
      {"decimal fraction", "1.5"},
      {"one past largest", "2147483648"},
      {"one below smallest", "-2147483649"},
      {"very long number", "99999999999999999999999"},
      {"dollar without digits", "$"},
      {"0x without digits", "0x"},
      {"x without digits", "x"},
      {"bad hex digit", "$1G"},
      {"hex beyond 32 bits", "$100000000"},
      {"0x hex beyond 32 bits", "0x1FFFFFFFF"},
      {"two hex prefixes", "$0x1"},
      {"double zero before x", "00x1"},
      {"blank after hex", "$A "},
      {"non-ASCII bytes", "\xC0\xE1"},
  };
  for (const BadRow& row : rows) {
    EXPECT_FALSE(TryStrToInt(row.text).has_value()) << row.name;
    try {
      StrToInt(row.text);
      // Reached only when StrToInt returned. The failure is recorded and the loop goes on, so one
      // run shows every bad row.
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "'" + row.text + "' is not a valid integer value")
          << row.name;
    }
  }
}

TEST(StrToIntTest, NulByteIsNoDigit) {
  // The explicit length keeps the NUL in the string; built from the literal alone, it would end at
  // "5" and be accepted.
  EXPECT_FALSE(TryStrToInt(std::string("5\0", 2)).has_value());
  // The literal is in two parts because "\05" would be read as one octal escape, a single
  // character of value 5.
  EXPECT_FALSE(TryStrToInt(std::string("\0"
                                       "5",
                                       2))
                   .has_value());
  EXPECT_THROW(StrToInt(std::string("5\0", 2)), Error);
}

struct BoolRow {
  const char* name;
  std::string text;
  bool value;
};

TEST(StrToBoolTest, AcceptedTexts) {
  // The rows take different routes: "1" and "$A" go through TryStrToInt, "0.5" and "99999999999"
  // through the decimal parser, and the words come last.
  const BoolRow rows[] = {
      {"one", "1", true},
      {"zero", "0", false},
      {"minus one", "-1", true},
      {"two", "2", true},
      {"hex number", "$A", true},
      {"hex zero", "0x0", false},
      {"decimal fraction", "1.5", true},
      {"fraction below one", "0.5", true},
      {"fraction without integer part", ".5", true},
      {"zero fraction", "0.0", false},
      {"number beyond 32 bits", "99999999999", true},
      {"exponent", "1e3", true},
      {"zero with exponent", "0e5", false},
      {"blanks before number", "  1", true},
      {"True", "True", true},
      {"true", "true", true},
      {"TRUE", "TRUE", true},
      {"False", "False", false},
      {"FALSE", "FALSE", false},
      {"mixed case false", "fAlSe", false},
  };
  for (const BoolRow& row : rows) {
    EXPECT_EQ(StrToBool(row.text), row.value) << row.name;
  }
}

TEST(StrToBoolTest, RejectedTextsNameTheField) {
  // Blanks may stand only before a number. " true" and "true " have five characters, so they pass
  // the length check for the words but equal neither.
  const BadRow rows[] = {
      {"empty", ""},
      {"yes", "yes"},
      {"on", "on"},
      {"T", "T"},
      {"blank before word", " true"},
      {"blank after word", "true "},
      {"blank after number", "1 "},
      {"lone point", "."},
      {"exponent without digits", "1e"},
      {"two points", "1.2.3"},
      {"word and number", "1true"},
  };
  for (const BadRow& row : rows) {
    try {
      StrToBool(row.text);
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "'" + row.text + "' is not a valid boolean value")
          << row.name;
    }
  }
}

TEST(IntToStrTest, DecimalText) {
  // The smallest value has no positive counterpart in 32 bits, so its row would catch a conversion
  // that drops the sign by negating first.
  const struct {
    const char* name;
    int32_t value;
    const char* text;
  } rows[] = {
      {"zero", 0, "0"},
      {"positive", 30, "30"},
      {"negative", -5, "-5"},
      {"largest", 2147483647, "2147483647"},
      {"smallest", INT32_MIN, "-2147483648"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IntToStr(row.value), row.text) << row.name;
  }
}

}  // namespace
}  // namespace mirvald
