/*
 * Tests the checks and the sorting on mods built in memory, and the reading of relations on
 * packages installed in a temporary folder. Mod makes an InstalledMod without touching the disk,
 * and the first three tests pass such lists straight to LaunchProblems and RequirementOrder. The
 * sorting test also feeds its result back to LaunchProblems, so the two must agree on what counts
 * as a wrong place. The last test goes the whole way from zip files through InstallMod and
 * ReadInstalledMods to InstallProblems.
 */
#include "catalogue/requirements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::TempDir;
using testing::ZipBuilder;

// Mods named by one letter, their file name the lower-case letter; needs
// as "b" or "b 2.0".
InstalledMod Mod(const std::string& name, std::vector<std::string> needs = {},
                 std::vector<std::string> conflicts = {}, bool marked = true,
                 std::string version = "1.0") {
  InstalledMod m;
  m.name = name;
  m.file_name = name;
  std::transform(m.file_name.begin(), m.file_name.end(), m.file_name.begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  m.version = version;
  m.marked = marked;
  for (const std::string& n : needs) {
    const size_t blank = n.find(' ');
    // "b 2.0" becomes file name b and version 2.0. In "b" the blank is npos, so substr takes the
    // whole text and the version stays empty, which sets no lower limit.
    m.relations.needs.push_back(
        {n.substr(0, blank),
         blank == std::string::npos ? "" : n.substr(blank + 1)});
  }
  m.relations.conflicts = conflicts;
  return m;
}

TEST(RequirementsTest, LaunchProblemsNameBothMods) {
  struct Case {
    const char* name;
    std::vector<InstalledMod> mods;
    bool marked_only;
    std::vector<std::string> problems;
  };
  // The mods stand in list order: B before A meets A's need of b, A before B is the misplaced
  // case. 1.9 against 1.10 shows that version parts are compared as numbers, since as text 1.9
  // would be the greater.
  const Case cases[] = {
      {"met", {Mod("B"), Mod("A", {"b 1.0"})}, false, {}},
      {"missing",
       {Mod("A", {"z"})},
       false,
       {"«A» needs «z», which is not installed"}},
      {"missing, with a version",
       {Mod("A", {"z 2"})},
       false,
       {"«A» needs «z» 2 or later, which is not installed"}},
      {"too old",
       {Mod("B", {}, {}, true, "1.9"), Mod("A", {"b 1.10"})},
       false,
       {"«A» needs «B» 1.10 or later; 1.9 is installed"}},
      {"placed after",
       {Mod("A", {"b"}), Mod("B")},
       false,
       {"«A» needs «B», which comes after it in the list"}},
      {"unmarked while only marked mods are launched",
       {Mod("B", {}, {}, false), Mod("A", {"b"})},
       true,
       {"«A» needs «B», which is not marked while only marked mods are "
        "launched"}},
      {"unmarked is launched when all are",
       {Mod("B", {}, {}, false), Mod("A", {"b"})},
       false,
       {}},
      {"an unmarked mod's needs do not count under marked only",
       {Mod("A", {"z"}, {}, false)},
       true,
       {}},
      {"a conflicting pair",
       {Mod("A", {}, {"b"}), Mod("B")},
       false,
       {"«A» conflicts with «B»; both are launched"}},
      {"declared by both, said once",
       {Mod("A", {}, {"b"}), Mod("B", {}, {"a"})},
       false,
       {"«A» conflicts with «B»; both are launched"}},
      {"one of the pair not launched",
       {Mod("A", {}, {"b"}), Mod("B", {}, {}, false)},
       true,
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LaunchProblems(c.mods, c.marked_only), c.problems) << c.name;
  }
}

TEST(RequirementsTest, SortMovesFewestEntries) {
  struct Case {
    const char* name;
    std::vector<InstalledMod> mods;
    std::string order;  // the names in the new order
    size_t moved;       // entries that left the others' order
  };
  // The names pin one order even where another would move as few entries: R, A, B, C, D would also
  // move only R, yet the case expects R just before C, no further up than needed.
  const Case cases[] = {
      {"in order already", {Mod("A"), Mod("B", {"a"}), Mod("C")}, "ABC", 0},
      {"a chain reversed",
       {Mod("A", {"b"}), Mod("B", {"c"}), Mod("C", {"d"}), Mod("D")},
       "DCBA",
       3},
      {"a chain with others between: the requirement moves up",
       {Mod("X"), Mod("A", {"b"}), Mod("Y"), Mod("B"), Mod("Z")},
       "XBAYZ",
       1},
      {"one requirement of many moves up",
       {Mod("A", {"r"}), Mod("B", {"r"}), Mod("C", {"r"}), Mod("R")},
       "RABC",
       1},
      {"a diamond",
       {Mod("Top", {"left", "right"}), Mod("Left", {"base"}),
        Mod("Right", {"base"}), Mod("Base")},
       "BaseLeftRightTop",
       2},
      {"a late requirement goes just before its dependant",
       {Mod("A"), Mod("B", {"a"}), Mod("C", {"r"}), Mod("D"), Mod("R")},
       "ABRCD",
       1},
      {"missing requirements are no constraint",
       {Mod("A", {"z"}), Mod("B")},
       "AB",
       0},
  };
  for (const Case& c : cases) {
    std::string cycle;
    std::optional<std::vector<size_t>> order = RequirementOrder(c.mods, &cycle);
    ASSERT_TRUE(order.has_value()) << c.name << ": " << cycle;
    std::string names;
    for (size_t i : *order) names += c.mods[i].name;
    EXPECT_EQ(names, c.order) << c.name;
    std::vector<InstalledMod> sorted;
    for (size_t i : *order) sorted.push_back(c.mods[i]);
    // Missing requirements may still be reported here, as in the last case; only a wrong place
    // counts.
    for (const std::string& p : LaunchProblems(sorted, false)) {
      EXPECT_EQ(p.find("comes after it"), std::string::npos) << c.name << p;
    }
    // The longest run of entries still in their old order.
    std::vector<size_t> longest(order->size(), 1);
    size_t kept = order->empty() ? 0 : 1;
    for (size_t i = 0; i < order->size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        // longest[i] is the length of the longest rising sequence of old indexes that ends at i,
        // gaps allowed. For Base, Left, Right, Top the indexes 3, 1, 2, 0 give 1, 1, 2, 1, so 2
        // are kept and 4 - 2 = 2 moved.
        if ((*order)[j] < (*order)[i]) {
          longest[i] = std::max(longest[i], longest[j] + 1);
        }
      }
      kept = std::max(kept, longest[i]);
    }
    EXPECT_EQ(order->size() - kept, c.moved) << c.name;
  }
}

