// The kept listing's wildcard matches against a fresh reading of the folder,
// as files come, are replaced and go, by this process and by another.
#include "platform/dir_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> Fresh(const std::string& folder,
                               const std::string& pattern) {
  std::vector<std::string> names;
  for (const std::string& name : ListFolder(folder)) {
    if (WildcardMatch(pattern, name)) names.push_back(name);
  }
  return names;
}

TEST(KeptMatchesTest, SameAsReadingTheFolderAgain) {
  TempDir dir;
  const std::string folder = dir.str();
  for (const char* name : {"p1w0_1.dds", "p1w0_2.DDS", "P1W0_3.dds", "p1_1.ltx",
                           "p10w0_1.dds", "a", "a.b", "readme.txt"}) {
    dir.Write(name, "x");
  }
  const char* const patterns[] = {
      "p1w0_*.dds", "P1W0_*", "*.dds",    "*",     "*.*",
      "a.*",        "a?b",    "p1_?.ltx", "none*", "readme.txt"};
  // Each step changes the folder; the matches must follow it exactly.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"as made", [] {}},
      {"files added",
       [&] {
         dir.Write("p1w0_4.dds", "x");
         dir.Write("a.c", "x");
       }},
      {"a file replaced by rename",
       [&] {
         dir.Write("new.tmp", "y");
         fs::rename(dir / "new.tmp", dir / "p1w0_1.dds");
       }},
      {"files removed and renamed",
       [&] {
         fs::remove(dir / "P1W0_3.dds");
         fs::rename(dir / "a.b", dir / "A.B");
       }},
      {"changed by another process",
       [&] {
         const std::string command = "touch '" + folder +
                                     "/p1w0_9.dds' && rm '" + folder +
                                     "/p1_1.ltx'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       }},
  };
  for (const auto& [step, change] : steps) {
    change();
    for (const char* pattern : patterns) {
      std::optional<std::vector<std::string>> kept =
          KeptMatches(folder, pattern);
      if (!kept) GTEST_SKIP() << "no kept listings on this system";
      EXPECT_EQ(*kept, Fresh(folder, pattern)) << step << ", " << pattern;
    }
  }
}

TEST(FindEntriesNoCaseTest, SameAsLookingUpEachName) {
  TempDir dir;
  const std::string folder = dir.str();
  // A long s and a dotless i upper-case to ASCII letters.
  for (const char* name :
       {"Config", "readme.txt", "README.TXT", "Mixed.Ltx",
        "\xcf\xf0\xe8\xec\xe5\xf0.txt", "a", "long\xc5\xbf.txt",
        "dotle\xc5\xbfs\xc4\xb1.ltx", "Longer name.dds"}) {
    dir.Write(name, "x");
  }
  const std::vector<std::string> names = {"Config",
                                          "config",
                                          "CONFIG",
                                          "readme.txt",
                                          "Readme.Txt",
                                          "mixed.ltx",
                                          "missing",
                                          "a",
                                          "A",
                                          "Пример.txt",
                                          "пример.TXT",
                                          std::string(300, 'a'),
                                          "a/b",
                                          "readme.txt.",
                                          "readme.txt ",
                                          "README~1.TXT",
                                          "con",
                                          "Nul.txt",
                                          "longs.txt",
                                          "LONGS.TXT",
                                          "dotlessi.ltx",
                                          "longer name.DDS",
                                          "Longer name.",
                                          "",
                                          ".",
                                          ".."};
  // Looked up in the folder as made, and again after it changed.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::optional<std::string>> each;
    for (const std::string& name : names) {
      each.push_back(FindEntryNoCase(folder, name));
    }
    const std::vector<std::optional<std::string>> all =
        FindEntriesNoCase(folder, names);
    ASSERT_EQ(all.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(all[i], each[i]) << "round " << round << ", " << names[i];
    }
    if (round == 0) {
      fs::remove(dir / "Config");
      dir.Write("CONFIG", "x");
      dir.Write("missing", "x");
      fs::rename(dir / "readme.txt", dir / "readme.old");
    }
  }
  // In a folder that is not there, too.
  const std::string none = folder + "/none";
  const std::vector<std::optional<std::string>> all =
      FindEntriesNoCase(none, names);
  ASSERT_EQ(all.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(all[i], FindEntryNoCase(none, names[i])) << names[i];
  }
}

}  // namespace
}  // namespace mirvald
