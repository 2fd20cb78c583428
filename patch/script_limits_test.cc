/*
 * Checks that CountLines agrees with SplitLines on mixed line ends, and that ReadScript accepts a
 * script at exactly each limit but refuses one line or byte more.
 */
#include "patch/script_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/string_list.h"
#include "platform/error.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

TEST(ScriptLimitsTest, LinesAreCountedAsTheLineListSplitsThem) {
  // In "\r\r\n\n" the breaks are CR, CR LF and LF, which makes three lines.
  for (const std::string text :
       {"", "a", "a\r\n", "a\r\nb", "\n\n\n", "\r\r\n\n", "a\rb\nc\r\nd", "x\r",
        "\r\n\r\n"}) {
    EXPECT_EQ(CountLines(text), SplitLines(text).size()) << text;
  }
}

TEST(ScriptLimitsTest, ScriptsBeyondTheLimitsAreRefused) {
  testing::TempDir dir;
  struct Row {
    const char* name;
    std::string bytes;
    std::string error;  // empty: read
  };
  // The size rows hold no line break and count as one line, so only the size limit can refuse
  // them.
  const Row rows[] = {
      {"a real script", "CreateDir@.\\gamedata@\r\n", ""},
      {"exactly the lines allowed", std::string(kMaxScriptLines, '\n'), ""},
      {"a line more", std::string(kMaxScriptLines + 1, '\n'),
       "Patch script \"s.patch\" has more than 1000000 lines: refused"},
      {"exactly the size allowed", std::string(kMaxScriptBytes, 'x'), ""},
      {"a byte more", std::string(kMaxScriptBytes + 1, 'x'),
       "Patch script \"s.patch\" is larger than 16 MiB: refused"},
  };
  for (const Row& row : rows) {
    dir.Write("s.patch", row.bytes);
    const std::string native = (dir / "s.patch").string();
    try {
      EXPECT_EQ(ReadScript(native, "s.patch"), row.bytes) << row.name;
      // Reached only when nothing was thrown, so a row that expects a refusal fails here.
      EXPECT_EQ(row.error, "") << row.name;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), row.error) << row.name;
    }
  }
  EXPECT_THROW(ReadScript((dir / "none.patch").string(), "none.patch"), Error);
}

}  // namespace
}  // namespace mirvald
