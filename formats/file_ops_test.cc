/*
 * Checks copying, moving, deleting and creating files and folders by Windows-style names, on real
 * temporary folders. In the table tests Apply builds the starting content, a GameFolder is opened
 * on it, one operation runs, and its return value and the complete listing afterwards are both
 * compared. The listing catches side effects: an operation that is refused has to leave the same
 * entries and bytes as before. Checks that need permission bits, symbolic links or a second file
 * system are skipped where the platform has none.
 */
#include "formats/file_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Tree;

using testing::ModeOf;

// The starting content of a game folder. Both members have defaults, so a row may give files only,
// folders only ({{}, {"dir"}}) or nothing at all ({}).
struct Setup {
  // Pairs of name and bytes. Names use '/', since they go straight to the file system and not
  // through the name lookup under test.
  std::vector<std::pair<std::string, std::string>> files = {};
  // Only folders that would otherwise be missing or empty need listing; the parents of a file come
  // with the file, as in the row that writes Cfg/B.Txt.
  std::vector<std::string> folders = {};
};

// Builds the content with std::filesystem and TempDir alone, so a defect in the operations under
// test cannot distort the starting state.
void Apply(const TempDir& tmp, const Setup& setup) {
  for (const auto& folder : setup.folders) fs::create_directories(tmp / folder);
  for (const auto& [name, bytes] : setup.files) tmp.Write(name, bytes);
}

// One call of CopyFile with its expected outcome. In the expected tree a folder ends in '/', a
// file is name=bytes, and entries stand in byte order, so capitals come before small letters:
// "B.Txt=old" precedes "a.txt=new".
struct CopyRow {
  const char* name;
  Setup setup;
  std::string from;
  std::string to;
  // Matters only when the target exists: with the same two files, true leaves "old" in b.txt and
  // returns false, while false puts "new" there and returns true.
  bool fail_if_exists;
  bool result;
  std::vector<std::string> tree;  // the whole game folder afterwards
};

// The row with a NUL byte passes explicit lengths, because a plain literal would end at the NUL.
// The content is 7 bytes (x, NUL, y, CR, LF, C0, FF), and the listing entry is 13: the 6 of
// "a.bin=" and those 7. Change the content and both lengths have to follow.
TEST(CopyFileTest, Outcomes) {
  const CopyRow rows[] = {
      {"new target",
       {{{"a.txt", "new"}}},
       "a.txt",
       "b.txt",
       true,
       true,
       {"a.txt=new", "b.txt=new"}},
      {"keep existing: target left alone",
       {{{"a.txt", "new"}, {"b.txt", "old"}}},
       "a.txt",
       "b.txt",
       true,
       false,
       {"a.txt=new", "b.txt=old"}},
      {"replace existing",
       {{{"a.txt", "new"}, {"b.txt", "old"}}},
       "a.txt",
       "b.txt",
       false,
       true,
       {"a.txt=new", "b.txt=new"}},
      {"target under another case is that file and keeps its spelling",
       {{{"a.txt", "new"}, {"Cfg/B.Txt", "old"}}},
       ".\\a.txt",
       ".\\CFG\\b.TXT",
       false,
       true,
       {"Cfg/", "Cfg/B.Txt=new", "a.txt=new"}},
      {"target under another case, keep existing",
       {{{"a.txt", "new"}, {"B.Txt", "old"}}},
       "a.txt",
       "b.txt",
       true,
       false,
       {"B.Txt=old", "a.txt=new"}},
      {"source under another case",
       {{{"Src/A.txt", "new"}}},
       ".\\src\\a.TXT",
       "b.txt",
       true,
       true,
       {"Src/", "Src/A.txt=new", "b.txt=new"}},
      {"empty file",
       {{{"a.txt", ""}}},
       "a.txt",
       "b.txt",
       false,
       true,
       {"a.txt=", "b.txt="}},
      {"bytes kept: NUL, CR LF, CP1251",
       {{{"a.bin", std::string("x\0y\r\n\xC0\xFF", 7)}}},
       "a.bin",
       "b.bin",
       false,
       true,
       {std::string("a.bin=x\0y\r\n\xC0\xFF", 13),
        std::string("b.bin=x\0y\r\n\xC0\xFF", 13)}},
      {"missing source", {{}}, "none.txt", "b.txt", false, false, {}},
      {"source is a folder", {{}, {"dir"}}, "dir", "b", false, false, {"dir/"}},
      {"target folder missing",
       {{{"a.txt", "new"}}},
       "a.txt",
       "no\\b.txt",
       false,
       false,
       {"a.txt=new"}},
      {"target is a folder",
       {{{"a.txt", "new"}}, {"dir"}},
       "a.txt",
       "dir",
       false,
       false,
       {"a.txt=new", "dir/"}},
      {"onto itself, other spelling",
       {{{"a.txt", "new"}}},
       "a.txt",
       "A.TXT",
       false,
       false,
       {"a.txt=new"}},
      {"drive letter target",
       {{{"a.txt", "new"}}},
       "a.txt",
       "C:\\b.txt",
       false,
       false,
       {"a.txt=new"}},
      {"network source",
       {{{"a.txt", "new"}}},
       "\\\\server\\a.txt",
       "b.txt",
       false,
       false,
       {"a.txt=new"}},
  };
  for (const CopyRow& row : rows) {
    // A new folder for each row keeps the rows independent of one another and of their order.
    TempDir tmp;
    Apply(tmp, row.setup);
    GameFolder dir(tmp.str());
    // EXPECT, not ASSERT, so that one failing row does not hide the results of the rest; the row's
    // name in the message tells which one it was.
    EXPECT_EQ(CopyFile(dir, row.from, row.to, row.fail_if_exists), row.result)
        << row.name;
    // The tree also shows that no temporary file was left behind.
    EXPECT_EQ(Tree(tmp.path()), row.tree) << row.name;
  }
}

