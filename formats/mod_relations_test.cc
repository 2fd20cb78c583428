/*
 * Checks the parsing of both line formats with their problem texts, the order of versions, and the
 * way from entries to a joined value and back. The tests call the public functions on literal text
 * and touch no files.
 */
#include "formats/mod_relations.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mirvald {
namespace {

TEST(ModRelationsTest, ParsedLines) {
  std::vector<std::string> problems;
  const std::vector<Requirement> needs = ParseRequires(
      "base\r\n  guns 2.1  \r\n; a comment\r\n\r\n# another\r\nBig Guns\r\n"
      "sky v3\r\nsounds 1.0b\r\nbad:name\r\nmaps 2 \r\n",
      &problems);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"base", ""},  {"guns", "2.1"},    {"Big Guns", ""},
      {"sky", "v3"}, {"sounds", "1.0b"}, {"maps", "2"}};
  // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
  ASSERT_EQ(needs.size(), expected.size());
  for (size_t i = 0; i < needs.size(); ++i) {
    EXPECT_EQ(needs[i].file_name, expected[i].first) << i;
    EXPECT_EQ(needs[i].version, expected[i].second) << i;
  }
  EXPECT_EQ(problems,
            std::vector<std::string>{
                "requires.txt line 9: 'bad:name' is no mod's file name "
                "(info.txt's first line)"});
  // The parsers append to the list and do not empty it.
  problems.clear();
  // A conflict has no version, so the whole line with its blank is the name.
  EXPECT_EQ(ParseConflicts("old guns\n\nx/y\n", &problems),
            std::vector<std::string>{"old guns"});
  EXPECT_EQ(problems, std::vector<std::string>{
                          "conflicts.txt line 3: 'x/y' is no mod's file name "
                          "(info.txt's first line)"});
}

TEST(ModRelationsTest, VersionsCompare) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"1.0", "1.0", 0},  {"1.10", "1.9", 1},   {"2", "1.9.9", 1},
      {"2.0b", "2.0", 1}, {"v2", "2", 0},       {"2.0.1", "2.0", 1},
      {"01.2", "1.2", 0}, {"1.0a", "1.0b", -1}, {"-", "1.0", -1},
      {"2.a", "2.1", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    // Swapped arguments must give the opposite sign, so each row covers both directions.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.order) << c.b << " " << c.a;
  }
}

TEST(ModRelationsTest, CatalogueValuesRoundTrip) {
  const std::vector<Requirement> needs = {{"base", "1.5"}, {"Big Guns", ""}};
  EXPECT_EQ(RequiresValue(needs), "base 1.5|Big Guns");
  // Blanks around the entries and the '|' at the end must not add an entry or change a name.
  const std::vector<Requirement> back =
      RequiresFromValue(" base 1.5 | Big Guns|");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].file_name, "base");
  EXPECT_EQ(back[0].version, "1.5");
  EXPECT_EQ(back[1].file_name, "Big Guns");
  EXPECT_EQ(back[1].version, "");
  EXPECT_EQ(ConflictsValue({"a", "b c"}), "a|b c");
  EXPECT_EQ(ConflictsFromValue("a|b c"),
            (std::vector<std::string>{"a", "b c"}));
  EXPECT_TRUE(RequiresFromValue("").empty());
}

}  // namespace
}  // namespace mirvald
