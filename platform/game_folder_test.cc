/*
 * Checks how GameFolder turns Windows-style names into native paths, and which names it refuses.
 * Most tests share a fixture that fills a temporary folder with names of mixed case and then
 * compares the result of Resolve with an expected path below that folder. Resolve returns a path
 * for missing files too, so the spelling of the result tells whether an entry was found on disk or
 * the name was taken as written. The later tests change the folder between lookups, or use many
 * files and folders, to show that remembered listings do not give outdated answers.
 */
#include "platform/game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// These tests do real disk accesses in a fresh folder each.
class ResolveTest : public ::testing::Test {
 protected:
  ResolveTest() : dir_(tmp_.str()) {
    tmp_.Write("gamedata/config/a.ltx", "x");
    tmp_.Write("bin/XR_3DA.exe", "MZ");
    tmp_.Write("Mixed/Sub/file.TXT", "x");
    tmp_.Write("\xC0\xC1/\xA8.txt", "x");  // upper-case Cyrillic names
    // "Dup" is written first on purpose: where the file system ignores case, the next write lands
    // in this same file and the entry keeps the spelling "Dup", which the rows expect.
    tmp_.Write("Dup", "upper");
    tmp_.Write("dup", "lower");
  }

  // The native path below the game folder; "" is the folder itself.
  std::string Native(const std::string& rel) const {
    return testing::NativeBelow(tmp_.str(), rel);
  }

  // Must stay declared before dir_: members are initialised in the order of declaration, and dir_
  // takes its root from tmp_.str().
  TempDir tmp_;
  GameFolder dir_;
};

// One name and the path it must resolve to, used by the fixture's table and by the Unicode test.
struct ResolveRow {
  const char* name;
  std::string input;
  std::string expected;  // below the game folder
  // Only where names that differ in case are different files.
  bool case_apart_only = false;
};

TEST_F(ResolveTest, MapsWindowsNamesOntoTheGameFolder) {
  // "DUP" matches both entries, and "Dup" wins because 'D' (0x44) sorts before 'd' (0x64). In the
  // Cyrillic row two letters differ from their capitals by 0x20 but the third by 0x10 (0xB8 and
  // 0xA8), so a fixed offset would not fold them. "newdir\..\gamedata" works although newdir does
  // not exist, since '..' is taken back before any disk access. "1:x" is an ordinary name, because
  // a drive needs a letter before the colon.
  const ResolveRow rows[] = {
      {"leading dot folder", ".\\gamedata\\config\\a.ltx",
       "gamedata/config/a.ltx"},
      {"no dot", "gamedata\\config\\a.ltx", "gamedata/config/a.ltx"},
      {"forward slashes", "gamedata/config/a.ltx", "gamedata/config/a.ltx"},
      {"mixed separators", ".\\gamedata/config\\a.ltx",
       "gamedata/config/a.ltx"},
      {"doubled separators", ".\\\\gamedata\\\\config//a.ltx",
       "gamedata/config/a.ltx"},
      {"dot elements", ".\\gamedata\\.\\config\\.\\a.ltx",
       "gamedata/config/a.ltx"},
      {"trailing separator", "gamedata\\config\\", "gamedata/config"},
      {"bare file name", "a.ltx", "a.ltx"},
      {"dot alone", ".", ""},
      {"dot separator", ".\\", ""},
      {"every element in another case", "GAMEDATA\\Config\\A.LTX",
       "gamedata/config/a.ltx"},
      {"existing file in upper case", "mixed\\sub\\FILE.txt",
       "Mixed/Sub/file.TXT"},
      {"new file keeps its spelling", "Gamedata\\CONFIG\\New.ltx",
       "gamedata/config/New.ltx"},
      {"after a new element all as written", "gamedata\\NewDir\\Bin\\A.ltx",
       "gamedata/NewDir/Bin/A.ltx"},
      {"Cyrillic letters fold", "\xE0\xE1\\\xB8.TXT", "\xC0\xC1/\xA8.txt"},
      {"exact spelling preferred (upper)", "Dup", "Dup"},
      {"exact spelling preferred (lower)", "dup", "dup", true},
      {"several matches: bytewise smallest", "DUP", "Dup"},
      {"dot dot steps up", "gamedata\\..\\bin\\XR_3DA.exe", "bin/XR_3DA.exe"},
      {"dot dot twice, other case", "gamedata\\config\\..\\..\\BIN\\xr_3da.exe",
       "bin/XR_3DA.exe"},
      {"dot dot after a new element", "newdir\\..\\gamedata", "gamedata"},
      {"dot dot back to the folder", "gamedata\\..", ""},
      {"colon not after a letter", "1:x", "1:x"},
      {"first element in another case, the rest as on disk",
       "mixed\\Sub\\file.TXT", "Mixed/Sub/file.TXT"},
      {"last element in another case below folders as on disk",
       "Mixed\\Sub\\FILE.txt", "Mixed/Sub/file.TXT"},
      {"a missing folder, then a name that is there elsewhere",
       "gamedata\\none\\a.ltx", "gamedata/none/a.ltx"},
      {"a name below a file", "bin\\XR_3DA.exe\\x", "bin/XR_3DA.exe/x"},
  };
  for (const ResolveRow& row : rows) {
    // Where case does not tell names apart there is no separate "dup" to find, so that row cannot
    // hold.
    if (row.case_apart_only && !testing::NamesTellCaseApart()) continue;
    std::optional<std::string> got = dir_.Resolve(row.input);
    // Stops the test before the empty optional would be dereferenced in the next line.
    ASSERT_TRUE(got.has_value()) << row.name;
    EXPECT_EQ(*got, Native(row.expected)) << row.name;
  }
}

