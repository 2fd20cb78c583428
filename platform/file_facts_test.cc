#include "platform/file_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::TempDir;

// ReadFactsIn of names in folder gives, name by name, what ReadFacts of the
// path gives.
void ExpectAsReadFacts(const std::string& folder,
                       const std::vector<std::string>& names,
                       const std::string& where) {
  std::vector<FileFacts> facts;
  const std::vector<int> results = ReadFactsIn(folder, names, &facts);
  ASSERT_EQ(results.size(), names.size()) << where;
  ASSERT_EQ(facts.size(), names.size()) << where;
  for (size_t i = 0; i < names.size(); ++i) {
    FileFacts one;
    const int result = ReadFacts(JoinNative(folder, names[i]), false, &one);
    EXPECT_EQ(results[i], result) << where << ", " << names[i];
    EXPECT_EQ(facts[i], one) << where << ", " << names[i];
  }
}

TEST(ReadFactsInTest, GivesWhatReadFactsOfEachPathGives) {
  TempDir dir;
  dir.Write("a.txt", "aaa");
  dir.Write("B.ltx", std::string(70000, 'b'));
  dir.Write("ro.txt", "r");
  dir.Write("sub/inner.txt", "inner");
  dir.Write("\xd0\xb4\xd0\xb0.txt", "cyrillic");
  dir.Write(std::string(200, 'l') + ".txt", "long");
  ASSERT_TRUE(testing::SetMode(dir / "ro.txt", 0444));
  if (testing::CanMakeSymbolicLinks()) {
    std::error_code ec;
    std::filesystem::create_symlink("a.txt", dir / "link", ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  const std::string folder = dir.str();
  // Files, a folder, a link, other letter cases (the same entries where the
  // system finds names so), missing names, names with more than one
  // element, and names that the system reads otherwise than as written
  // (not "..": the folder above changes as other programs run).
  const std::vector<std::string> names = {
      "a.txt",
      "B.ltx",
      "ro.txt",
      "sub",
      "link",
      "A.TXT",
      "b.LTX",
      "missing.txt",
      "sub/inner.txt",
      "sub/none.txt",
      "none/x.txt",
      "\xd0\xb4\xd0\xb0.txt",
      "a.txt.",
      "a.txt ",
      "*.txt",
      "a?txt",
      ".",
      "sub/..",
      "a.txt",
      std::string(200, 'l') + ".txt",
      "a.txt:stream",
      "",
  };
  ExpectAsReadFacts(folder, names, "the folder");
  // One name at a time, and a folder that is not there or is a file.
  for (const std::string& name : names) {
    ExpectAsReadFacts(folder, {name}, "one name");
  }
  ExpectAsReadFacts(JoinNative(folder, "none"), names, "a missing folder");
  ExpectAsReadFacts(JoinNative(folder, "a.txt"), names, "a file");
  ASSERT_TRUE(testing::SetMode(dir / "ro.txt", 0644));
}

TEST(ReadFactsInTest, FollowsChangesBetweenCalls) {
  TempDir dir;
  dir.Write("a.txt", "1");
  dir.Write("b.txt", "2");
  const std::string folder = dir.str();
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  ExpectAsReadFacts(folder, names, "first");
  ASSERT_EQ(RemoveFile(JoinNative(folder, "a.txt")), 0);
  dir.Write("c.txt", "three");
  dir.Write("b.txt", "two, longer");
  ExpectAsReadFacts(folder, names, "after changes");
  std::vector<FileFacts> facts;
  ReadFactsIn(folder, names, &facts);
  EXPECT_EQ(facts[0].kind, EntryKind::kMissing);
  EXPECT_EQ(facts[1].size, 11u);
  EXPECT_EQ(facts[2].kind, EntryKind::kFile);
}

}  // namespace
}  // namespace mirvald