// A copy that merely wrote the bytes to a new file would pass the content checks elsewhere; here
// the mode and time must come from the source.
TEST(CopyFileTest, CopiesPermissionBitsAndModificationTime) {
  if (!testing::HasPermissionBits()) {
    GTEST_SKIP() << "Windows keeps no permission bits";
  }
  TempDir tmp;
  tmp.Write("run.sh", "#!/bin/sh\n");
  // 0750 has execute bits, which a newly created ordinary file does not get by default, so finding
  // them on the copy shows that they were carried over.
  fs::permissions(tmp / "run.sh", static_cast<fs::perms>(0750));
  // Fifty hours back, well clear of the present, so a copy that just kept its own creation time
  // cannot match. The stamp is set after the content is written, since writing would renew it.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(50);
  fs::last_write_time(tmp / "run.sh", stamp);
  GameFolder dir(tmp.str());
  // ASSERT, because the checks below read the copy and mean nothing without it.
  ASSERT_TRUE(CopyFile(dir, "run.sh", "copy.sh", false));
  EXPECT_EQ(ModeOf(tmp / "copy.sh"), 0750u);
  EXPECT_EQ(fs::last_write_time(tmp / "copy.sh"), stamp);
  // Replacing takes the source's bits too.
  tmp.Write("other.sh", "x");
  // 0604 differs from the source's 0750 but keeps the owner's write bit; without any write bit the
  // copy would be refused as onto a read-only file.
  fs::permissions(tmp / "other.sh", static_cast<fs::perms>(0604));
  ASSERT_TRUE(CopyFile(dir, "run.sh", "other.sh", false));
  EXPECT_EQ(ModeOf(tmp / "other.sh"), 0750u);
  EXPECT_EQ(tmp.Read("other.sh"), "#!/bin/sh\n");
}

// 20 MiB, so that a copy made in several pieces has to put them all in place.
TEST(CopyFileTest, LargeFileArrivesWhole) {
  TempDir tmp;
  std::string big(20 << 20, '\0');
  // 131 is odd, so the low byte of i * 131 runs through all 256 values before it repeats: 0, 131,
  // 6 (262 - 256) and so on. Bytes shifted by less than a full cycle therefore show up as a
  // difference.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131);
  tmp.Write("big.bin", big);
  GameFolder dir(tmp.str());
  ASSERT_TRUE(CopyFile(dir, "big.bin", "copy.bin", false));
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 20 MiB.
  EXPECT_TRUE(tmp.Read("copy.bin") == big);
}

// Replacing goes through a new file that is renamed over the target. With a target name of 255
// characters that new file cannot be named by adding a suffix to it, as the result would exceed
// the limit.
TEST(CopyFileTest, LongestNamesCopyAndReplace) {
  TempDir tmp;
  const std::string name(255, 'n');  // the longest name a folder can hold
  tmp.Write("a.txt", "new");
  GameFolder dir(tmp.str());
  EXPECT_TRUE(CopyFile(dir, "a.txt", name, false));
  // The same call again: the first one made the target, so this one takes the replacing path.
  EXPECT_TRUE(CopyFile(dir, "a.txt", name, false)) << "replacing";
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"a.txt=new", name + "=new"}));
}