// Names on disk are the Unicode form of the name as UTF-8; files that an
// earlier version left under Windows-1251 bytes are found all the same.
TEST(ResolveUnicodeTest, NamesOnDiskAreUnicode) {
  TempDir tmp;
  // "Моды/Файл.txt" in Windows-1251, "Текстуры/Ёлка.dds" in UTF-8.
  const std::string mods_cp1251 = "\xCC\xEE\xE4\xFB";
  const std::string file_cp1251 = "\xD4\xE0\xE9\xEB.txt";
  const std::string textures =
      "\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82\xD1\x83\xD1\x80\xD1\x8B";
  const std::string tree = "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0.dds";
  // These bytes are not valid UTF-8, so this stands for a file whose name was never converted.
  tmp.Write(mods_cp1251 + "/" + file_cp1251, "old");
  tmp.Write(textures + "/" + tree, "new");
  const GameFolder dir(tmp.str());
  // Resolve first turns the written name into Unicode, so even the row with the same bytes finds
  // its file through the folded lookup and not by exact spelling. An existing entry keeps its
  // bytes on disk, while a new element is named in UTF-8: 0xCD becomes 0xD0 0x9D. The row with a
  // new name inside an old folder mixes the two in one path.
  const ResolveRow rows[] = {
      {"Windows-1251 file, same bytes", mods_cp1251 + "\\" + file_cp1251,
       mods_cp1251 + "/" + file_cp1251},
      {"Windows-1251 file, named in UTF-8 lower case",
       "\xD0\xBC\xD0\xBE\xD0\xB4\xD1\x8B\\\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.TXT",
       mods_cp1251 + "/" + file_cp1251},
      {"Windows-1251 file, named in Windows-1251 upper case",
       "\xCC\xCE\xC4\xDB\\\xD4\xC0\xC9\xCB.txt",
       mods_cp1251 + "/" + file_cp1251},
      {"UTF-8 file, named in Windows-1251 lower case",
       "\xF2\xE5\xEA\xF1\xF2\xF3\xF0\xFB\\\xB8\xEB\xEA\xE0.DDS",
       textures + "/" + tree},
      {"new Windows-1251 name is created in UTF-8", "\xCD\xEE\xE2\xFB\xE9.txt",
       "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9.txt"},
      {"new name inside a Windows-1251 folder",
       "\xEC\xEE\xE4\xFB\\\xCD\xEE\xE2\xFB\xE9.txt",
       mods_cp1251 + "/\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9.txt"},
      {"UTF-8 name kept as is", "\xD0\x96.txt", "\xD0\x96.txt"},
  };
  for (const ResolveRow& row : rows) {
    std::optional<std::string> got = dir.Resolve(row.input);
    ASSERT_TRUE(got.has_value()) << row.name;
    EXPECT_EQ(*got, testing::NativeBelow(tmp.str(), row.expected)) << row.name;
  }
}

