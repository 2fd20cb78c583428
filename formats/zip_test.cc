/*
 * Builds small archives, extracts them into a work folder and compares the folder's names and
 * bytes with what should be there. The fixture keeps the archive beside the work folder, under one
 * temporary root, so that a file written to the wrong place shows in a listing. Damage is done to
 * the finished archive file by overwriting bytes without changing its length, or by cutting or
 * replacing the file. Tests that turn the fast paths off turn them on again after extracting,
 * because the switch outlasts the call. The last tests follow member names through several
 * encodings, down to finding the extracted file again.
 */
#include "formats/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/file_ops.h"
#include "formats/string_list.h"
#include "platform/fast_paths.h"
#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::TempDir;
using testing::ZipBuilder;

// Replaces the first occurrence of from in the file by to (same length).
void PatchBytes(const fs::path& file, const std::string& from,
                const std::string& to) {
  // The bytes must stand in the file as they are, so this reaches stored members but not deflated
  // text. Equal length keeps the offsets recorded in the archive valid. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  std::string bytes = testing::ReadBytes(file);
  size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << "bytes not found in " << file;
  bytes.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A game folder with its work folder, the archive beside it.
class ZipTest : public ::testing::Test {
 protected:
  // root_ is declared last but is still constructed before this body runs, so work() can be used
  // here.
  ZipTest() { fs::create_directories(work()); }
  fs::path work() const { return root_ / "game" / "temp"; }
  fs::path archive() const { return root_ / "game" / "pkg.mvmd"; }
  std::string Read(const std::string& name) const {
    return testing::ReadBytes(work() / name);
  }
  void Extract() { ExtractFlat(archive().string(), work().string()); }

  TempDir root_;
};

// Both slashes and backslashes separate folders, so data\win\textures.dds lands as textures.dds,
// and the folder member leaves nothing behind.
TEST_F(ZipTest, MembersLandFlatUnderTheirBaseNames) {
  std::string big(300000, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, NUL and line
  // ends among them, so any text conversion on the way would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ZipBuilder()
      .Folder("mod/")
      .File("mod/info.txt", "name\r\n")
      .File("mod/scripts/main.patch", "CreateDir@x@\r\n", ZipBuilder::kStored)
      .File("data\\win\\textures.dds", big)
      .File("empty.txt", "")
      .File("top.ltx", "[s]\r\n")
      .Write(archive());
  Extract();
  EXPECT_EQ(Listing(work()),
            (std::vector<std::string>{"empty.txt", "info.txt", "main.patch",
                                      "textures.dds", "top.ltx"}));
  EXPECT_EQ(Read("info.txt"), "name\r\n");
  EXPECT_EQ(Read("main.patch"), "CreateDir@x@\r\n");
  EXPECT_EQ(Read("textures.dds"), big);
  EXPECT_EQ(Read("empty.txt"), "");
}

// left.txt has no counterpart in the archive and must survive: extraction adds to the folder and
// does not empty it first.
TEST_F(ZipTest, ReplacesSameNamedFilesAndKeepsTheOthers) {
  std::ofstream(work() / "main.patch") << "old script";
  std::ofstream(work() / "left.txt") << "from an earlier package";
  ZipBuilder().File("a/main.patch", "new script").Write(archive());
  Extract();
  EXPECT_EQ(Read("main.patch"), "new script");
  EXPECT_EQ(Read("left.txt"), "from an earlier package");
  Extract();  // a second time: same result, no question, no leftovers
  EXPECT_EQ(Listing(work()),
            (std::vector<std::string>{"left.txt", "main.patch"}));
  EXPECT_EQ(Read("main.patch"), "new script");
}

// The position in the archive decides, not the depth of the path. Names that differ only in letter
// case count as one, so Info.TXT followed by info.txt gives a single file with the later spelling.
// A link is left out before the last one is chosen, so the file ahead of it is written.
TEST_F(ZipTest, LastMemberOfABaseNameWins) {
  struct Case {
    const char* name;
    ZipBuilder zip;
    std::vector<std::string> listing;
    std::string file;
    std::string content;
  };
  std::vector<Case> cases = {
      {"folders",
       ZipBuilder().File("a/x.txt", "first").File("b/x.txt", "second"),
       {"x.txt"},
       "x.txt",
       "second"},
      {"three with a top-level one in the middle",
       ZipBuilder()
           .File("a/x.txt", "first")
           .File("x.txt", "middle")
           .File("c\\x.txt", "last"),
       {"x.txt"},
       "x.txt",
       "last"},
      {"letter case differs: the last spelling is written",
       ZipBuilder().File("Info.TXT", "upper").File("mod/info.txt", "lower"),
       {"info.txt"},
       "info.txt",
       "lower"},
      {"a link last does not hide the file before it",
       ZipBuilder().File("a/x.txt", "file").Symlink("b/x.txt", "/etc/passwd"),
       {"x.txt"},
       "x.txt",
       "file"},
  };
  for (Case& c : cases) {
    fs::remove_all(work());
    fs::create_directories(work());
    c.zip.Write(archive());
    Extract();
    EXPECT_EQ(Listing(work()), c.listing) << c.name;
    EXPECT_EQ(Read(c.file), c.content) << c.name;
  }
}

// Between members the last spelling wins, but against a file already on disk the disk's spelling
// stays and only the content changes.
TEST_F(ZipTest, ExistingFileUnderAnotherCaseIsReplacedKeepingItsSpelling) {
  std::ofstream(work() / "Main.Patch") << "old";
  ZipBuilder().File("main.patch", "new").Write(archive());
  Extract();
  EXPECT_EQ(Listing(work()), std::vector<std::string>{"Main.Patch"});
  EXPECT_EQ(Read("Main.Patch"), "new");
}

// What follows the last separator of either kind is the file name, so ../../x becomes x inside the
// work folder. A member whose name ends up empty, "." or ".." is dropped, and so are links and
// sockets.
TEST_F(ZipTest, HostileNamesNeverLeaveTheWorkFolder) {
  fs::path outside = root_.path();
  struct Case {
    const char* name;
    ZipBuilder zip;
    std::vector<std::string> listing;
  };
  // Points into the temporary root, so that if the absolute path were honoured, the file would
  // turn up in the listing of outside below.
  std::string absolute = (outside / "abs-evil.txt").string();
  std::vector<Case> cases = {
      {"dot-dot path", ZipBuilder().File("../../x", "x"), {"x"}},
      {"backslash dot-dot path", ZipBuilder().File("..\\..\\y", "y"), {"y"}},
      {"absolute name", ZipBuilder().File(absolute, "abs"), {"abs-evil.txt"}},
      {"dot-dot member", ZipBuilder().File("..", "d").File("a/..", "d"), {}},
      {"dot member", ZipBuilder().File(".", "d").File("a\\.", "d"), {}},
      {"trailing separators",
       ZipBuilder().File("dir/", "d").File("dir\\", "d").Folder("f/"),
       {}},
      {"symlink member", ZipBuilder().Symlink("link", outside.string()), {}},
      {"socket type",
       ZipBuilder().FileWithMode("sock", "s", 0140644).File("ok", "k"),
       {"ok"}},
  };
  for (Case& c : cases) {
    fs::remove_all(work());
    fs::create_directories(work());
    c.zip.Write(archive());
    Extract();
    EXPECT_EQ(Listing(work()), c.listing) << c.name;
    // symlink_status looks at the entry itself; status would follow a link and take it for the
    // file it points to.
    for (const auto& entry : fs::directory_iterator(work())) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path())))
          << c.name << ": " << entry.path();
    }
    EXPECT_EQ(Listing(outside), std::vector<std::string>{"game"}) << c.name;
    EXPECT_EQ(Listing(outside / "game"),
              (std::vector<std::string>{"pkg.mvmd", "temp"}))
        << c.name;
  }
}

