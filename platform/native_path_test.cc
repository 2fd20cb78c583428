// A folder named on a command line, as the window and the tool take it.
#include "platform/native_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::TempDir;

TEST(FolderArgumentTest, BecomesTheAbsoluteGameFolder) {
  TempDir temp;
  temp.Write("game/bin/x.txt", "x");
  const std::string base = temp.str();
  const std::string game = JoinNative(base, "game");
  // The root of the folder's own path ("/" or "C:\"): kept whole.
  const std::string root = base.substr(0, NativeRootLength(base));
  struct Row {
    const char* name;
    std::string arg;
    std::optional<std::string> folder;
  };
  const Row rows[] = {
      {"relative", "game", game},
      {"relative with a separator at its end",
       "game" + std::string(1, kNativeSeparator), game},
      {"absolute", game, game},
      {"through . and ..", "game/bin/../.", game},
      {"'/'-separated", "game/bin", JoinNative(game, "bin")},
      {"the root", root, root},
      {"a file", "game/bin/x.txt", std::nullopt},
      {"missing", "nowhere", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FolderArgument(base, row.arg), row.folder) << row.name;
  }
}

TEST(FolderArgumentTest, PathsAreTakenFromTheBaseNotTheCurrentFolder) {
  TempDir temp;
  const std::string base = temp.str();
  EXPECT_EQ(AbsoluteNativeFrom(base, "a.mvmd"), JoinNative(base, "a.mvmd"));
  const std::string elsewhere = JoinNative(base, "x");
  EXPECT_EQ(AbsoluteNativeFrom("/unused", elsewhere), elsewhere);
  // Rooted without a drive: on the base's drive (on POSIX simply the path).
  const std::string rooted = base.substr(NativeRootLength(base) - 1);
  EXPECT_EQ(AbsoluteNativeFrom(base, rooted), base);
}

}  // namespace
}  // namespace mirvald