TEST(RequirementsTest, ACycleIsNamed) {
  // X needs nothing and is done before the walk starts at A, so it must not show up in the text.
  std::string cycle;
  EXPECT_FALSE(RequirementOrder(
      {Mod("X"), Mod("A", {"b"}), Mod("B", {"c"}), Mod("C", {"a"})}, &cycle));
  EXPECT_EQ(cycle, "A -> B -> C -> A");
  EXPECT_FALSE(RequirementOrder({Mod("A", {"a"}), Mod("B", {"b"})}, &cycle) ==
               std::nullopt)
      << "needing oneself is no cycle";
}

// The relations come from the stored packages; install names what the
// new mod lacks and clashes with.
TEST(RequirementsTest, InstallProblemsFromStoredPackages) {
  TempDir game;
  GameFolder dir(game.str());
  CreateWorkFolders(dir);
  auto install = [&](const std::string& file, const std::string& name,
                     const std::string& version, const std::string& needs,
                     const std::string& conflicts) {
    ZipBuilder zip;
    zip.File("info.txt",
             testing::InfoText({file, name, "-", "-", version, "-"}));
    zip.File("main.patch", "");
    if (!needs.empty()) zip.File("requires.txt", needs);
    // In a folder inside the zip, unlike requires.txt, so the test also covers finding the file by
    // its base name.
    if (!conflicts.empty()) zip.File("data/conflicts.txt", conflicts);
    zip.Write(game / (file + ".mvmd"));
    // An ASSERT that fails in the lambda leaves only the lambda, so the check of mods.size() below
    // is what keeps mods[2] in range.
    ASSERT_TRUE(InstallMod(dir, (game / (file + ".mvmd")).string()).installed);
  };
  install("base", "Base", "1.2", "", "");
  install("oldguns", "Old guns", "1.0", "", "");
  // The needs and conflicts are file names, while the expected lines show section names; "maps"
  // appears as written because no installed mod has that file name.
  install("guns", "Guns", "2.0", "base 1.5\r\nmaps\r\n", "oldguns\r\n");
  const std::vector<InstalledMod> mods = ReadInstalledMods(dir);
  ASSERT_EQ(mods.size(), 3u);
  EXPECT_EQ(mods[2].relations.needs.size(), 2u);
  EXPECT_EQ(InstallProblems(mods, "Guns"),
            (std::vector<std::string>{
                "«Guns» needs «Base» 1.5 or later; 1.2 is installed",
                "«Guns» needs «maps», which is not installed",
                "«Guns» conflicts with «Old guns», which is installed"}));
  // Old guns declares nothing itself; the line comes from the conflict that Guns declares.
  EXPECT_EQ(InstallProblems(mods, "Old guns"),
            std::vector<std::string>{
                "«Old guns» conflicts with «Guns», which is installed"});
  // That Guns needs a newer Base is a problem of Guns alone: only a mod's own requirements are
  // checked.
  EXPECT_EQ(InstallProblems(mods, "Base"), std::vector<std::string>{});
}

}  // namespace
}  // namespace mirvald