// Tries the rule on copying and deleting together, as both refuse the same files.
TEST(CopyFileTest, ReadOnlyTargetIsRefusedAsWindowsDoes) {
  // Read-only means no write bit for anybody, the same rule as for saving
  // a file; any write bit makes the file writable.
  const struct {
    const char* name;
    // The rule tests mode & 0222: 0444 gives 0, so read-only; 0644 gives 0200 and 0464 gives 0020,
    // so both are writable. In the last row the owner has no write bit and the replacement still
    // goes through.
    unsigned mode;
    // Expected result of the copy and also of the deletion after it.
    bool replaced;
  } kRows[] = {
      {"no write bit", 0444, false},
      {"owner only", 0644, true},
      {"group only", 0464, true},
  };
  for (const auto& row : kRows) {
    // Windows keeps only the owner's write bit, as the read-only attribute.
    if (!testing::HasPermissionBits() && (row.mode & 0200) == 0 &&
        (row.mode & 0022) != 0) {
      // Leaves out 0464 only: it has no owner bit (0200) but has the group's (0020), so on Windows
      // it would turn into a read-only file and be refused. 0444 and 0644 mean the same on both
      // platforms.
      continue;
    }
    TempDir tmp;
    tmp.Write("a.txt", "new");
    tmp.Write("b.txt", "old");
    fs::permissions(tmp / "b.txt", static_cast<fs::perms>(row.mode));
    GameFolder dir(tmp.str());
    EXPECT_EQ(CopyFile(dir, "a.txt", "b.txt", false), row.replaced) << row.name;
    EXPECT_EQ(tmp.Read("b.txt"), row.replaced ? "new" : "old") << row.name;
    // In the refused row this meets the original file, still read-only. In the other rows it meets
    // the replacement, which has the permission bits of a.txt.
    EXPECT_EQ(DeleteFile(dir, "b.txt"), row.replaced) << row.name;
  }
}

// Following the link would let a copy into the game folder overwrite a file outside it. The link's
// target lies in a second temporary folder so that its bytes can be checked apart.
TEST(CopyFileTest, SymbolicLinkTargetIsReplacedNotFollowed) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  TempDir tmp;
  TempDir outside;
  outside.Write("victim.txt", "outside");
  tmp.Write("a.txt", "new");
  fs::create_symlink(outside / "victim.txt", tmp / "link.txt");
  GameFolder dir(tmp.str());
  EXPECT_TRUE(CopyFile(dir, "a.txt", "link.txt", false));
  EXPECT_EQ(outside.Read("victim.txt"), "outside");
  // Reading link.txt would give "new" even if the copy had been written through the link; this
  // check and the one on victim.txt tell the two cases apart.
  EXPECT_FALSE(fs::is_symlink(tmp / "link.txt"));
  EXPECT_EQ(tmp.Read("link.txt"), "new");
}

// One call of MoveFile. There is no flag for replacing, since a move onto an existing name fails
// in every case; the tree is written as in CopyRow.
struct MoveRow {
  const char* name;
  Setup setup;
  std::string from;
  std::string to;
  bool result;
  std::vector<std::string> tree;
};

