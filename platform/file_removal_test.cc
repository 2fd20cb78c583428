#include "platform/file_removal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_facts.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::Listing;
using testing::TempDir;

// The name goes at once, as RemoveFile removes it; another name of the file
// keeps it whole; what RemoveFile refuses is refused the same way.
TEST(RemoveFileFreeingLaterTest, RemovesTheNameAsRemoveFileDoes) {
  TempDir dir;
  dir.Write("only.bin", std::string(1 << 20, 'x'));
  dir.Write("shared.bin", "shared");
  ASSERT_EQ(MakeHardLink(JoinNative(dir.str(), "shared.bin"),
                         JoinNative(dir.str(), "other.bin")),
            0);
  ASSERT_EQ(MakeFolder(JoinNative(dir.str(), "folder")), 0);
  struct Case {
    const char* name;
    bool removed;
  } const cases[] = {
      {"only.bin", true},
      {"shared.bin", true},
      {"missing.bin", false},
      {"folder", false},
  };
  for (const Case& c : cases) {
    const std::string path = JoinNative(dir.str(), c.name);
    const int expected = c.removed ? 0 : RemoveFile(path);
    EXPECT_EQ(RemoveFileFreeingLater(path), expected) << c.name;
    EXPECT_FALSE(c.removed && dir.Exists(c.name)) << c.name;
  }
  EXPECT_EQ(dir.Read("other.bin"), "shared");
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{"folder", "other.bin"}));
}

}  // namespace
}  // namespace mirvald
