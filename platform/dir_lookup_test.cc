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

#include "platform/extract_folder.h"
#include "platform/file_facts.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/steady_folders.h"
#include "platform/text.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Reads the folder anew, past the kept listing. The results are compared as vectors, so order
// counts too: this relies on ListFolder giving names sorted by their bytes, as KeptMatches does.
std::vector<std::string> Fresh(const std::string& folder,
                               const std::string& pattern) {
  std::vector<std::string> names;
  for (const std::string& name : ListFolder(folder)) {
    if (WildcardMatch(pattern, name)) names.push_back(name);
  }
  return names;
}

// The first KeptMatches call reads the folder and sets the watch; later calls should answer from
// that listing with the queued changes applied. An event lost or applied to the wrong spelling
// shows as a difference from Fresh.
TEST(KeptMatchesTest, SameAsReadingTheFolderAgain) {
  TempDir dir;
  const std::string folder = dir.str();
  for (const char* name : {"p1w0_1.dds", "p1w0_2.DDS", "P1W0_3.dds", "p1_1.ltx",
                           "p10w0_1.dds", "a", "a.b", "readme.txt"}) {
    dir.Write(name, "x");
  }
  // The patterns vary the literal lead by which the kept listing narrows its search. "p1w0_*.dds"
  // is cut before the star, so p10w0_1.dds is not even looked at; "a.*" first loses its ".*", so
  // the plain name a is a candidate too; "*.*" leaves an empty lead, so every name is tried.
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
         // Both spellings fold to the same key, so the listing has to swap a.b for A.B under it,
         // not keep both.
         fs::rename(dir / "a.b", dir / "A.B");
       }},
      {"changed by another process",
       [&] {
         // std::system returns after the shell has ended, so both changes are finished before the
         // next look-up, which has to learn of them from the system.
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
      // Nothing can be compared on Windows or where the folder cannot be watched.
      if (!kept) GTEST_SKIP() << "no kept listings on this system";
      EXPECT_EQ(*kept, Fresh(folder, pattern)) << step << ", " << pattern;
    }
  }
}

// On POSIX the two look-ups go different ways: the single one asks the file system for the exact
// spelling first, while the batch takes plain names from the kept listing and passes the rest to
// the single one.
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
  // On a case-sensitive system "Readme.Txt" has two entries that fold alike and gets README.TXT,
  // since R sorts before r. The 300 letters exceed NAME_MAX, and "a/b", "", "." and ".." are no
  // plain entry names, so the batch hands these to the single look-up; the answers must still come
  // in the order asked.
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
    // The second round must see these changes: "config" now gives CONFIG, "missing" is found, and
    // "readme.txt" falls back to README.TXT on a case-sensitive system.
    if (round == 0) {
      fs::remove(dir / "Config");
      dir.Write("CONFIG", "x");
      dir.Write("missing", "x");
      fs::rename(dir / "readme.txt", dir / "readme.old");
    }
  }
  // In a folder that is not there, too.
  const std::string none = folder + "/none";
  // The folder counts as unreadable here, and the batch still owes one empty answer per plain
  // name, so that the sizes agree.
  const std::vector<std::optional<std::string>> all =
      FindEntriesNoCase(none, names);
  ASSERT_EQ(all.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(all[i], FindEntryNoCase(none, names[i])) << names[i];
  }
}

// What a fresh reading of the folder says FindEntryNoCase gives: the exact
// spelling, else the byte-wise smallest entry that folds alike.
std::optional<std::string> Listed(const std::string& folder,
                                  const std::string& name) {
  // Relies on ListFolder's byte order: the first entry that folds alike is the smallest. The loop
  // goes on after it, because the exact spelling may come later: with C.TXT and c.txt there,
  // "c.txt" meets C.TXT first and still returns c.txt.
  std::optional<std::string> found;
  for (const std::string& entry : ListFolder(folder)) {
    if (entry == name) return entry;
    if (!found && FoldedName(entry) == FoldedName(name)) found = entry;
  }
  return found;
}