TEST(MoveFileTest, Outcomes) {
  const MoveRow rows[] = {
      {"file to new name",
       {{{"a.txt", "a"}}},
       "a.txt",
       "b.txt",
       true,
       {"b.txt=a"}},
      {"file into another folder",
       {{{"a.txt", "a"}}, {"dir"}},
       "a.txt",
       "dir\\b.txt",
       true,
       {"dir/", "dir/b.txt=a"}},
      {"onto existing file",
       {{{"a.txt", "a"}, {"b.txt", "b"}}},
       "a.txt",
       "b.txt",
       false,
       {"a.txt=a", "b.txt=b"}},
      {"onto existing file under another case",
       {{{"a.txt", "a"}, {"B.txt", "b"}}},
       "a.txt",
       "b.TXT",
       false,
       {"B.txt=b", "a.txt=a"}},
      {"onto existing folder",
       {{{"a.txt", "a"}}, {"dir"}},
       "a.txt",
       "dir",
       false,
       {"a.txt=a", "dir/"}},
      {"target folder missing",
       {{{"a.txt", "a"}}},
       "a.txt",
       "no\\b.txt",
       false,
       {"a.txt=a"}},
      {"missing source", {{}}, "a.txt", "b.txt", false, {}},
      {"folder with its tree",
       {{{"A/x.txt", "x"}, {"A/sub/y.txt", "y"}}},
       "a",
       "Moved",
       true,
       {"Moved/", "Moved/sub/", "Moved/sub/y.txt=y", "Moved/x.txt=x"}},
      {"folder onto existing folder",
       {{{"A/x.txt", "x"}}, {"B"}},
       "A",
       "B",
       false,
       {"A/", "A/x.txt=x", "B/"}},
      {"folder into its own subfolder",
       {{{"A/sub/x.txt", "x"}}},
       "A",
       "A\\sub\\A",
       false,
       {"A/", "A/sub/", "A/sub/x.txt=x"}},
      {"letter case only",
       {{{"a.txt", "a"}}},
       "a.txt",
       "A.TXT",
       true,
       {"A.TXT=a"}},
      {"onto itself", {{{"a.txt", "a"}}}, "a.txt", "a.txt", false, {"a.txt=a"}},
      {"drive letter",
       {{{"a.txt", "a"}}},
       "a.txt",
       "D:\\a.txt",
       false,
       {"a.txt=a"}},
  };
  for (const MoveRow& row : rows) {
    TempDir tmp;
    Apply(tmp, row.setup);
    GameFolder dir(tmp.str());
    EXPECT_EQ(MoveFile(dir, row.from, row.to), row.result) << row.name;
    EXPECT_EQ(Tree(tmp.path()), row.tree) << row.name;
  }
}

// A plain rename cannot cross file systems, so this exercises the way that copies the tree and
// then removes the original. It needs a second file system, looked for at /dev/shm.
TEST(MoveFileTest, FolderMovesAcrossFileSystems) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  TempDir tmp;
  const fs::path shm = "/dev/shm";
  const std::optional<uint64_t> shm_device = testing::DeviceOf(shm);
  // Skips when the device cannot be told, or when the temporary folder is on that same device,
  // because then an ordinary rename would do and nothing would be tested.
  if (!shm_device || shm_device == testing::DeviceOf(tmp.path())) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // This folder is not a TempDir, so nothing cleans it up automatically; the remove_all at the end
  // does.
  const fs::path other = testing::MakeUniqueFolder(shm);
  ASSERT_FALSE(other.empty());
  fs::create_directories(other / "tree/sub");
  { std::ofstream(other / "tree/sub/f.txt") << "content"; }
  // A relative link inside the tree: it must arrive as a link with its text unchanged, not as a
  // copy of the file it points to.
  fs::create_symlink("sub/f.txt", other / "tree/link");
  { std::ofstream(other / "single.txt") << "one"; }
  GameFolder dir(tmp.str());
  // Native absolute paths name nothing: /dev/shm is reached through a link
  // in the game folder, as a user may make one.
  fs::create_directory_symlink(other, tmp / "shm");
  EXPECT_TRUE(MoveFile(dir, "shm\\tree", "moved")) << "folder";
  EXPECT_TRUE(MoveFile(dir, "shm\\single.txt", "single.txt")) << "file";
  // Removes the link itself and not the folder behind it, so that it does not appear in the
  // listing below.
  fs::remove(tmp / "shm");
  EXPECT_EQ(
      Tree(tmp.path()),
      (std::vector<std::string>{"moved/", "moved/link->sub/f.txt", "moved/sub/",
                                "moved/sub/f.txt=content", "single.txt=one"}));
  // The originals must be gone, both the tree and the single file; otherwise the move was only a
  // copy.
  EXPECT_EQ(Tree(other), std::vector<std::string>{});
  fs::remove_all(other);
}

// The game folder is placed one level down, so that both it and the folder holding it lie inside
// the temporary folder and a wrong move would show in the listing.
TEST(MoveFileTest, TheGameFolderStaysWhereItIs) {
  TempDir tmp;
  tmp.Write("game/a.txt", "a");
  GameFolder dir((tmp / "game").string());
  EXPECT_FALSE(MoveFile(dir, ".", "..\\moved"));
  // ".." is the temporary folder itself, which holds the game folder and so must stay as well.
  EXPECT_FALSE(MoveFile(dir, "..", "..\\..\\moved"));
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"game/", "game/a.txt=a"}));
}

// One call of DeleteFile; the tree lists what must remain. Deleting Cfg/A.txt leaves "Cfg/", as a
// folder that becomes empty is kept.
struct DeleteRow {
  const char* name;
  Setup setup;
  std::string target;
  bool result;
  std::vector<std::string> tree;
};