// The three links point to a file, to a folder and to nothing. Writing through them would
// overwrite victim.txt, fail on or fill the folder, or create nowhere; instead each link must give
// way to a regular file.
TEST_F(ZipTest, ExistingLinkIsReplacedNotFollowed) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  fs::path victim = root_ / "victim.txt";
  std::ofstream(victim) << "must stay";
  fs::create_directories(root_ / "victim-dir");
  fs::create_symlink(victim, work() / "main.patch");
  fs::create_symlink(root_ / "victim-dir", work() / "info.txt");
  fs::create_symlink(root_ / "nowhere", work() / "dangling.txt");
  ZipBuilder()
      .File("main.patch", "script")
      .File("info.txt", "info")
      .File("dangling.txt", "data")
      .Write(archive());
  Extract();
  EXPECT_EQ(testing::ReadBytes(victim), "must stay");
  EXPECT_TRUE(fs::is_empty(root_ / "victim-dir"));
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  for (const char* name : {"main.patch", "info.txt", "dangling.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work() / name))) << name;
  }
  EXPECT_EQ(Read("main.patch"), "script");
  EXPECT_EQ(Read("info.txt"), "info");
  EXPECT_EQ(Read("dangling.txt"), "data");
}

// A package downloaded into the work folder may hold a member of its own
// name: the archive being read is never replaced (Windows keeps a file in
// use), and the other members are extracted.
TEST_F(ZipTest, ArchiveInTheWorkFolderIsNotReplacedByAMember) {
  struct Case {
    const char* name;
    std::string member;
  };
  const Case cases[] = {
      {"same name", "nested/tempmod.mvmd"},
      {"other letter case", "TempMod.MVMD"},
  };
  const fs::path inside = work() / "tempmod.mvmd";
  for (const Case& c : cases) {
    // Enough members for several workers, which open the archive again.
    ZipBuilder zip;
    // Its base name is that of the archive, exactly or but for letter case, so it is the one
    // member that must not be written.
    zip.File(c.member, "member bytes");
    for (int i = 0; i < 300; ++i) {
      zip.File("f" + std::to_string(i) + ".txt",
               std::string(20000, 'a' + i % 26));
    }
    zip.Write(inside);
    // Taken after writing and before extracting, so the comparison covers every byte of the
    // archive.
    const std::string before = testing::ReadBytes(inside);
    ExtractFlat(inside.string(), work().string());
    EXPECT_EQ(testing::ReadBytes(inside), before) << c.name;
    EXPECT_EQ(Read("f299.txt"), std::string(20000, 'a' + 299 % 26)) << c.name;
    // 300 text files and the archive itself; the skipped member adds nothing. The folder is not
    // cleared between the rows, but the second writes the same names again.
    EXPECT_EQ(Listing(work()).size(), 301u) << c.name;
  }
}

