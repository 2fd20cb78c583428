/*
 * Checks the text conversions and case folding, and with them wildcard matching, name splitting
 * and native path joining. Most tests run a table of rows through one function and print a part of
 * the row on failure, so a new case is usually one more row. Text outside ASCII is written as
 * escapes, which keeps the tested bytes independent of the encoding of the source.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/name_rules.h"
#include "platform/native_path.h"

namespace mirvald {
namespace {

TEST(TextTest, UnicodeFormOfNames) {
  const struct {
    const char* name;
    std::string bytes;
    std::string unicode;
  } rows[] = {
      {"ASCII", "gamedata\\a.ltx", "gamedata\\a.ltx"},
      {"valid UTF-8 as is", "\xD0\x9C\xD0\xBE\xD0\xB4",
       "\xD0\x9C\xD0\xBE\xD0\xB4"},
      {"Windows-1251", "\xCC\xEE\xE4", "\xD0\x9C\xD0\xBE\xD0\xB4"},
      {"Windows-1251 Yo and Ukrainian Ghe", "\xA8\xB4", "\xD0\x81\xD2\x91"},
      {"one bad byte makes the whole name Windows-1251", "\xD0\x9C\xEE",
       "\xD0\xA0\xD1\x9A\xD0\xBE"},
  };
  // In the last row 0xD0 0x9C alone would be valid UTF-8, but 0xEE begins a sequence that never
  // comes. All three bytes are then read as Windows-1251: U+0420, U+045A and U+043E.
  for (const auto& row : rows) {
    EXPECT_EQ(UnicodeName(row.bytes), row.unicode) << row.name;
  }
}

// The rows take the edges of each range: 0x80 and 0xAF for the computed letters, 0xB0 and 0xFF for
// the first and last table entries.
TEST(TextTest, Cp866) {
  const struct {
    std::string bytes;
    std::string utf8;
  } rows[] = {
      {"abc", "abc"},
      {"\x80\x9F\xA0\xAF", "\xD0\x90\xD0\xAF\xD0\xB0\xD0\xBF"},  // А Я а п
      {"\xE0\xEF", "\xD1\x80\xD1\x8F"},                          // р я
      {"\xF0\xF1", "\xD0\x81\xD1\x91"},                          // Ё ё
      {"\xB0\xDB\xFC\xFF", "\xE2\x96\x91\xE2\x96\x88\xE2\x84\x96\xC2\xA0"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Cp866ToUtf8(row.bytes), row.utf8) << row.bytes;
  }
}

// Compares the two folded forms with each other, not with a fixed text. The rows that expect false
// matter as much: they catch a fold that merges letters which only look alike.
TEST(TextTest, NamesFoldAlikeUnderAnyCaseAndEncoding) {
  const struct {
    const char* name;
    std::string a;
    std::string b;
    bool same;
  } rows[] = {
      {"ASCII", "Gamedata", "GAMEDATA", true},
      {"Cyrillic UTF-8", "\xD0\x9C\xD0\x9E\xD0\x94", "\xD0\xBC\xD0\xBE\xD0\xB4",
       true},
      {"Cyrillic UTF-8 and Windows-1251", "\xD0\x9C\xD0\x9E\xD0\x94",
       "\xEC\xEE\xE4", true},
      {"Yo", "\xD0\x81", "\xB8", true},
      {"Ukrainian Ghe", "\xA5", "\xD2\x91", true},
      {"Latin-1", "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},
      {"Greek", "\xCE\xA9", "\xCF\x89", true},
      {"different letters", "\xD0\x9C", "\xD0\x9D", false},
      {"Ye is not Yo", "\xD0\x95", "\xD1\x91", false},
      {"no fold of the dotless i", "I", "\xC4\xB1", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FoldedName(row.a) == FoldedName(row.b), row.same) << row.name;
  }
}

TEST(TextTest, Utf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } rows[] = {
      {"", u""},
      {"a.txt", u"a.txt"},
      {"\xD0\x9C\xD0\xBE\xD0\xB4", u"\u041C\u043E\u0434"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  // Both directions are checked from one row, which works only for valid UTF-8. A Windows-1251
  // name would come back as UTF-8, so it is tested apart, one way.
  for (const auto& row : rows) {
    EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16) << row.utf8;
    EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8) << row.utf8;
  }
  // Names in Windows-1251 reach the wide functions as their letters.
  EXPECT_EQ(Utf8ToUtf16("\xCC\xEE\xE4"), u"\u041C\u043E\u0434");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

// Matching covers the whole name, so "*.txt" refuses "a.txt.bak" and "x*" refuses "ax". "*.*" also
// takes names without a dot, as Windows users expect.
TEST(NameRulesTest, Wildcards) {
  const struct {
    std::string pattern;
    std::string name;
    bool match;
  } rows[] = {
      {"*", "a.txt", true},
      {"*.*", "noext", true},
      {"*.*", ".hidden", true},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.t*", "a.ltx", false},
      {"x*", "ax", false},
      // '?' is one letter of the Unicode form, whatever its encoding.
      {"?.txt", "\xD0\x96.txt", true},
      {"?.txt", "\xC6.txt", true},
      // Cyrillic letters match without regard to case and encoding.
      {"\xEC\xEE\xE4*", "\xD0\x9C\xD0\x9E\xD0\x94\xD1\x8B.ltx", true},
      {"\xD0\xBC*", "\xCC\xEE\xE4.ltx", true},
      {"\xD0\xBC*", "\xCD.ltx", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WildcardMatch(row.pattern, row.name), row.match)
        << row.pattern << " ~ " << row.name;
  }
}

// In each row folder and last joined give the name again, separator included. After a trailing
// separator last is empty, while LastElement still finds "B".
TEST(NameRulesTest, SplitLast) {
  const struct {
    std::string name;
    std::string folder;
    std::string last;
    std::string element;
  } rows[] = {
      {"A\\B\\*.txt", "A\\B\\", "*.txt", "*.txt"},
      {"A/b", "A/", "b", "b"},
      {"x", "", "x", "x"},
      {"A\\B\\", "A\\B\\", "", "B"},
      {"", "", "", ""},
  };
  for (const auto& row : rows) {
    const SplitName split = SplitLast(row.name);
    EXPECT_EQ(split.folder, row.folder) << row.name;
    EXPECT_EQ(split.last, row.last) << row.name;
    EXPECT_EQ(LastElement(row.name), row.element) << row.name;
  }
}

// Case counts as a difference, and two swapped letters cost two replacements. Each pair runs both
// ways because insertions and deletions cost the same.
TEST(TextTest, EditDistance) {
  struct Row {
    const char* a;
    const char* b;
    size_t distance;
  };
  const Row rows[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"install", "install", 0},
      {"instal", "install", 1},
      {"mrak", "mark", 2},
      {"CopyFile", "copyfile", 2},
      {"kitten", "sitting", 3},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EditDistance(row.a, row.b), row.distance)
        << row.a << " / " << row.b;
    EXPECT_EQ(EditDistance(row.b, row.a), row.distance)
        << row.b << " / " << row.a;
  }
}

TEST(NativePathTest, JoinsAndSplits) {
  const std::string root = JoinNative("top", "game");
  // Slashes at either end must not add empty elements. The expected path is built with JoinNative,
  // so the test holds for either separator.
  EXPECT_EQ(JoinNativeElements(root, "/mirvald/preview/"),
            JoinNative(JoinNative(root, "mirvald"), "preview"));
  EXPECT_EQ(JoinNative(JoinNative("top", ""), "x"), JoinNative("top", "x"));
  EXPECT_EQ(NativeDirName(JoinNative(root, "a.txt")), root);
  EXPECT_EQ(NativeBaseName(JoinNative(root, "a.txt")), "a.txt");
  EXPECT_TRUE(IsWithinNative(JoinNative(root, "a"), root));
  // A bare prefix comparison would take this sibling for something inside root.
  EXPECT_FALSE(IsWithinNative(root + "x", root));
  EXPECT_FALSE(IsNativeAbsolute("gamedata"));
}

// 1023 and 1024 sit on either side of the first unit change. ~0ull rounds to 2^64 as a double,
// which is 16 EiB, the last unit.
TEST(TextTest, SizeTextPicksTheUnit) {
  const struct {
    uint64_t bytes;
    const char* text;
  } rows[] = {
      {0, "0 bytes"},      {1023, "1023 bytes"},  {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},   {5u << 20, "5.0 MiB"}, {3ull << 30, "3.0 GiB"},
      {~0ull, "16.0 EiB"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SizeText(row.bytes, "bytes"), row.text) << row.bytes;
  }
  EXPECT_EQ(SizeText(512, "B"), "512 B");
}

}  // namespace
}  // namespace mirvald