TEST(DeleteFileTest, Outcomes) {
  const DeleteRow rows[] = {
      {"file", {{{"a.txt", "a"}, {"b.txt", "b"}}}, "a.txt", true, {"b.txt=b"}},
      {"file under another case",
       {{{"Cfg/A.txt", "a"}}},
       ".\\cfg\\a.TXT",
       true,
       {"Cfg/"}},
      {"missing", {{{"a.txt", "a"}}}, "b.txt", false, {"a.txt=a"}},
      {"missing folder part",
       {{{"a.txt", "a"}}},
       "no\\a.txt",
       false,
       {"a.txt=a"}},
      {"folder", {{}, {"dir"}}, "dir", false, {"dir/"}},
      {"empty name", {{{"a.txt", "a"}}}, "", false, {"a.txt=a"}},
  };
  for (const DeleteRow& row : rows) {
    TempDir tmp;
    Apply(tmp, row.setup);
    GameFolder dir(tmp.str());
    EXPECT_EQ(DeleteFile(dir, row.target), row.result) << row.name;
    EXPECT_EQ(Tree(tmp.path()), row.tree) << row.name;
  }
}

// The link half runs last, so that the read-only half is still checked where links cannot be made.
TEST(DeleteFileTest, ReadOnlyFileIsRefusedAndLinkGoesAlone) {
  TempDir tmp;
  TempDir outside;
  tmp.Write("ro.txt", "keep");
  fs::permissions(tmp / "ro.txt", static_cast<fs::perms>(0444));
  GameFolder dir(tmp.str());
  EXPECT_FALSE(DeleteFile(dir, "ro.txt"));
  EXPECT_EQ(tmp.Read("ro.txt"), "keep");
  // Returns instead of skipping, since the checks above have already counted.
  if (!testing::CanMakeSymbolicLinks()) return;
  outside.Write("target.txt", "outside");
  fs::create_symlink(outside / "target.txt", tmp / "link");
  // The name is given in capitals, so the link has to be found regardless of case; then only the
  // link goes and the file it points to keeps its bytes.
  EXPECT_TRUE(DeleteFile(dir, "LINK"));
  EXPECT_FALSE(tmp.Exists("link"));
  EXPECT_EQ(outside.Read("target.txt"), "outside");
}

// The calls share one folder and depend on their order: the second "new" fails only because the
// first one made it.
TEST(CreateDirectoryTest, Outcomes) {
  TempDir tmp;
  tmp.Write("Cfg/x.txt", "x");
  tmp.Write("file", "x");
  GameFolder dir(tmp.str());
  EXPECT_TRUE(CreateDirectory(dir, "new"));
  EXPECT_TRUE(fs::is_directory(tmp / "new"));
  EXPECT_FALSE(CreateDirectory(dir, "new")) << "exists";
  EXPECT_FALSE(CreateDirectory(dir, "CFG")) << "exists under another case";
  EXPECT_FALSE(CreateDirectory(dir, "file")) << "a file of that name";
  EXPECT_FALSE(CreateDirectory(dir, "a\\b")) << "parent missing";
  EXPECT_FALSE(CreateDirectory(dir, "C:\\x")) << "drive letter";
  // The existing part keeps its spelling and the new part takes the one given: "cfg\Sub" becomes
  // Cfg/Sub.
  EXPECT_TRUE(CreateDirectory(dir, "cfg\\Sub"));
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"Cfg/", "Cfg/Sub/", "Cfg/x.txt=x",
                                      "file=x", "new/"}));
}

// One call of ForceDirectories. The result says whether the folder exists afterwards, not whether
// something was made, so an existing folder gives true with an unchanged tree.
struct ForceRow {
  const char* name;
  Setup setup;
  std::string path;
  bool result;
  std::vector<std::string> tree;
};