// Extraction is given no password. The locked member is passed over without an error, and the one
// after it still comes out.
TEST_F(ZipTest, EncryptedMembersAreSkipped) {
  ZipBuilder()
      .File("secret.txt", "hidden", ZipBuilder::kDeflated, "password")
      .File("plain.txt", "visible")
      .Write(archive());
  Extract();
  EXPECT_EQ(Listing(work()), std::vector<std::string>{"plain.txt"});
}

// Each row spoils a fresh two-member archive. The earlier main.patch must keep its content, and no
// exception may reach the caller, whatever has become of the archive.
TEST_F(ZipTest, BrokenArchivesExtractNothingAndRaiseNothing) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& archive);
  };
  const Case cases[] = {
      {"missing file", [](const fs::path& a) { fs::remove(a); }},
      {"not a zip",
       [](const fs::path& a) {
         std::ofstream(a, std::ios::trunc) << "just some text, no archive";
       }},
      {"empty file",
       [](const fs::path& a) { std::ofstream(a, std::ios::trunc); }},
      {"damaged central directory",
       [](const fs::path& a) {
         std::string bytes = testing::ReadBytes(a);
         // Breaks the signature of each central directory record. The search may resume at the
         // same place because the bytes there no longer match. The end record stays whole and now
         // leads to a directory without valid records.
         for (size_t at = 0;
              (at = bytes.find("PK\x01\x02", at)) != std::string::npos;) {
           bytes[at] = 'X';
         }
         std::ofstream(a, std::ios::binary | std::ios::trunc) << bytes;
       }},
      {"truncated",
       [](const fs::path& a) { fs::resize_file(a, fs::file_size(a) / 2); }},
      {"a folder",
       [](const fs::path& a) {
         fs::remove(a);
         fs::create_directory(a);
       }},
  };
  for (const Case& c : cases) {
    // remove_all rather than remove, because it also clears a folder standing in the archive's
    // place.
    fs::remove_all(archive());
    fs::remove_all(work());
    fs::create_directories(work());
    std::ofstream(work() / "main.patch") << "previous";
    ZipBuilder()
        .File("main.patch", std::string(5000, 's'))
        .File("info.txt", "i")
        .Write(archive());
    c.spoil(archive());
    EXPECT_NO_THROW(Extract()) << c.name;
    EXPECT_EQ(Listing(work()), std::vector<std::string>{"main.patch"})
        << c.name;
    EXPECT_EQ(Read("main.patch"), "previous") << c.name;
  }
}