TEST_F(ResolveTest, NamesThatNameNothingHere) {
  const struct {
    const char* name;
    // The NUL row passes its length, 8 + 1 + 1 = 10, because the literal would otherwise end at
    // "gamedata" and name an existing folder.
    std::string input;
  } rows[] = {
      {"empty", ""},
      {"drive and root", "C:\\games\\x"},
      {"drive lower case", "c:\\x"},
      {"drive relative", "C:x"},
      {"drive alone", "C:"},
      {"drive with slash", "d:/x"},
      {"rooted backslash", "\\gamedata"},
      {"rooted slash", "/etc/passwd"},
      {"network", "\\\\server\\share\\x"},
      {"network with slashes", "//server/share"},
      {"NUL byte", std::string("gamedata\0x", 10)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(dir_.Resolve(row.input), std::nullopt) << row.name;
  }
  // A drive name never turns into a folder named "C:".
  EXPECT_EQ(dir_.DisplayPath("C:\\x"), "C:\\x");
}

TEST_F(ResolveTest, DotDotAboveTheGameFolderNamesNothing) {
  // Leaving means meeting a '..' at depth 0: "gamedata\..\..\x" goes to 1, back to 0, and the
  // second '..' climbs out. Empty elements do not count, so "x\..\\..\y" leaves as well. The row
  // built from the temporary folder's own name would come back inside, but it is refused at the
  // climb.
  const struct {
    std::string input;
    bool leaves;  // as LeavesFolder tells it apart from other such names
  } rows[] = {
      {"..", true},
      {"..\\x", true},
      {"../x", true},
      {".\\..\\x", true},
      {"gamedata\\..\\..\\x", true},
      {"gamedata\\config\\..\\..\\..\\x", true},
      {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", true},
      {"gamedata\\..\\..\\" + tmp_.path().filename().string() + "\\bin", true},
      {"newdir\\..\\..\\x", true},
      {"x\\..\\\\..\\y", true},
      {"C:..\\x", false},  // a drive name: nothing, for that reason
      {"\\..\\x", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(dir_.Resolve(row.input), std::nullopt) << row.input;
    // Resolve gives nullopt for all these rows, so this second answer is what separates a climb
    // from a drive-letter or rooted name.
    EXPECT_EQ(GameFolder::LeavesFolder(row.input), row.leaves) << row.input;
  }
  // Staying inside is not leaving, however deep it goes first.
  for (const char* inside : {"gamedata\\..\\bin\\x", "a\\b\\..\\..\\c", ".",
                             "x\\..", "..x\\y", "a\\...\\b"}) {
    // "..x" and "..." are ordinary names here, as only an element that is exactly ".." steps up.
    EXPECT_FALSE(GameFolder::LeavesFolder(inside)) << inside;
    EXPECT_TRUE(dir_.Resolve(inside).has_value()) << inside;
  }
  // A link that the user made inside the game folder is followed.
  if (!testing::CanMakeSymbolicLinks()) return;
  // A sibling of the temporary folder, so it lies outside the game folder. It is not covered by
  // tmp_ and is removed by hand below.
  const fs::path elsewhere =
      tmp_.path().parent_path() / (tmp_.path().filename().string() + "-disk");
  fs::create_directories(elsewhere / "textures");
  fs::create_directory_symlink(elsewhere, tmp_ / "linked");
  // The boundary applies to '..' in the name and not to where a link leads. The result keeps the
  // path through the link, with the spelling found on disk.
  EXPECT_EQ(dir_.Resolve("LINKED\\Textures"), Native("linked/textures"));
  fs::remove_all(elsewhere);
}

// Changes made between lookups, by any means, are seen by the next lookup:
// each step checks the lookup right after the change, with no pause.
TEST_F(ResolveTest, LookupsSeeChangesMadeBetweenThem) {
  fs::create_directories(tmp_ / "cache");
  // Nothing matches yet, so the name comes back as written. The lookup also gives a listing of the
  // folder the chance to be kept, which the next step then makes outdated.
  EXPECT_EQ(dir_.Resolve("cache\\NEW.txt"), Native("cache/NEW.txt"));

  tmp_.Write("cache/new.txt", "x");  // not through the platform layer
  EXPECT_EQ(dir_.Resolve("cache\\NEW.txt"), Native("cache/new.txt"))
      << "created";

  fs::rename(tmp_ / "cache/new.txt", tmp_ / "cache/Other.txt");
  // With the entry renamed, "NEW.txt" matches nothing again and must not return the former
  // "new.txt".
  EXPECT_EQ(dir_.Resolve("cache\\NEW.txt"), Native("cache/NEW.txt"))
      << "renamed away";
  EXPECT_EQ(dir_.Resolve("cache\\other.TXT"), Native("cache/Other.txt"))
      << "renamed in";

  fs::remove(tmp_ / "cache/Other.txt");
  EXPECT_EQ(dir_.Resolve("cache\\other.TXT"), Native("cache/other.TXT"))
      << "deleted";

  // The folder replaced by another one under the same name.
  tmp_.Write("cache/Kept.txt", "x");
  EXPECT_EQ(dir_.Resolve("cache\\kept.txt"), Native("cache/Kept.txt"));
  // The path "cache" now belongs to a different folder. A listing remembered by path alone would
  // still offer Kept.txt there.
  fs::rename(tmp_ / "cache", tmp_ / "old");
  tmp_.Write("cache/Fresh.txt", "x");
  EXPECT_EQ(dir_.Resolve("cache\\kept.txt"), Native("cache/kept.txt"))
      << "replaced folder";
  EXPECT_EQ(dir_.Resolve("cache\\FRESH.txt"), Native("cache/Fresh.txt"))
      << "replaced folder";
  // The moved folder must answer under its new path with the content it took along.
  EXPECT_EQ(dir_.Resolve("old\\KEPT.TXT"), Native("old/Kept.txt"))
      << "moved folder";

  // Deleted and made again (the inode number may well be the same).
  fs::remove_all(tmp_ / "cache");
  tmp_.Write("cache/Again.txt", "x");
  // Fresh.txt went with the deleted folder, so the name is taken as written; a listing matched by
  // inode number alone could still return the old spelling.
  EXPECT_EQ(dir_.Resolve("cache\\fresh.txt"), Native("cache/fresh.txt"))
      << "re-created folder";
  EXPECT_EQ(dir_.Resolve("cache\\AGAIN.txt"), Native("cache/Again.txt"))
      << "re-created folder";
}

TEST_F(ResolveTest, EveryNewNameOfABusyFolderIsFound) {
  fs::create_directories(tmp_ / "busy");
  // Each round looks up a missing name, creates it and looks it up in another case, so a listing
  // read in one round is out of date in the next.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "File" + std::to_string(i) + ".dds";
    ASSERT_EQ(dir_.Resolve("busy\\" + name), Native("busy/" + name)) << i;
    tmp_.Write("busy/" + name, "");
    // The folder is in another case too, so neither the whole path nor its parent is there as
    // written, and Resolve has to look up element by element.
    std::string upper = "BUSY\\FILE" + std::to_string(i) + ".DDS";
    // ASSERT ends the test at the first miss, where EXPECT could report thousands of them.
    ASSERT_EQ(dir_.Resolve(upper), Native("busy/" + name)) << i;
  }
}

TEST_F(ResolveTest, ManyFoldersInTurn) {
  // More folders than any cache would keep, each looked up twice.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const std::string folder = "f" + std::to_string(i);
      // Files are made in the first round alone. By the second round all 300 folders have been
      // visited, so f0 may have been dropped from a cache and must be read again with the same
      // result.
      if (round == 0) tmp_.Write(folder + "/Name.txt", "");
      // The folder is spelled as on disk, so just the last element needs a search: "f0\NAME.TXT"
      // becomes "f0/Name.txt".
      ASSERT_EQ(dir_.Resolve(folder + "\\NAME.TXT"),
                Native(folder + "/Name.txt"))
          << folder;
    }
  }
}

}  // namespace
}  // namespace mirvald