// Names under three characters are left alone, which decides several rows. "ab" makes nothing and
// returns false; "ab\" loses its backslash and ends the same way; for "ab\cde" the parent "ab" is
// passed over, so cde has nowhere to go. ".\" shrinks to ".", also too short, yet returns true
// because the game folder exists.
TEST(ForceDirectoriesTest, TheCreateDirChain) {
  const ForceRow rows[] = {
      {"every level missing",
       {},
       ".\\gamedata\\config\\weapons",
       true,
       {"gamedata/", "gamedata/config/", "gamedata/config/weapons/"}},
      {"trailing backslash",
       {},
       ".\\gamedata\\config\\weapons\\",
       true,
       {"gamedata/", "gamedata/config/", "gamedata/config/weapons/"}},
      {"trailing slash",
       {},
       "./gamedata/config/weapons/",
       true,
       {"gamedata/", "gamedata/config/", "gamedata/config/weapons/"}},
      {"two trailing backslashes: only one is dropped, the rest is a root",
       {},
       ".\\gamedata\\\\",
       false,
       {}},
      {"existing folder keeps its content",
       {{{"gamedata/config/a.ltx", "a"}}},
       ".\\gamedata\\config",
       true,
       {"gamedata/", "gamedata/config/", "gamedata/config/a.ltx=a"}},
      {"some levels exist, under another case",
       {{{"Gamedata/Config/a.ltx", "a"}}},
       ".\\GAMEDATA\\config\\Weapons",
       true,
       {"Gamedata/", "Gamedata/Config/", "Gamedata/Config/Weapons/",
        "Gamedata/Config/a.ltx=a"}},
      {"two characters", {}, "ab", false, {}},
      {"two characters and a backslash", {}, "ab\\", false, {}},
      {"a two-character first level is never made, so the next one fails",
       {},
       "ab\\cde",
       false,
       {}},
      {"three characters", {}, "abc", true, {"abc/"}},
      {"bare name lies in the game folder", {}, "newdir", true, {"newdir/"}},
      {"relative without dot",
       {},
       "gamedata\\config",
       true,
       {"gamedata/", "gamedata/config/"}},
      {"a file in the way",
       {{{"gamedata", "file"}}},
       ".\\gamedata\\config\\weapons",
       false,
       {"gamedata=file"}},
      {"a file at the last level",
       {{{"gamedata/config", "file"}}},
       ".\\gamedata\\config",
       false,
       {"gamedata/", "gamedata/config=file"}},
      {"drive letter creates nothing", {}, "C:\\games\\mods", false, {}},
      {"network path creates nothing", {}, "\\\\server\\share\\x", false, {}},
      {"rooted path creates nothing", {}, "\\gamedata\\x", false, {}},
      {"slash-rooted path creates nothing", {}, "/gamedata/x", false, {}},
      {"the game folder itself", {}, ".\\", true, {}},
  };
  for (const ForceRow& row : rows) {
    TempDir tmp;
    Apply(tmp, row.setup);
    GameFolder dir(tmp.str());
    EXPECT_EQ(ForceDirectories(dir, row.path), row.result) << row.name;
    EXPECT_EQ(Tree(tmp.path()), row.tree) << row.name;
  }
}

// An empty name is the one case here reported by an exception; the try block is written out
// because the message is checked as well as the type.
TEST(ForceDirectoriesTest, EmptyNameFails) {
  TempDir tmp;
  GameFolder dir(tmp.str());
  try {
    ForceDirectories(dir, "");
    // Reached only when nothing was thrown; FAIL also leaves the test, so the listing check below
    // is then not run.
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
  EXPECT_EQ(Tree(tmp.path()), std::vector<std::string>{});
}

// Asks both functions about each name, so a folder must not pass as a file nor a file as a folder,
// and a missing or empty name is neither. The queries change nothing, so one folder serves all
// rows.
TEST(ExistsTest, FilesAndFolders) {
  TempDir tmp;
  tmp.Write("Gamedata/Config/a.ltx", "a");
  const bool links = testing::CanMakeSymbolicLinks();
  if (links) fs::create_symlink("Gamedata", tmp / "link");
  GameFolder dir(tmp.str());
  const struct {
    const char* name;
    std::string path;
    bool file;
    bool folder;
    // Defaults to false, so only the two rows that go through the link set it; they are passed
    // over where links cannot be made.
    bool needs_link = false;
  } rows[] = {
      {"file", ".\\gamedata\\config\\A.LTX", true, false},
      {"folder", "GAMEDATA\\config", false, true},
      {"folder with trailing separator", "gamedata\\", false, true},
      {"game folder", ".", false, true},
      {"missing", "gamedata\\b.ltx", false, false},
      {"empty", "", false, false},
      {"drive letter", "C:\\Gamedata", false, false},
      {"through a link to a folder", "link\\config\\a.ltx", true, false, true},
      {"link to a folder", "link", false, true, true},
  };
  for (const auto& row : rows) {
    if (row.needs_link && !links) continue;
    EXPECT_EQ(FileExists(dir, row.path), row.file) << row.name;
    EXPECT_EQ(DirectoryExists(dir, row.path), row.folder) << row.name;
  }
}

}  // namespace
}  // namespace mirvald