// A target folder that does not exist is not created; the call returns quietly.
TEST_F(ZipTest, MissingTargetFolderWritesNothing) {
  ZipBuilder().File("a.txt", "a").Write(archive());
  fs::remove_all(work());
  EXPECT_NO_THROW(Extract());
  EXPECT_FALSE(fs::exists(work()));
}

TEST_F(ZipTest, CorruptMemberKeepsThePreviousFile) {
  std::ofstream(work() / "main.patch") << "previous";
  std::string good(2000, 'g');
  ZipBuilder()
      .File("a/main.patch", "an earlier member of that name")
      .File("b/main.patch", "CORRUPTED-MEMBER-CONTENT", ZipBuilder::kStored)
      .File("other.txt", good)
      .Write(archive());
  PatchBytes(archive(), "CORRUPTED-MEMBER-CONTENT", "CORRUPTED-MEMBER-CONTENX");
  Extract();
  EXPECT_EQ(Read("main.patch"), "previous");
  EXPECT_EQ(Read("other.txt"), good);
  EXPECT_EQ(Listing(work()),
            (std::vector<std::string>{"main.patch", "other.txt"}));
}

// 400 members of at least 60000 bytes make about 24 MB. The text carries the member's number, so
// content written under a neighbour's name would be caught.
TEST_F(ZipTest, ManyMembersOnSeveralThreads) {
  // Enough data for the extraction to spread over workers.
  ZipBuilder zip;
  std::vector<std::string> contents;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (int line = 0; text.size() < 60000; ++line) {
      text += "[section_" + std::to_string(i) + "]\r\nkey" +
              std::to_string(line) + " = " + std::to_string(line * i) + "\r\n";
    }
    contents.push_back(text);
    zip.File("gamedata/config/f" + std::to_string(i) + ".ltx", text,
             i % 3 == 0 ? ZipBuilder::kStored : ZipBuilder::kDeflated);
  }
  zip.Write(archive());
  Extract();
  EXPECT_EQ(Listing(work()).size(), contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    // ASSERT stops at the first mismatch, which keeps a failure from printing hundreds of long
    // texts.
    ASSERT_EQ(Read("f" + std::to_string(i) + ".ltx"), contents[i]) << i;
  }
}

