/*
 * Checks how SplitInfo divides an info.txt into six head lines and a description, and that neither
 * outgrows its limit. Each row gives the number of lines and the cut flag expected, and a common
 * loop then measures the lines that came back.
 */
#include "formats/info_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvald {
namespace {

// Exactly six lines, each with its break, so whatever a row appends starts the description.
const std::string kHead = "f\r\nName\r\nt\r\na\r\n1\r\n2\r\n";

TEST(InfoTextTest, HeadAndDescriptionWithinTheirBounds) {
  const std::string long_line(kMaxDescription + 10, 'x');
  // A description line that fits only in part, in UTF-8: cut between
  // characters.
  std::string cyrillic;
  while (cyrillic.size() < kMaxDescription) cyrillic += "я";
  struct Row {
    const char* name;
    std::string bytes;
    bool more;
    // Head lines included. An empty line costs 2 bytes, so 65536 / 2 = 32768 of the 200000 fit,
    // after the six head lines.
    size_t lines;
    bool cut;
  };
  const Row rows[] = {
      {"head only", kHead, false, 6, false},
      {"a short description", kHead + "one\ntwo\rthree", false, 9, false},
      {"LF and CR breaks", "a\nb\rc\r\nd\n\ne\nf\n", false, 7, false},
      {"fewer than six lines", "a\r\nb\r\n", false, 2, false},
      {"many line breaks", kHead + std::string(200000, '\n'), false,
       6 + kMaxDescription / 2, true},
      {"a description line too long", kHead + long_line, false, 7, true},
      {"a head line too long", long_line + "\r\n" + kHead, false, 7, true},
      {"read only in part", kHead + "desc", true, 7, true},
      {"UTF-8 cut between characters", kHead + cyrillic, false, 7, true},
  };
  for (const Row& row : rows) {
    const InfoLines info = SplitInfo(row.bytes, row.more);
    EXPECT_EQ(info.lines.size(), row.lines) << row.name;
    EXPECT_EQ(info.cut, row.cut) << row.name;
    size_t description = 0;
    for (size_t i = 0; i < info.lines.size(); ++i) {
      EXPECT_LE(info.lines[i].size(), kMaxDescription) << row.name << " " << i;
      // Counts as SplitInfo does, with 2 for CR LF: the overlong line is cut to 65534, and 65534 +
      // 2 just meets the limit.
      if (i >= 6) description += info.lines[i].size() + 2;
    }
    EXPECT_LE(description, kMaxDescription) << row.name;
  }
  const InfoLines cut = SplitInfo(kHead + cyrillic, false);
  // The text of 65536 bytes is cut to 65534, which is 32767 whole letters.
  EXPECT_EQ(cut.lines[6].size() % 2, 0u);  // whole two-byte characters
  EXPECT_EQ(SplitInfo(kHead + "one\ntwo\rthree", false).lines[8], "three");
}

}  // namespace
}  // namespace mirvald