// While the folders are steady, what the program itself made, removed and
// renamed is found as a fresh reading finds it.
TEST(FindEntryNoCaseTest, FollowsTheProgramsOwnChangesWhileFoldersAreSteady) {
  // Each step builds on what the earlier ones left, so their order matters. The expected answers
  // are read from the folder after each step, not written down, so a new step needs no table of
  // results.
  TempDir dir;
  // Found, not made, by the program.
  dir.Write("found.txt", "f");
  dir.Write("Kept.txt", "k");
  const std::string folder = dir.str();
  SteadyFolders steady;
  // A name as written where the system finds it so (Windows, under any
  // letter case), else as spelled on disk.
  auto at = [&](const char* name) {
    const std::string written = JoinNative(folder, name);
    if (EntryExists(written)) return written;
    // With nothing that folds alike, the name is taken as written, which is how some steps name a
    // new entry. After the first step, at("A.TXT") leads to a.txt.
    return JoinNative(folder, Listed(folder, name).value_or(name));
  };
  auto extract = [&](const std::vector<std::string>& names) {
    std::unique_ptr<ExtractFolder> into = ExtractFolder::Open(folder);
    ASSERT_NE(into, nullptr);
    std::vector<bool> there;
    // Files are created under the spellings that come back, not the names asked for, since a name
    // may already be there in another case. Each is staged, filled and only then committed.
    for (const std::string& spelling : into->ExistingSpellings(names, &there)) {
      int error = 0;
      std::unique_ptr<StagedFile> file = into->CreatePending(spelling, &error);
      ASSERT_NE(file, nullptr) << spelling;
      ASSERT_TRUE(file->Append("x", 1, &error)) << spelling;
      ASSERT_TRUE(file->CommitAs(spelling, false, &error)) << spelling;
    }
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"extracted",
       [&] {
         extract({"a.txt", "B.txt", "c.txt", "d.txt"});
       }},
      {"removed under another case",
       [&] { ASSERT_EQ(RemoveFile(at("A.TXT")), 0); }},
      {"renamed",
       [&] { ASSERT_EQ(RenameEntry(at("B.txt"), at("e.txt"), false), 0); }},
      {"renamed onto one that was made",
       [&] { ASSERT_EQ(RenameEntry(at("e.txt"), at("c.txt"), true), 0); }},
      {"extracted again under another case",
       [&] {
         extract({"C.TXT", "a.txt", "E.txt"});
       }},
      {"renamed to another case",
       [&] {
         // The target is joined directly: at("e.TXT") would lead to the existing E.txt, and the
         // rename would change nothing.
         ASSERT_EQ(RenameEntry(at("E.txt"), JoinNative(folder, "e.TXT"), false),
                   0);
       }},
      {"copied onto",
       [&] { ASSERT_EQ(CopyRegularFile(at("a.txt"), at("d.txt"), true), 0); }},
      {"a folder in the place of a file",
       [&] {
         // The second at runs after the removal, so it finds no match and gives D.txt as written:
         // the folder's spelling differs from the file's.
         ASSERT_EQ(RemoveFile(at("d.txt")), 0);
         ASSERT_EQ(MakeFolder(at("D.txt")), 0);
       }},
      {"the folder removed", [&] { ASSERT_TRUE(RemoveTree(at("d.txt"))); }},
      {"linked under a new name",
       [&] {
         const std::string link = JoinNative(folder, "F.txt");
         // Not every file system has hard links; a copy makes the same name appear, which is what
         // the look-ups check.
         if (MakeHardLink(at("a.txt"), link) != 0) {
           ASSERT_EQ(CopyRegularFile(at("a.txt"), link, false), 0);
         }
       }},
      {"copied under a new name",
       [&] {
         ASSERT_EQ(
             CopyRegularFile(at("a.txt"), JoinNative(folder, "g.TXT"), false),
             0);
       }},
      {"renamed to a new name",
       [&] {
         ASSERT_EQ(RenameEntry(at("G.txt"), JoinNative(folder, "H.txt"), false),
                   0);
       }},
      {"copied onto under another case",
       [&] { ASSERT_EQ(CopyRegularFile(at("a.txt"), at("h.TXT"), true), 0); }},
      {"a folder made", [&] { ASSERT_EQ(MakeFolder(at("Sub")), 0); }},
      {"a link removed", [&] { ASSERT_EQ(RemoveFile(at("f.txt")), 0); }},
      {"the new folder renamed",
       [&] {
         ASSERT_EQ(RenameEntry(at("sub"), JoinNative(folder, "Sub2"), false),
                   0);
       }},
      {"a folder made where one was",
       [&] { ASSERT_EQ(MakeFolder(JoinNative(folder, "SUB")), 0); }},
      {"a file found removed",
       [&] { ASSERT_EQ(RemoveFile(at("FOUND.TXT")), 0); }},
      {"a file found renamed to another case",
       [&] {
         ASSERT_EQ(
             RenameEntry(at("kept.txt"), JoinNative(folder, "KEPT.txt"), false),
             0);
       }},
      {"made again where a found one was",
       [&] {
         // By now found.txt is gone, so look-ups must give the new spelling, Found.txt, and not
         // the one removed.
         ASSERT_EQ(CopyRegularFile(at("a.txt"), JoinNative(folder, "Found.txt"),
                                   false),
                   0);
       }},
  };
  // Several spellings of a name ask for exact hits, folded hits and misses: once B.txt has become
  // e.txt, both "b.txt" and "B.txt" must give nothing.
  const char* const names[] = {
      "a.txt",    "A.TXT",   "b.txt",     "B.txt",     "c.txt",     "C.TXT",
      "d.txt",    "D.txt",   "e.txt",     "E.txt",     "f.txt",     "F.txt",
      "g.txt",    "G.TXT",   "h.txt",     "H.txt",     "sub",       "Sub",
      "SUB",      "Sub2",    "found.txt", "Found.txt", "FOUND.TXT", "Kept.txt",
      "kept.txt", "KEPT.txt"};
  for (const auto& [step, change] : steps) {
    // A failed ASSERT inside a step leaves only that step's function; the look-ups below still
    // run, against whatever the folder then holds.
    change();
    for (const char* name : names) {
      EXPECT_EQ(FindEntryNoCase(folder, name), Listed(folder, name))
          << step << ", " << name;
    }
  }
}

}  // namespace
}  // namespace mirvald