TEST_F(ZipTest, LargeMembersStreamInPiecesOnSeveralThreads) {
  // Members of several megabytes, read and inflated piece by piece; some
  // replace files that are there, one of each kind is damaged.
  struct Row {
    const char* name;
    ZipBuilder::Compression compression;
    bool there_before;  // a file of that name is in the folder already
    bool damaged;       // a byte of its stored data is changed
  };
  const Row rows[] = {
      {"stored_new.dds", ZipBuilder::kStored, false, false},
      {"stored_replacing.dds", ZipBuilder::kStored, true, false},
      {"stored_damaged_new.dds", ZipBuilder::kStored, false, true},
      {"stored_damaged_replacing.dds", ZipBuilder::kStored, true, true},
      {"deflated_new.ltx", ZipBuilder::kDeflated, false, false},
      {"deflated_replacing.ltx", ZipBuilder::kDeflated, true, false},
      {"deflated_damaged_new.ltx", ZipBuilder::kDeflated, false, true},
      {"deflated_damaged_replacing.ltx", ZipBuilder::kDeflated, true, true},
  };
  std::vector<std::string> contents;
  ZipBuilder zip;
  // State of a small xorshift generator. The fixed start gives the same bytes in every run; it
  // must not be zero, as shifts and exclusive-ors would then yield zeros for ever.
  uint64_t noise = 88172645463325252ull;
  for (size_t r = 0; r < std::size(rows); ++r) {
    std::string text = "<member " + std::to_string(r) + ">";
    if (rows[r].compression == ZipBuilder::kStored) {
      // Bytes that do not compress.
      while (text.size() < (1u << 20) + 4321) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        text.append(reinterpret_cast<const char*>(&noise), sizeof noise);
      }
    } else {
      for (uint64_t line = 0; text.size() < (3u << 20); ++line) {
        text += "key_" + std::to_string(line % 977) + " = " +
                std::to_string(line * uint64_t{7919} % 100003) + "\r\n";
      }
    }
    contents.push_back(text);
    zip.File(std::string("gamedata/") + rows[r].name, text,
             rows[r].compression);
  }
  zip.Write(archive());
  // Damaged at the front of the stored data: the CRC of a stored member,
  // the deflate stream of a deflated one.
  for (size_t r = 0; r < std::size(rows); ++r) {
    if (!rows[r].damaged) continue;
    const std::string tag = "<member " + std::to_string(r) + ">";
    if (rows[r].compression == ZipBuilder::kStored) {
      // The tag opens the member's text, so its last character is changed in the first bytes of
      // the data, and the recorded CRC no longer fits.
      PatchBytes(archive(), tag, "<member " + std::to_string(r) + "X");
    } else {
      // The deflated bytes hold no plain tag: cut into the stream instead.
      std::string bytes = testing::ReadBytes(archive());
      // The name occurs first in the member's local header, just ahead of its data, and again
      // later in the central directory; find returns the first.
      const std::string name = std::string("gamedata/") + rows[r].name;
      size_t at = bytes.find(name);
      ASSERT_NE(at, std::string::npos);
      // Steps over the name and 4096 bytes more, which lands inside the deflated stream and leaves
      // its beginning intact. Some output is therefore produced before the fault is met, and it
      // must not remain in the folder.
      at += name.size() + 4096;
      for (size_t i = 0; i < 64; ++i) bytes[at + i] = static_cast<char>(0xff);
      std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes;
    }
  }
  for (bool fast : {true, false}) {
    fs::remove_all(work());
    fs::create_directories(work());
    std::vector<std::string> expected_names;
    for (const Row& row : rows) {
      if (row.there_before) std::ofstream(work() / row.name) << "before";
      // A damaged member leaves a file only where there was one before: deflated_damaged_new.ltx
      // must be absent, deflated_damaged_replacing.ltx must still hold "before".
      if (row.there_before || !row.damaged) expected_names.push_back(row.name);
    }
    // Put in the sorted order in which Listing returns names.
    std::sort(expected_names.begin(), expected_names.end());
    EnableFastPaths(fast);
    Extract();
    EnableFastPaths(true);
    // Nothing else is left in the folder, no temporary among them.
    EXPECT_EQ(Listing(work()), expected_names) << "fast " << fast;
    for (size_t r = 0; r < std::size(rows); ++r) {
      const Row& row = rows[r];
      if (row.damaged && !row.there_before) continue;
      const std::string got = Read(row.name);
      if (row.damaged) {
        EXPECT_EQ(got, "before") << row.name << ", fast " << fast;
      } else {
        // Compared as a truth value, so a failure prints the two sizes and not megabytes of
        // content.
        EXPECT_TRUE(got == contents[r])
            << row.name << ", fast " << fast << ": " << got.size()
            << " bytes, not " << contents[r].size();
      }
    }
  }
}

