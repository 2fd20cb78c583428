/*
 * Checks replacing, reading and stamping on real files. Each test works in its own temporary
 * folder, calls the functions and then inspects the disk: content, permission bits, and the number
 * of entries, where a surplus one would be a leftover of the replacement. The tests for kept
 * permission bits and for links skip themselves where the platform cannot provide them.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Counts direct children only; a subfolder is one entry whatever it holds.
int EntriesIn(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

using testing::ModeOf;
using testing::SetMode;

TEST(ReplaceFileContentTest, ReplacesKeepingPermissionBits) {
  if (!testing::HasPermissionBits()) {
    GTEST_SKIP() << "Windows keeps no permission bits";
  }
  for (bool sync : {false, true}) {
    // Mode 0200 has no read bit, so replacing must work without reading the old file. Two sync
    // values and four modes give eight runs, each in a fresh folder.
    for (unsigned mode : {0600, 0640, 0664, 0200}) {
      TempDir dir;
      dir.Write("a.ltx", "old");
      ASSERT_TRUE(SetMode(dir / "a.ltx", mode));
      int error_number = 0;
      // The length 9 is explicit (3 + 1 + 5) because a string built from the bare literal would
      // end at the zero byte, after "new".
      ASSERT_TRUE(ReplaceFileContent((dir / "a.ltx").string(),
                                     std::string("new\0bytes", 9), sync,
                                     &error_number))
          << "mode " << std::oct << mode << ": " << error_number;
      EXPECT_EQ(ModeOf(dir / "a.ltx"), mode) << std::oct << mode;
      // The mode was checked above; owner read access is now restored so that the 0200 file can be
      // read back.
      ASSERT_TRUE(SetMode(dir / "a.ltx", 0600));
      EXPECT_EQ(dir.Read("a.ltx"), std::string("new\0bytes", 9));
      EXPECT_EQ(EntriesIn(dir.path()), 1) << "mode " << std::oct << mode;
    }
  }
}

TEST(ReplaceFileContentTest, CreatesMissingFile) {
  TempDir dir;
  int error_number = 0;
  // The "\r\n" would show any newline translation on the way to disk.
  ASSERT_TRUE(ReplaceFileContent((dir / "new.ini").string(), "x=1\r\n", true,
                                 &error_number));
  EXPECT_EQ(dir.Read("new.ini"), "x=1\r\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(ReplaceFileContentTest, RefusalsLeaveEverythingAsItWas) {
  TempDir dir;
  dir.Write("readonly.ltx", "kept");
  // No write bit at all: refused even for a user who could write anyway.
  ASSERT_TRUE(SetMode(dir / "readonly.ltx", 0444));
  fs::create_directories(dir / "folder");
  // Each row fails for a different reason and must report its own error; a file used as a folder
  // gives ENOTDIR, not ENOENT.
  const struct {
    const char* name;
    std::string path;
    int error_number;
  } rows[] = {
      {"read-only file", (dir / "readonly.ltx").string(), EACCES},
      {"a folder", (dir / "folder").string(), EISDIR},
      {"missing folder", (dir / "nowhere/a.ltx").string(), ENOENT},
      {"file as folder", (dir / "readonly.ltx/a.ltx").string(), ENOTDIR},
  };
  for (const auto& row : rows) {
    // Reset for each row, so an error left by the previous one cannot satisfy the check.
    int error_number = 0;
    EXPECT_FALSE(ReplaceFileContent(row.path, "new", false, &error_number))
        << row.name;
    EXPECT_EQ(error_number, row.error_number) << row.name;
  }
  EXPECT_EQ(dir.Read("readonly.ltx"), "kept");
  EXPECT_EQ(ModeOf(dir / "readonly.ltx"), 0444u);
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  // The two entries are readonly.ltx and folder, so no refused attempt left a file behind.
  EXPECT_EQ(EntriesIn(dir.path()), 2);
}

TEST(ReplaceFileContentTest, WritesThroughALink) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  TempDir dir;
  dir.Write("real/a.ltx", "old");
  fs::create_symlink(dir / "real/a.ltx", dir / "link.ltx");
  int error_number = 0;
  ASSERT_TRUE(ReplaceFileContent((dir / "link.ltx").string(), "new", false,
                                 &error_number));
  // Renaming over the link itself would turn it into a plain file and leave real/a.ltx with "old".
  EXPECT_TRUE(fs::is_symlink(dir / "link.ltx"));
  EXPECT_EQ(dir.Read("real/a.ltx"), "new");
}

TEST(ReadWholeFileTest, ReadsBytesAndReportsWhatCannotBeRead) {
  TempDir dir;
  // 200000 bytes exceed the 64 KiB buffer of the Windows reader, so its loop must join several
  // pieces; the zero byte shows that content is not cut there.
  std::string bytes(200000, 'x');
  bytes[100] = '\0';
  dir.Write("big.bin", bytes);
  dir.Write("empty.txt", "");
  fs::create_directories(dir / "folder");

  std::string read;
  int error_number = 0;
  ASSERT_TRUE(ReadWholeFile((dir / "big.bin").string(), &read, &error_number));
  EXPECT_EQ(read, bytes);
  ASSERT_TRUE(
      ReadWholeFile((dir / "empty.txt").string(), &read, &error_number));
  // read still held the big file before this call, so an empty result also proves that old content
  // is cleared.
  EXPECT_EQ(read, "");
  EXPECT_FALSE(ReadWholeFile((dir / "folder").string(), &read, &error_number));
  EXPECT_EQ(error_number, EISDIR);
  EXPECT_FALSE(ReadWholeFile((dir / "missing").string(), &read, &error_number));
  EXPECT_EQ(error_number, ENOENT);
}

TEST(FileStampTest, ChangesWhenTheFileIsReplaced) {
  TempDir dir;
  dir.Write("a.ini", "one");
  std::string path = (dir / "a.ini").string();
  FileStamp read_stamp, now;
  std::string bytes;
  int error_number = 0;
  ASSERT_TRUE(ReadWholeFile(path, &bytes, &error_number, &read_stamp));
  ASSERT_TRUE(GetFileStamp(path, &now));
  EXPECT_EQ(now, read_stamp);
  // The same text is written again, so the size cannot tell the versions apart; the stamp has to
  // differ in another field.
  ASSERT_TRUE(ReplaceFileContent(path, "one", false, &error_number));
  ASSERT_TRUE(GetFileStamp(path, &now));
  EXPECT_FALSE(now == read_stamp);
  EXPECT_FALSE(GetFileStamp((dir / "missing").string(), &now));
}

}  // namespace
}  // namespace mirvald
