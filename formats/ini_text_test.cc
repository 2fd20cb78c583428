/*
 * Tables of cases fix how IniText reads and edits INI text, down to single bytes. A row holds an
 * input text, a request and the exact result; a loop builds a fresh IniText for it and prints the
 * row's name on a mismatch, so rows share no state and may stand in any order. The editing calls
 * hand back an optional whole new text and leave the object alone, so three small helpers put that
 * text back with Assign. Moving sections and the check of what may be written have tables of their
 * own.
 */
#include "formats/ini_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvald {
namespace {

// A std::string made from a literal ends at the first NUL, so the byte is pushed separately:
// WithNul("a", "b") has three bytes, 'a', NUL and 'b'.
std::string WithNul(std::string_view a, std::string_view b) {
  std::string s(a);
  s.push_back('\0');
  s.append(b);
  return s;
}

struct ReadRow {
  const char* name;
  // A std::string and not a const char*, because one row has a NUL inside the text and a plain
  // pointer would cut it there.
  std::string file;
  std::string section;
  std::string key;
  std::string expected;  // with "<def>" as the default
};

// Where a name is given twice, the first one decides and there is no falling back: in "[s] a=1 [s]
// k=2" the key k of s is missing, although the second s has it. One matching pair of quotes is
// taken off, so ""a"" gives "a" with its inner quotes, while a lone or unmatched quote stays part
// of the value.
TEST(IniTextTest, ReadRules) {
  // Letters beyond ASCII are given as CP1251 bytes in hex. The upper and lower case letters used
  // here lie 0x20 apart, such as \xD1 and \xF1, and the case row mixes them on both sides, so
  // folding only ASCII would fail it.
  const ReadRow rows[] = {
      {"plain key", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"blanks around key and value", "[s]\n  k \t=  v w \t\n", "s", "k",
       "v w"},
      {"inline semicolon kept", "[s]\nk = 5 ; note\n", "s", "k", "5 ; note"},
      {"value holding '='", "[s]\nk = a=b\n", "s", "k", "a=b"},
      {"empty value is not the default", "[s]\nk =\n", "s", "k", ""},
      {"double quotes stripped", "[s]\nk = \"a b\" \n", "s", "k", "a b"},
      {"single quotes stripped", "[s]\nk='a b'\n", "s", "k", "a b"},
      {"only one pair of quotes", "[s]\nk=\"\"a\"\"\n", "s", "k", "\"a\""},
      {"unmatched quotes kept", "[s]\nk=\"a'\n", "s", "k", "\"a'"},
      {"lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
      {"empty quotes", "[s]\nk=\"\"\n", "s", "k", ""},
      {"first duplicate key", "[s]\nk=1\nk=2\n", "s", "k", "1"},
      {"first duplicate section", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "1"},
      {"key only in a later duplicate section", "[s]\na=1\n[s]\nk=2\n", "s",
       "k", "<def>"},
      {"parent list after header", "[a]:base,other\nk=1\n", "a", "k", "1"},
      {"text glued to header", "[smart_terrain]zat_b5\nk=1\n", "smart_terrain",
       "k", "1"},
      {"comment after header", "[a] ; note [x\nk=1\n", "a", "k", "1"},
      {"blanks inside brackets", "[ s \t]\nk=1\n", "s", "k", "1"},
      {"indented header", "  \t[s]\nk=1\n", "s", "k", "1"},
      {"brackets in the name", "[Weapons [HD]]\nk=1\n", "Weapons [HD]", "k",
       "1"},
      {"'[' line without ']' is no header", "[s]\nk=1\n[broken\nj=2\n", "s",
       "j", "2"},
      {"comment line is no key", "[s]\n;k=1\nk=2\n", "s", "k", "2"},
      {"indented comment line is no key", "[s]\n \t;k=1\n", "s", "k", "<def>"},
      {"line without '=' is no key", "[s]\nk\n", "s", "k", "<def>"},
      {"key before any header", "k=1\n[s]\nj=2\n", "s", "k", "<def>"},
      {"ASCII case ignored", "[SeC]\nKeY=1\n", "sEc", "kEy", "1"},
      {"Cyrillic case ignored", "[\xD1\xE5\xEA\xF6\xE8\xFF]\n\xCA\xEB=1\n",
       "\xF1\xC5\xCA\xD6\xC8\xDF", "\xEA\xCB", "1"},
      {"CP1251 value bytes unchanged", "[s]\nk=\xCF\xF0\xE8\xE2\xE5\xF2\n", "s",
       "k", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"NUL kept in value", WithNul("[s]\nk=a", "b\n"), "s", "k",
       WithNul("a", "b")},
      {"LF endings", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "2"},
      {"CR endings", "[a]\rk=1\r[b]\rk=2\r", "b", "k", "2"},
      {"mixed endings", "[a]\r\nk=1\n[b]\rk=2\r\r\n", "b", "k", "2"},
      {"no final break", "[a]\r\nk=1", "a", "k", "1"},
      {"byte-order mark skipped", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "1"},
      {"requested names trimmed", "[s]\nk=1\n", " s\t", " k ", "1"},
      {"missing key", "[s]\nk=1\n", "s", "j", "<def>"},
      {"missing section", "[s]\nk=1\n", "t", "k", "<def>"},
      {"key of the next section", "[s]\n[t]\nk=1\n", "s", "k", "<def>"},
      {"empty file", "", "s", "k", "<def>"},
  };
  for (const ReadRow& row : rows) {
    const IniText text(row.file);
    // An absent result becomes "<def>", which keeps a missing key apart from a key with an empty
    // value, which gives "". No row may use "<def>" as a real value, or the two would look alike.
    EXPECT_EQ(text.Read(row.section, row.key).value_or("<def>"), row.expected)
        << row.name;
  }
}

struct KeysRow {
  const char* name;
  std::string file;
  std::string section;
  // A list of pairs and not a map, so that the order is compared too: the first row expects b
  // before a, as in the text.
  std::vector<std::pair<std::string, std::string>> expected;
};

// A key given twice is listed at its first place with its first spelling and value: k=1, K=2, j=3
// gives k and j. A line "=v" counts as a key with an empty name. A section without keys and a
// missing section both give an empty list, so the list alone can't tell them apart.
TEST(IniTextTest, KeysOfASection) {
  using Keys = std::vector<std::pair<std::string, std::string>>;
  const KeysRow rows[] = {
      {"in text order, as Read gives them",
       "[c]\r\nb = \"http://b/\" \r\na=http://a/\r\n", "c",
       Keys{{"b", "http://b/"}, {"a", "http://a/"}}},
      {"comments, lines without '=' and empty keys", "[c]\n;x=1\nplain\n=v\n",
       "c", Keys{{"", "v"}}},
      {"a duplicate key once, with its first value", "[c]\nk=1\nK=2\nj=3\n",
       "c", Keys{{"k", "1"}, {"j", "3"}}},
      {"only the first section of the name", "[c]\nk=1\n[C]\nj=2\n", "c",
       Keys{{"k", "1"}}},
      {"section asked for without regard to case", "[Cat]\nk=1\n", " cAT ",
       Keys{{"k", "1"}}},
      {"keys of the next section not included", "[c]\n[d]\nk=1\n", "c", Keys{}},
      {"missing section", "[d]\nk=1\n", "c", Keys{}},
  };
  for (const KeysRow& row : rows) {
    // The temporary IniText lives until the comparison is over, so it need not be kept in a
    // variable.
    EXPECT_EQ(IniText(row.file).Keys(row.section), row.expected) << row.name;
  }
}

struct EditRow {
  const char* name;
  std::string before;
  // Takes the text by non-const reference since the helpers assign to it. A function per row lets
  // one table cover setting, deleting and erasing.
  std::function<void(IniText&)> act;
  std::string after;
};

// No result from WithValue means there is nothing to change, and t then keeps its text. A row
// can't tell that from a new text equal to the old one; NothingToChangeGivesNoNewText looks at the
// optional itself.
void Set(IniText& t, const char* s, const char* k, const char* v) {
  // The new text is a string of its own, held in out, so Assign does not read from the text it
  // replaces.
  if (std::optional<std::string> out = t.WithValue(s, k, v)) t.Assign(*out);
}

// Takes out one line, the first match in the first section of that name. After deleting k from
// "k=1, k=2" the second line remains, and reading k then gives 2.
void DeleteKey(IniText& t, const char* s, const char* k) {
  if (std::optional<std::string> out = t.WithoutKey(s, k)) t.Assign(*out);
}

// A section runs from its header to the next header or the end of the text, so its comments and
// blank lines go with it. Text above the first header belongs to no section and stays. Of two
// sections with one name the first goes and the second takes its place.
void EraseSection(IniText& t, const char* s) {
  if (std::optional<std::string> out = t.WithoutSection(s)) t.Assign(*out);
}

// A new value replaces everything from the first non-blank after '=' to the end of the line. An
// inline "; note" goes as well, since reading treats it as part of the value. A new key goes after
// the last non-blank line of its section, where a comment counts as non-blank, so the blank lines
// before the next header stay below it.
TEST(IniTextTest, OnlyTheLinesConcernedChange) {
  // New lines take the line break of the first line, not of their neighbour: "[a]\nx=1\r\n" gets
  // "k=v\n". A text without a break gets CR LF. If the line above the new one has no break, it is
  // given one first, so "[a]\r\nx=1" becomes "[a]\r\nx=1\r\nk=v\r\n".
  const EditRow rows[] = {
      {"existing key keeps text up to '=' and the blanks after it",
       "[s]\r\nk  =\t old ; note\r\nj=1\r\n",
       [](IniText& t) { Set(t, "s", "k", "new"); },
       "[s]\r\nk  =\t new\r\nj=1\r\n"},
      {"existing key with empty value", "[s]\nk =\nj=1\n",
       [](IniText& t) { Set(t, "s", "k", "v"); }, "[s]\nk =v\nj=1\n"},
      {"existing key set to empty text", "[s]\nk = old\n",
       [](IniText& t) { Set(t, "s", "k", ""); }, "[s]\nk = \n"},
      {"existing key on last line without break", "[s]\r\nk=1",
       [](IniText& t) { Set(t, "s", "k", "2"); }, "[s]\r\nk=2"},
      {"existing key keeps an odd line break", "[s]\r\nk=1\r\r\nj=2\n",
       [](IniText& t) { Set(t, "s", "k", "3"); }, "[s]\r\nk=3\r\r\nj=2\n"},
      {"first of duplicate keys", "[s]\nk=1\nk=2\n",
       [](IniText& t) { Set(t, "s", "k", "9"); }, "[s]\nk=9\nk=2\n"},
      {"first of duplicate sections", "[s]\nk=1\n[s]\nk=2\n",
       [](IniText& t) { Set(t, "s", "k", "9"); }, "[s]\nk=9\n[s]\nk=2\n"},
      {"names matched without case, spelling kept", "[SeC]\nKeY=1\n",
       [](IniText& t) { Set(t, "sec", "key", "2"); }, "[SeC]\nKeY=2\n"},
      {"parent list and comments kept",
       "; top\n#include \"x.ltx\"\n[x]:base ; c\n  k = 1\nitem\n",
       [](IniText& t) { Set(t, "x", "k", "2"); },
       "; top\n#include \"x.ltx\"\n[x]:base ; c\n  k = 2\nitem\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[s]\r\nk=1\r\n",
       [](IniText& t) { Set(t, "s", "k", "2"); }, "\xEF\xBB\xBF[s]\r\nk=2\r\n"},
      {"NUL elsewhere kept", WithNul("[s]\r\na=x", "\r\nk=1\r\n"),
       [](IniText& t) { Set(t, "s", "k", "2"); },
       WithNul("[s]\r\na=x", "\r\nk=2\r\n")},
      {"new key after the last non-blank line of its section",
       "[a]\nx=1\n\n\n[b]\ny=2\n", [](IniText& t) { Set(t, "a", "k", "v"); },
       "[a]\nx=1\nk=v\n\n\n[b]\ny=2\n"},
      {"new key after a trailing comment and item",
       "[a]\nx=1\nitem\n; c\n \t\n[b]\n",
       [](IniText& t) { Set(t, "a", "k", "v"); },
       "[a]\nx=1\nitem\n; c\nk=v\n \t\n[b]\n"},
      {"new key in a section of only its header", "[a]\r\n[b]\r\n",
       [](IniText& t) { Set(t, "a", "k", "v"); }, "[a]\r\nk=v\r\n[b]\r\n"},
      {"new key in the last section", "[a]\nx=1\n[b]\ny=2\n\n",
       [](IniText& t) { Set(t, "b", "k", "v"); },
       "[a]\nx=1\n[b]\ny=2\nk=v\n\n"},
      {"new key after a last line without break", "[a]\r\nx=1",
       [](IniText& t) { Set(t, "a", "k", "v"); }, "[a]\r\nx=1\r\nk=v\r\n"},
      {"new key after a header without break", "[a]",
       [](IniText& t) { Set(t, "a", "k", "v"); }, "[a]\r\nk=v\r\n"},
      {"new key with the name trimmed", "[a]\n",
       [](IniText& t) { Set(t, " a ", " k ", "v"); }, "[a]\nk=v\n"},
      {"new key ends like the first line (LF)", "[a]\nx=1\r\n",
       [](IniText& t) { Set(t, "a", "k", "v"); }, "[a]\nx=1\r\nk=v\n"},
      {"new key ends like the first line (CR)", "[a]\rx=1\r",
       [](IniText& t) { Set(t, "a", "k", "v"); }, "[a]\rx=1\rk=v\r"},
      {"new key into the first duplicate section", "[s]\nx=1\n[s]\ny=2\n",
       [](IniText& t) { Set(t, "s", "k", "v"); }, "[s]\nx=1\nk=v\n[s]\ny=2\n"},
      {"new section at the end", "[a]\nx=1\n\n",
       [](IniText& t) { Set(t, "b", "k", "v"); }, "[a]\nx=1\n\n[b]\nk=v\n"},
      {"new section after a last line without break", "[a]\nx=1",
       [](IniText& t) { Set(t, "b", "k", "v"); }, "[a]\nx=1\n[b]\nk=v\n"},
      {"new section in an empty file", "",
       [](IniText& t) { Set(t, "s", "k", "v"); }, "[s]\r\nk=v\r\n"},
      {"new section after a byte-order mark only", "\xEF\xBB\xBF",
       [](IniText& t) { Set(t, "s", "k", "v"); }, "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
      {"new section in a file without break", "; only a comment",
       [](IniText& t) { Set(t, "s", "k", "v"); },
       "; only a comment\r\n[s]\r\nk=v\r\n"},
      {"new section with brackets in its name", "",
       [](IniText& t) { Set(t, "Weapons [HD]", "k", "v"); },
       "[Weapons [HD]]\r\nk=v\r\n"},
      {"key before any header is not the section's", "k=1\n",
       [](IniText& t) { Set(t, "s", "k", "2"); }, "k=1\n[s]\nk=2\n"},
      {"delete key", "[s]\r\nk=1\r\nj=2\r\n",
       [](IniText& t) { DeleteKey(t, "s", "K"); }, "[s]\r\nj=2\r\n"},
      {"delete key on last line without break", "[s]\nj=2\nk=1",
       [](IniText& t) { DeleteKey(t, "s", "k"); }, "[s]\nj=2\n"},
      {"delete first of duplicate keys", "[s]\nk=1\nk=2\n",
       [](IniText& t) { DeleteKey(t, "s", "k"); }, "[s]\nk=2\n"},
      {"delete key in the first duplicate section", "[s]\na=1\n[s]\nk=2\n",
       [](IniText& t) { DeleteKey(t, "s", "k"); }, "[s]\na=1\n[s]\nk=2\n"},
      {"delete missing key", "[s]\nk=1\n",
       [](IniText& t) { DeleteKey(t, "s", "j"); }, "[s]\nk=1\n"},
      {"delete key of missing section", "[s]\nk=1\n",
       [](IniText& t) { DeleteKey(t, "t", "k"); }, "[s]\nk=1\n"},
      {"erase middle section", "; top\n[a]\nx=1\n\n[b]\ny=2\n; c\n[c]\nz=3",
       [](IniText& t) { EraseSection(t, "B"); }, "; top\n[a]\nx=1\n\n[c]\nz=3"},
      {"erase first section", "; top\n[a]\nx=1\n\n[b]\ny=2\n",
       [](IniText& t) { EraseSection(t, "a"); }, "; top\n[b]\ny=2\n"},
      {"erase last section", "[a]\r\nx=1\r\n[b]\r\ny=2",
       [](IniText& t) { EraseSection(t, "b"); }, "[a]\r\nx=1\r\n"},
      {"erase section of only its header", "[a]\n[b]\nk=1\n",
       [](IniText& t) { EraseSection(t, "a"); }, "[b]\nk=1\n"},
      {"erase first of duplicate sections", "[s]\nk=1\n[s]\nk=2\n",
       [](IniText& t) { EraseSection(t, "s"); }, "[s]\nk=2\n"},
      {"erase section after a byte-order mark", "\xEF\xBB\xBF[a]\nx=1\n[b]\n",
       [](IniText& t) { EraseSection(t, "a"); }, "\xEF\xBB\xBF[b]\n"},
      {"erase missing section", "[a]\nx=1\n",
       [](IniText& t) { EraseSection(t, "b"); }, "[a]\nx=1\n"},
  };
  for (const EditRow& row : rows) {
    IniText text(row.before);
    row.act(text);
    // Compares the whole text, so a change to a byte outside the edited lines, such as a
    // byte-order mark, a NUL or an odd line break, also fails the row.
    EXPECT_EQ(text.text(), row.after) << row.name;
  }
}

// Callers can take an empty optional to mean that nothing needs to be saved, so these cases test
// the optional and not the text.
TEST(IniTextTest, NothingToChangeGivesNoNewText) {
  const IniText text("[s]\nk = \"a b\"\n");
  // The names match without regard to case, and the value equals what Read gives once the quotes
  // are off.
  EXPECT_FALSE(text.WithValue("S", "K", "a b"));
  // The value spelled with its quotes equals what already stands in the line, so this too changes
  // nothing.
  EXPECT_FALSE(text.WithValue("s", "k", "\"a b\""));
  EXPECT_FALSE(text.WithoutKey("s", "j"));
  EXPECT_FALSE(text.WithoutKey("t", "k"));
  EXPECT_FALSE(text.WithoutSection("t"));
  // The counterpart to the lines above: a value that does differ must give a new text, or
  // returning nothing each time would pass.
  EXPECT_TRUE(text.WithValue("s", "k", "a"));
}

// Sections are counted from 0 in text order and are moved by index, because a name can occur
// twice. The second index is the place the section has after the move: with two sections, 0 to 1
// swaps them.
TEST(IniTextTest, SectionsMoveWhole) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Row {
    const char* name;
    std::string text;
    size_t from;
    size_t to;
    // Empty where no move takes place: the same place, or an index at or past the number of
    // sections.
    std::optional<std::string> expected;
  };
  // In the third row "[b]\r\nk=2" ends without a break. Moved to the front as it is, it would run
  // into "[a]", so it is given the CR LF of the first line. In the fourth row "[x" has no ']' and
  // is no header, so the text has two sections and that line travels with [a].
  const Row rows[] = {
      {"text above the first header and a byte-order mark stay on top",
       bom + ";c\n[a]\nk=1\n[b]\nk=2\n", 1, 0,
       bom + ";c\n[b]\nk=2\n[a]\nk=1\n"},
      {"a name given twice moves by index", "[a]\nk=1\n[b]\n[a]\nk=3\n", 2, 0,
       "[a]\nk=3\n[a]\nk=1\n[b]\n"},
      {"a last section without a break gets the first line's break",
       "[a]\r\nk=1\r\n[b]\r\nk=2", 1, 0, "[b]\r\nk=2\r\n[a]\r\nk=1\r\n"},
      {"a header-like line without ']' is part of its section",
       "[a]\n[x\n[b]\n", 0, 1, "[b]\n[a]\n[x\n"},
      {"same place", "[a]\n[b]\n", 1, 1, std::nullopt},
      {"from out of range", "[a]\n[b]\n", 2, 0, std::nullopt},
      {"to out of range", "[a]\n[b]\n", 0, 2, std::nullopt},
      {"no sections", ";only\n", 0, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IniText(row.text).WithSectionMoved(row.from, row.to),
              row.expected)
        << row.name;
  }
}

// The refused names and values would not read back as written. A line break would split the line,
// '=' in a key would move the point where the value starts, and a key that begins with ';' or '['
// would look like a comment or a header. Blanks before the '[' do not help, as blanks around names
// are ignored. An empty key is allowed, matching the "=v" line that Keys lists.
TEST(IniTextTest, WhatCanBeWritten) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    bool writable;
  } rows[] = {
      {"s", "k", "v", true},    {"s", " k ", " v", true},
      {"s", "", "v", true},     {"s\n", "k", "v", false},
      {"s", "k\r", "v", false}, {"s", "k", "a\r\nb", false},
      {"s", "a=b", "v", false}, {"s", ";k", "v", false},
      {"s", " [k", "v", false}, {"", " \xEF\xBB\xBFk", "v", false},
  };
  for (const auto& row : rows) {
    // These rows have no name, so the three inputs are printed to tell which one failed.
    EXPECT_EQ(IniText::CanWrite(row.section, row.key, row.value), row.writable)
        << row.section << "|" << row.key << "|" << row.value;
  }
}

}  // namespace
}  // namespace mirvald