TEST_F(ZipTest, DecodedAheadGivesWhatExtractingThenGives) {
  // Each row: what happens between the start of the work ahead and the
  // extraction that takes it. The folder must end as an extraction made
  // only then leaves it, from the same starting state.
  struct Row {
    const char* what;
    std::function<void()> between;
  };
  // The tag goes into every member's text, which tells files of the first archive from those of
  // the second.
  auto write_archive = [](const fs::path& at, const std::string& tag) {
    ZipBuilder zip;
    for (int i = 0; i < 200; ++i) {
      std::string text = "<" + tag + " " + std::to_string(i) + ">";
      while (text.size() < 20000) text += tag + " line " + std::to_string(i);
      zip.File("gamedata/f" + std::to_string(i) + ".ltx", text,
               i % 2 == 0 ? ZipBuilder::kStored : ZipBuilder::kDeflated);
    }
    zip.File("main.patch", "script of " + tag);
    zip.Write(at);
  };
  const Row rows[] = {
      {"nothing", [] {}},
      {"the archive replaced by another",
       [&] {
         // Built under another name and renamed over the archive, so the path leads to a different
         // file while the work ahead was begun on the first.
         const fs::path other = root_ / "other.mvmd";
         write_archive(other, "second");
         fs::rename(other, archive());
       }},
      {"the archive's member damaged in place",
       [this] { PatchBytes(archive(), "<first 4>", "<first 4X"); }},
      {"names of members made there in other letter cases",
       [this] {
         // Existing spellings win on disk, so the new content must go into F1.LTX and Main.Patch
         // although the work ahead began before those files existed.
         std::ofstream(work() / "F1.LTX") << "made meanwhile";
         std::ofstream(work() / "Main.Patch") << "made meanwhile";
       }},
      {"the folder replaced by another",
       [this] {
         // The work ahead was started for the folder that is now old-temp; its results must end up
         // in the new folder at the same path.
         fs::rename(work(), root_ / "game" / "old-temp");
         fs::create_directories(work());
         std::ofstream(work() / "f2.ltx") << "in the new folder";
       }},
      {"the archive gone", [this] { fs::remove(archive()); }},
  };
  for (const Row& row : rows) {
    std::vector<std::string> expected;
    // The order matters: the round without work ahead runs first and fills expected, and the
    // second round is measured against it. Both start from a game folder built from nothing.
    for (bool ahead_first : {false, true}) {
      fs::remove_all(root_ / "game");
      fs::create_directories(work());
      std::ofstream(work() / "f3.ltx") << "there before";
      write_archive(archive(), "first");
      std::unique_ptr<ExtractionAhead> ahead;
      if (ahead_first) {
        ahead = ExtractAhead(archive().string(), work().string());
        if (!ahead) GTEST_SKIP() << "no files without names on this system";
        // Nothing shows in the folder while the work goes on.
        EXPECT_EQ(Listing(work()), std::vector<std::string>{"f3.ltx"})
            << row.what;
      }
      row.between();
      // In the first round ahead is null and this is an ordinary extraction.
      ExtractFlat(archive().string(), work().string(), ahead.get());
      ahead.reset();
      if (!ahead_first) {
        expected = testing::Tree(work());
      } else {
        // Trees of many large files: compared whole, named by the row.
        EXPECT_TRUE(testing::Tree(work()) == expected) << row.what;
      }
    }
  }
}

// One bad member among 300 must cost only its own file. Member 10 is stored, as its number is
// even, so its tag can be patched as plain text.
TEST_F(ZipTest, CorruptMemberAmongManyOnSeveralThreads) {
  ZipBuilder zip;
  std::vector<std::string> contents;
  for (int i = 0; i < 300; ++i) {
    std::string text = "<member " + std::to_string(i) + ">";
    while (text.size() < 30000) text += "data " + std::to_string(i) + "\r\n";
    contents.push_back(text);
    zip.File("f" + std::to_string(i) + ".txt", text,
             i % 2 == 0 ? ZipBuilder::kStored : ZipBuilder::kDeflated);
  }
  zip.Write(archive());
  // The stored bytes of member 10 no longer match its CRC.
  PatchBytes(archive(), "<member 10>", "<member 1X>");
  // Both ways of spreading the work: one reader for all, or a reader each.
  for (bool fast : {true, false}) {
    // Cleared for each round, or files left by the first would hide ones the second fails to
    // write.
    std::filesystem::remove_all(work());
    std::filesystem::create_directories(work());
    EnableFastPaths(fast);
    Extract();
    EnableFastPaths(true);
    EXPECT_EQ(Listing(work()).size(), contents.size() - 1) << fast;
    EXPECT_FALSE(std::filesystem::exists(work() / "f10.txt")) << fast;
    for (size_t i = 0; i < contents.size(); ++i) {
      if (i == 10) continue;
      ASSERT_EQ(Read("f" + std::to_string(i) + ".txt"), contents[i])
          << i << ", fast " << fast;
    }
  }
}

