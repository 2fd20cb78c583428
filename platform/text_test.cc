#include "platform/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mirvald {
namespace {

TEST(TextTest, Utf8ToCp1251) {
  struct Row {
    std::string utf8;
    std::optional<std::string> cp1251;
  };
  const Row rows[] = {
      {"", ""},
      {"plain ASCII 0-9", "plain ASCII 0-9"},
      {"Оружие", "\xCE\xF0\xF3\xE6\xE8\xE5"},
      {"ёЁ їЇ ґҐ", "\xB8\xA8 \xBF\xAF \xB4\xA5"},
      {"№ € «»", "\xB9 \x88 \xAB\xBB"},
      {"\xCE\xF0", std::nullopt},          // Windows-1251 bytes, no UTF-8
      {"日本", std::nullopt},              // no Windows-1251 byte
      {"\xEF\xBF\xBD", std::nullopt},      // U+FFFD
      {"\xF0\x9F\x98\x80", std::nullopt},  // beyond the basic plane
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Utf8ToCp1251(row.utf8), row.cp1251) << row.utf8;
  }
}

TEST(TextTest, EveryWindows1251ByteComesBack) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned in Windows-1251
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(byte)), byte) << b;
  }
}

}  // namespace
}  // namespace mirvald
