/*
 * Checks that a wait returns with the wanted files in place, that new files replace old ones of
 * the same name, and that destruction finishes the naming. Written prepares staged files without
 * names, and PendingNames then names them in a temporary folder. Since each file holds its own
 * name as content, reading it back shows that the right file got there.
 */
#include "formats/pending_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/staged_file.h"
#include "platform/text.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::Listing;
using testing::TempDir;

// Files written whole in folder, each with its name as its content, to be
// named there in the order given.
std::vector<PendingNames::File> Written(const TempDir& folder,
                                        const std::vector<std::string>& names) {
  int error = 0;
  std::shared_ptr<StagingFolder> staging =
      StagedFile::OpenFolder(folder.str(), &error);
  EXPECT_NE(staging, nullptr) << error;
  std::vector<PendingNames::File> files;
  for (const std::string& name : names) {
    std::unique_ptr<StagedFile> file = StagedFile::In(staging, &error);
    EXPECT_NE(file, nullptr) << name << ": " << error;
    EXPECT_TRUE(file->Append(name.data(), name.size(), &error)) << name;
    files.push_back({std::move(file), name, FoldedName(name),
                     JoinNative(folder.str(), name)});
  }
  return files;
}

TEST(PendingNamesTest, AWaitReturnsOnceWhatItNamesIsThere) {
  const std::vector<std::string> names = {"main.patch", "a.ltx", "B.dds",
                                          "c.dds", "d.txt"};
  // The list order matters: "*.dds" last matches c.dds, the fourth file, so that wait covers the
  // first four and d.txt may still be unnamed.
  struct Case {
    const char* what;
    std::vector<std::string> folded;
    std::vector<std::string> patterns;
    std::vector<std::string> there;  // at least these, once the wait returns
  } const cases[] = {
      {"one name", {"a.ltx"}, {}, {"a.ltx"}},
      {"a name in another letter case", {"b.dds"}, {}, {"B.dds"}},
      {"a pattern", {}, {"*.dds"}, {"B.dds", "c.dds"}},
      {"names and a pattern", {"d.txt"}, {"m*"}, {"main.patch", "d.txt"}},
      {"a name that no file has", {"e.ltx"}, {}, {}},
  };
  for (const Case& c : cases) {
    TempDir folder;
    PendingNames pending(Written(folder, names));
    pending.WaitFor(c.folded, c.patterns);
    // Checks only the files waited for, as the state of the others depends on timing here.
    for (const std::string& name : c.there) {
      EXPECT_EQ(folder.Read(name), name) << c.what << ": " << name;
    }
    pending.WaitAll();
    // The expected names are in byte order, so the capital of "B.dds" puts it first.
    EXPECT_EQ(Listing(folder.path()),
              (std::vector<std::string>{"B.dds", "a.ltx", "c.dds", "d.txt",
                                        "main.patch"}))
        << c.what;
  }
}

TEST(PendingNamesTest, NamesReplaceWhatIsThereAndTheEndWaitsForAll) {
  TempDir folder;
  folder.Write("a.ltx", "old");
  folder.Write("keep.ltx", "kept");
  { PendingNames pending(Written(folder, {"a.ltx", "b.ltx"})); }
  // No wait was called: the block above has ended, and the destructor joined the thread before
  // these reads.
  EXPECT_EQ(folder.Read("a.ltx"), "a.ltx");
  EXPECT_EQ(folder.Read("b.ltx"), "b.ltx");
  EXPECT_EQ(folder.Read("keep.ltx"), "kept");
  EXPECT_EQ(Listing(folder.path()),
            (std::vector<std::string>{"a.ltx", "b.ltx", "keep.ltx"}));
}

}  // namespace
}  // namespace mirvald