// Reading one member also takes the last of a base name and passes over links and encrypted
// members. Unlike extraction, it minds letter case, and a name with a folder in it matches
// nothing.
TEST_F(ZipTest, ReadMemberByBaseName) {
  ZipBuilder()
      .File("a/info.txt", "first")
      .File("b/info.txt", "second")
      .File("Preview.gif", "GIF89a")
      .Symlink("link.txt", "/etc/passwd")
      .File("secret.txt", "x", ZipBuilder::kDeflated, "pw")
      .Write(archive());
  struct Case {
    const char* name;
    const char* base;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"last of a base name", "info.txt", "second"},
      {"exact bytes", "Preview.gif", "GIF89a"},
      {"letter case matters", "preview.gif", std::nullopt},
      {"full names do not match", "b/info.txt", std::nullopt},
      {"missing", "main.patch", std::nullopt},
      {"link", "link.txt", std::nullopt},
      {"encrypted", "secret.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadMemberByBaseName(archive().string(), c.base), c.expected)
        << c.name;
  }
  // An archive that is not there gives nullopt as well, without an exception.
  EXPECT_EQ(ReadMemberByBaseName((root_ / "none.zip").string(), "info.txt"),
            std::nullopt);
}

// "Описание.txt" in the encodings names meet.
const std::string kDescriptionUtf8 =
    "\xD0\x9E\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5.txt";
// One byte a letter here and in code page 866, against two in UTF-8: 12 bytes in all instead of
// 20.
const std::string kDescriptionCp1251 = "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5.txt";
const std::string kDescriptionCp866 = "\x8E\xAF\xA8\xE1\xA0\xAD\xA8\xA5.txt";

// The UTF-8 flag settles the encoding where it is set. Without it the system that made the archive
// decides: names from Windows are read as code page 866, names from Unix as UTF-8 if their bytes
// are valid as such and otherwise as Windows-1251. The file on disk has the Unicode name in each
// case.
TEST_F(ZipTest, MemberNamesFollowTheZipRules) {
  struct Row {
    const char* name;
    ZipBuilder archive;
    std::string file;  // the file name on disk afterwards
  };
  const Row rows[] = {
      {"UTF-8 flag", ZipBuilder().Utf8File("mod/" + kDescriptionUtf8, "d"),
       kDescriptionUtf8},
      {"made on Windows, no flag: code page 866",
       ZipBuilder().DosFile("mod\\" + kDescriptionCp866, "d"),
       kDescriptionUtf8},
      {"made on Unix, no flag, UTF-8 bytes",
       ZipBuilder().File(kDescriptionUtf8, "d"), kDescriptionUtf8},
      {"made on Unix, no flag, Windows-1251 bytes",
       ZipBuilder().File(kDescriptionCp1251, "d"), kDescriptionUtf8},
      {"ASCII made on Windows", ZipBuilder().DosFile("Info.TXT", "d"),
       "Info.TXT"},
      {"code page 866 box and sign letters",
       ZipBuilder().DosFile("\xB0\xF0\xFC.txt", "d"),
       "\xE2\x96\x91\xD0\x81\xE2\x84\x96.txt"},
  };
  for (const Row& row : rows) {
    fs::remove_all(work());
    fs::create_directories(work());
    row.archive.Write(archive());
    Extract();
    EXPECT_EQ(Listing(work()), std::vector<std::string>{row.file}) << row.name;
  }
}

// Follows one file across three encodings: recorded in code page 866, written to disk under its
// Unicode name, then asked for with Windows-1251 bytes as a script would give them.
TEST_F(ZipTest, MemberFromAWindowsArchiverIsFoundByAWindows1251Name) {
  // Data is bytes: neither the member's text nor the name inside it changes.
  const std::string text = "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5\r\n";
  ZipBuilder().DosFile(kDescriptionCp866, text).Write(archive());
  Extract();
  GameFolder game((root_ / "game").string());
  TStringList list;
  list.LoadFromFile(game, ".\\temp\\" + kDescriptionCp1251);
  EXPECT_EQ(list.Text(), text);
  // The same file under another letter case, in either encoding.
  EXPECT_TRUE(FileExists(game, "TEMP\\\xEE\xCF\xC8\xD1\xC0\xCD\xC8\xC5.TXT"));
  // The UTF-8 spelling with the case of each letter reversed. The literal is split in the middle
  // of a letter; the compiler joins the two halves again.
  EXPECT_TRUE(FileExists(game,
                         "temp\\\xD0\xBE\xD0\x9F\xD0\x98\xD0\xA1\xD0\x90\xD0"
                         "\x9D\xD0\x98\xD0\x95.txt"));
  // The bytes asked for differ from those recorded in the archive, yet they spell the same name,
  // and that is enough to find the member.
  EXPECT_EQ(ReadMemberByBaseName(archive().string(), kDescriptionCp1251), text);
}

}  // namespace
}  // namespace mirvald
