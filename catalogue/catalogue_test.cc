/*
 * Runs the catalogue's operations against a real game folder in a temporary directory and compares
 * the files they leave, byte for byte where the format matters. Most tests build a package as a
 * zip, hand it to InstallMod and then look at the stored copy, the picture, modlist.ini and the
 * parsed list. Others write modlist.ini by hand, to pin down how marks, section names and stored
 * descriptions are read back. Work folder, stored copies and catalogue outlive a single call, so
 * tests that loop over cases clear whatever would let one case satisfy the next.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::InfoText;
using testing::Listing;
using testing::TempDir;
using testing::ZipBuilder;

// The six head lines in the order InstallMod reads them: file name, mod name, type, author,
// version, game version. With nothing after them the description is empty; a test that needs one
// appends further lines.
std::vector<std::string> Info(std::string file, std::string name) {
  return {std::move(file), std::move(name), "Оружие", "Автор", "1.0", "1.0006"};
}

// A game folder as start-up leaves it, with packages written beside it.
class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest() : dir_(game_.str()) { CreateWorkFolders(dir_); }

  // Writes a package under the game folder and returns its relative name.
  std::string Package(const std::string& rel, const ZipBuilder& zip) {
    // The returned name keeps its forward slashes: package paths are accepted in that spelling as
    // well as with backslashes, so the same string serves the test's own file access and
    // InstallMod.
    fs::create_directories((game_ / rel).parent_path());
    zip.Write(game_ / rel);
    return rel;
  }
  std::string Package(const std::string& rel,
                      const std::vector<std::string>& info) {
    // Both members lie in a folder of the archive. Extraction is flat, so mod/info.txt arrives as
    // .\temp\info.txt, which is the one place InstallMod looks for it.
    return Package(rel, ZipBuilder()
                            .File("mod/info.txt", InfoText(info))
                            .File("mod/main.patch", "CreateDir@x@\r\n"));
  }
  std::string ModList() const { return game_.Read("modlist.ini"); }
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& def = "<none>") {
    return TIniFile(dir_, ".\\modlist.ini").ReadString(section, key, def);
  }

  // Must stay declared before dir_: members are built in declaration order, and dir_ is
  // constructed from this folder's path.
  TempDir game_;
  GameFolder dir_;
};

TEST_F(CatalogueTest, WorkFolders) {
  for (const char* name : {"temp", "modpict", "mods"}) {
    EXPECT_TRUE(fs::is_directory(game_ / name)) << name;
  }
  // A second start-up finds the folders already there and must leave their content alone.
  game_.Write("mods/a.mvmd", "kept");
  CreateWorkFolders(dir_);
  EXPECT_EQ(game_.Read("mods/a.mvmd"), "kept");

  game_.Write("temp/sub/x.txt", "x");
  RemoveWorkFolder(dir_);
  EXPECT_FALSE(game_.Exists("temp"));
  EXPECT_TRUE(game_.Exists("mods/a.mvmd"));
  RemoveWorkFolder(dir_);  // nothing to remove: no failure

  TempDir other;
  // A plain file named temp makes creating the work folder fail. The result of that step is not
  // consulted, so start-up raises nothing, leaves the file as it was and still makes the other two
  // folders.
  other.Write("temp", "a file in the way");
  GameFolder blocked(other.str());
  EXPECT_NO_THROW(CreateWorkFolders(blocked));
  EXPECT_EQ(other.Read("temp"), "a file in the way");
  EXPECT_TRUE(fs::is_directory(other / "mods"));
  EXPECT_TRUE(fs::is_directory(other / "modpict"));
}

TEST_F(CatalogueTest, UnzipTakesProgramAndSystemPaths) {
  ZipBuilder zip;
  zip.File("deep/folder/info.txt", "i").File("main.patch", "m");
  struct Case {
    const char* name;
    std::string path;
  };
  Package("downloads/Pkg.mvmd", zip);
  const Case cases[] = {
      {"relative with .\\", ".\\downloads\\Pkg.mvmd"},
      {"relative, other letter case", "DOWNLOADS\\pkg.MVMD"},
      {"forward slashes", "downloads/Pkg.mvmd"},
      {"native absolute", (game_ / "downloads" / "Pkg.mvmd").string()},
  };
  for (const Case& c : cases) {
    // Emptied for each spelling; otherwise the files extracted for the previous one would satisfy
    // the listing even if this path were not found.
    fs::remove_all(game_ / "temp");
    fs::create_directory(game_ / "temp");
    unzip(dir_, c.path);
    EXPECT_EQ(Listing(game_ / "temp"),
              (std::vector<std::string>{"info.txt", "main.patch"}))
        << c.name;
  }
  fs::remove_all(game_ / "temp");
  fs::create_directory(game_ / "temp");
  // A name that leads to no package is not an error for unzip. InstallMod relies on this: it
  // notices the failure by the absence of info.txt and turns it into a refusal.
  for (const char* missing : {".\\none.mvmd", "C:\\mods\\Pkg.mvmd", ""}) {
    EXPECT_NO_THROW(unzip(dir_, missing)) << missing;
  }
  EXPECT_TRUE(Listing(game_ / "temp").empty());
}

TEST_F(CatalogueTest, InstallWritesCopiesAndKeys) {
  std::string package = Package(
      "downloads/weapons.mvmd",
      ZipBuilder()
          .File("pack/info.txt",
                InfoText({"wpn_pack", "Weapons [HD]", "Оружие", "Сталкер",
                          "2.1", "1.0006", "Первая строка", "Вторая строка"}))
          .File("pack/preview.gif", "GIF89a-picture")
          .File("pack/main.patch", "CreateDir@.\\gamedata@\r\n"));
  InstallResult result = InstallMod(dir_, package);
  EXPECT_TRUE(result.installed);
  EXPECT_EQ(result.report, "");
  EXPECT_EQ(game_.Read("mods/wpn_pack.mvmd"),
            game_.Read("downloads/weapons.mvmd"));
  EXPECT_EQ(game_.Read("modpict/wpn_pack.gif"), "GIF89a-picture");
  // The section name contains brackets itself, so the header ends in two of them and must be read
  // back whole. The two description lines contain line breaks, which a one-line value cannot hold:
  // the value therefore starts with the mark \: and each CR LF becomes the four characters \r\n,
  // including the one after the last line.
  EXPECT_EQ(ModList(),
            "[Weapons [HD]]\r\n"
            "Enabled=1\r\n"
            "ModFName=wpn_pack\r\n"
            "ModType=Оружие\r\n"
            "ModAuthor=Сталкер\r\n"
            "ModVer=2.1\r\n"
            "GameVer=1.0006\r\n"
            "Description=\\:Первая строка\\r\\nВторая строка\\r\\n\r\n");
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Weapons [HD]");
  EXPECT_TRUE(list[0].marked);
  EXPECT_EQ(UnescapeDescription(Read("Weapons [HD]", "Description")),
            "Первая строка\r\nВторая строка\r\n");
}

// A package chosen in a file dialog lies anywhere: the stored copy is made
// beside the target and renamed over what is there (a link replaced, not
// followed), and stays writable whatever bits the chosen file has.
TEST_F(CatalogueTest, PackageFromOutsideIsCopiedWritable) {
  TempDir elsewhere;
  ZipBuilder()
      .File("info.txt", InfoText(Info("outside", "From elsewhere")))
      .Write(elsewhere / "chosen.mvmd");
  // The source is made read-only so that a copy which took over its permission bits would fail the
  // owner_write check below.
  fs::permissions(elsewhere / "chosen.mvmd", fs::perms::owner_read,
                  fs::perm_options::replace);
  elsewhere.Write("linked.mvmd", "not to be written through");
  // Where links cannot be made the target simply does not exist beforehand; the remaining checks
  // hold either way.
  if (testing::CanMakeSymbolicLinks()) {
    fs::create_symlink(elsewhere / "linked.mvmd", game_ / "mods/outside.mvmd");
  }

  InstallResult result = InstallMod(dir_, (elsewhere / "chosen.mvmd").string());
  EXPECT_TRUE(result.installed) << result.report;
  EXPECT_FALSE(fs::is_symlink(game_ / "mods/outside.mvmd"));
  EXPECT_EQ(game_.Read("mods/outside.mvmd"), elsewhere.Read("chosen.mvmd"));
  EXPECT_EQ(elsewhere.Read("linked.mvmd"), "not to be written through");
  EXPECT_NE(fs::status(game_ / "mods/outside.mvmd").permissions() &
                fs::perms::owner_write,
            fs::perms::none);
  // A single name in the folder also shows that the temporary copy made beside the target was
  // renamed and not left behind.
  EXPECT_EQ(Listing(game_ / "mods"), std::vector<std::string>{"outside.mvmd"});
}

TEST_F(CatalogueTest, NewModsGoToTheEndOfTheList) {
  // The names are installed against alphabetical order, so a sorted list could not pass for one in
  // file order.
  InstallMod(dir_, Package("a.mvmd", Info("a", "Zeta")));
  InstallMod(dir_, Package("b.mvmd", Info("b", "Alpha")));
  // Unmarking an earlier entry shows two things at once: a later installation leaves its mark
  // alone, and the new mod gets an Enabled=1 of its own.
  StoreMark(dir_, "Zeta", false);
  EXPECT_TRUE(InstallMod(dir_, Package("c.mvmd", Info("c", "Mid"))).installed);
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Zeta");
  EXPECT_FALSE(list[0].marked);
  EXPECT_EQ(list[1].name, "Alpha");
  EXPECT_EQ(list[2].name, "Mid");
  EXPECT_TRUE(list[2].marked);
}

TEST_F(CatalogueTest, SixLinesGiveAnEmptyDescription) {
  InstallMod(dir_, Package("a.mvmd", Info("six", "Six lines")));
  EXPECT_EQ(Read("Six lines", "Description"), "");
  EXPECT_NE(ModList().find("Description=\r\n"), std::string::npos);
}

TEST_F(CatalogueTest, ShortInfoRaisesTheIndexErrorAndChangesNothing) {
  struct Case {
    const char* name;
    std::string info;
  };
  const Case cases[] = {
      {"five lines", InfoText({"f", "Five", "t", "a", "1"})},
      {"one line without a break", "f"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    // The package carries a picture too, so that the empty modpict folder below proves something:
    // the head lines are checked before either copy is stored.
    std::string package = Package(
        "short.mvmd",
        ZipBuilder().File("info.txt", c.info).File("preview.gif", "picture"));
    try {
      InstallMod(dir_, package);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      // what() holds the bare message only. The explanation with the number of lines travels
      // separately in the Error and is not part of this text.
      EXPECT_STREQ(e.what(), "List index out of bounds (0)") << c.name;
    }
    EXPECT_FALSE(game_.Exists("modlist.ini")) << c.name;
    EXPECT_TRUE(Listing(game_ / "mods").empty()) << c.name;
    EXPECT_TRUE(Listing(game_ / "modpict").empty()) << c.name;
  }
}

TEST_F(CatalogueTest, ReinstallCopiesAgainButWritesNoKeys) {
  std::string package = Package(
      "a.mvmd", ZipBuilder()
                    .File("info.txt", InfoText(Info("same", "Same mod")))
                    .File("preview.gif", "new picture"));
  ASSERT_TRUE(InstallMod(dir_, package).installed);
  // With the mark off, a second installation that wrote its keys again would show up as Enabled=1
  // in the comparison with the saved catalogue.
  StoreMark(dir_, "Same mod", false);
  std::string catalogue = ModList();
  // Known wrong content in both copies makes it visible that a refused installation has still
  // replaced them: the copies are stored before the section is looked up.
  game_.Write("mods/same.mvmd", "stale copy");
  game_.Write("modpict/same.gif", "stale picture");

  struct Case {
    const char* name;
    std::string mod_name;
  };
  const Case cases[] = {{"same name", "Same mod"},
                        {"other letter case", "SAME MOD"},
                        {"blanks around it", "  Same mod\t"}};
  for (const Case& c : cases) {
    std::string again = Package(
        "again.mvmd", ZipBuilder()
                          .File("info.txt", InfoText(Info("same", c.mod_name)))
                          .File("preview.gif", "new picture"));
    InstallResult result = InstallMod(dir_, again);
    EXPECT_FALSE(result.installed) << c.name;
    EXPECT_EQ(result.report, "Данный мод уже установлен!") << c.name;
    EXPECT_EQ(ModList(), catalogue) << c.name;
    EXPECT_EQ(game_.Read("mods/same.mvmd"), game_.Read("again.mvmd")) << c.name;
    EXPECT_EQ(game_.Read("modpict/same.gif"), "new picture") << c.name;
    game_.Write("mods/same.mvmd", "stale copy");
  }
}

// Mod names are Windows-1251 bytes in real packages; the catalogue's
// section match folds those letters as well as ASCII.
TEST_F(CatalogueTest, NamesDifferingInLetterCaseAreOneMod) {
  struct Case {
    const char* name;
    std::string installed;
    std::string again;
  };
  const Case cases[] = {
      {"ASCII", "Weapons [HD]", "wEAPONS [hd]"},
      // "Оружие" and "ОРУЖИЕ" in Windows-1251.
      {"Cyrillic", "\xCE\xF0\xF3\xE6\xE8\xE5", "\xCE\xD0\xD3\xC6\xC8\xC5"},
      // "Ёлка" and "ёЛКА".
      {"Yo", "\xA8\xEB\xEA\xE0", "\xB8\xCB\xCA\xC0"},
  };
  for (const Case& c : cases) {
    // The catalogue is dropped for each pair, so the first installation starts from an empty list
    // and only the second can meet an existing section.
    fs::remove(game_ / "modlist.ini");
    ASSERT_TRUE(InstallMod(dir_, Package("a.mvmd", Info("first", c.installed)))
                    .installed)
        << c.name;
    std::string catalogue = ModList();
    // The second package has a different file name, which separates the two identities: the mod
    // name decides whether it is installed, the file name where its copy goes.
    InstallResult again =
        InstallMod(dir_, Package("b.mvmd", Info("second", c.again)));
    EXPECT_EQ(again.report, "Данный мод уже установлен!") << c.name;
    EXPECT_EQ(ModList(), catalogue) << c.name;
    // The copies were made all the same.
    EXPECT_TRUE(game_.Exists("mods/second.mvmd")) << c.name;
    std::vector<ModEntry> list = RefreshModList(dir_);
    ASSERT_EQ(list.size(), 1u) << c.name;
    // The refused installation must not change the section header to its own spelling.
    EXPECT_EQ(list[0].name, c.installed) << c.name;
  }
}

TEST_F(CatalogueTest, OnlyThePackagesOwnInfoAndPictureCount) {
  ASSERT_TRUE(InstallMod(dir_, Package("first.mvmd",
                                       ZipBuilder()
                                           .File("info.txt",
                                                 InfoText(Info("first", "A")))
                                           .File("preview.gif", "picture A")))
                  .installed);
  // Both left in the work folder by the first installation.
  ASSERT_TRUE(game_.Exists("temp/info.txt"));
  ASSERT_TRUE(game_.Exists("temp/preview.gif"));

  // This package has no info.txt. If the one left by the first installation counted, the package
  // would be taken for mod A and stored over first.mvmd instead of being refused.
  InstallResult no_info = InstallMod(
      dir_, Package("second.mvmd", ZipBuilder().File("main.patch", "x")));
  EXPECT_FALSE(no_info.installed);
  EXPECT_EQ(no_info.report, "Неправильный патч!");
  EXPECT_EQ(Listing(game_ / "mods"), std::vector<std::string>{"first.mvmd"});

  ASSERT_TRUE(
      InstallMod(dir_, Package("third.mvmd",
                               ZipBuilder().File("info.txt",
                                                 InfoText(Info("third", "C")))))
          .installed);
  // The third package brings no picture, so a third.gif here could only be the left-over picture
  // of mod A, stored under the wrong mod.
  EXPECT_EQ(Listing(game_ / "modpict"), std::vector<std::string>{"first.gif"});
}

// Left-overs that a plain delete would keep: read-only files and other
// spellings of the name.
TEST_F(CatalogueTest, StubbornLeftOversDoNotCount) {
  struct Case {
    const char* name;
    std::vector<std::string> left;  // files in .\temp before the install
    bool read_only;
    bool package_has_info;
  };
  const Case cases[] = {
      {"read-only info.txt", {"info.txt"}, true, false},
      {"info.txt under another letter case", {"INFO.TXT"}, false, false},
      {"two spellings of info.txt", {"Info.txt", "info.txt"}, true, false},
      {"read-only preview.gif", {"preview.gif"}, true, true},
      {"preview.gif under other letter cases",
       {"PREVIEW.GIF", "Preview.gif"},
       false,
       true},
  };
  for (const Case& c : cases) {
    // All results of the previous case go, and CreateWorkFolders then makes the folders again,
    // since the left-overs below are written straight into .\temp.
    fs::remove_all(game_ / "temp");
    fs::remove_all(game_ / "mods");
    fs::remove_all(game_ / "modpict");
    fs::remove(game_ / "modlist.ini");
    CreateWorkFolders(dir_);
    for (const std::string& name : c.left) {
      game_.Write("temp/" + name,
                  name.ends_with(".gif") || name.ends_with(".GIF")
                      ? "stale picture"
                      : InfoText(Info("stale", "Stale")));
      if (c.read_only) {
        // Set only after the content is written, as the file could not be written to afterwards.
        fs::permissions(game_ / "temp" / name, fs::perms::owner_read,
                        fs::perm_options::replace);
      }
    }
    ZipBuilder zip;
    zip.File("main.patch", "x");
    // The two kinds of left-over need different packages. A stale info.txt is detected by a
    // package without one, which must be refused; a stale picture only by a package that installs,
    // where it would turn up in .\modpict\.
    if (c.package_has_info) zip.File("info.txt", InfoText(Info("own", "Own")));
    InstallResult result = InstallMod(dir_, Package("pkg.mvmd", zip));
    if (c.package_has_info) {
      EXPECT_TRUE(result.installed) << c.name << ": " << result.report;
      EXPECT_TRUE(Listing(game_ / "modpict").empty()) << c.name;
    } else {
      EXPECT_EQ(result.report, "Неправильный патч!") << c.name;
      EXPECT_FALSE(game_.Exists("modlist.ini")) << c.name;
      EXPECT_TRUE(Listing(game_ / "mods").empty()) << c.name;
    }
  }
}

TEST_F(CatalogueTest, PackagesThatYieldNoInfoAreRefused) {
  game_.Write("notzip.mvmd", "plain text");
  // Three ways to end without .\temp\info.txt: no package at all, a file that is no archive, and
  // an archive whose info.txt is a folder, which does not count as a file. The report is the same
  // for all of them; only the reason, not compared here, tells them apart.
  const std::string cases[] = {
      ".\\missing.mvmd", ".\\notzip.mvmd",
      Package("folder.mvmd", ZipBuilder().Folder("info.txt/"))};
  for (const std::string& package : cases) {
    InstallResult result = InstallMod(dir_, package);
    EXPECT_FALSE(result.installed) << package;
    EXPECT_EQ(result.report, "Неправильный патч!") << package;
    EXPECT_FALSE(game_.Exists("modlist.ini")) << package;
    EXPECT_TRUE(Listing(game_ / "mods").empty()) << package;
  }
}

TEST_F(CatalogueTest, UnusableHeadLinesAreRefused) {
  struct Case {
    const char* name;
    std::string file;
    std::string mod;
  };
  // The strings with a control character or NUL are given with their length. Without it "a\0b"
  // would end at the NUL and become the usable name "a", and the row would test nothing.
  const Case cases[] = {
      {"empty file name", "", "Mod"},
      {"blank file name", "   ", "Mod"},
      {"dot", ".", "Mod"},
      {"dot dot", "..", "Mod"},
      {"backslash", "..\\..\\evil", "Mod"},
      {"slash", "sub/evil", "Mod"},
      {"drive", "C:evil", "Mod"},
      {"wildcard", "a*b", "Mod"},
      {"quote", "\"a\"", "Mod"},
      {"control character", std::string("a\x01", 2), "Mod"},
      {"NUL", std::string("a\0b", 3), "Mod"},
      {"empty mod name", "file", ""},
      {"blank mod name", "file", " \t "},
  };
  for (const Case& c : cases) {
    std::string package = Package(
        "bad.mvmd",
        ZipBuilder()
            .File("info.txt", InfoText({c.file, c.mod, "t", "a", "1", "2"}))
            .File("preview.gif", "p"));
    InstallResult result = InstallMod(dir_, package);
    EXPECT_FALSE(result.installed) << c.name;
    EXPECT_EQ(result.report, "Неправильный патч!") << c.name;
    EXPECT_FALSE(game_.Exists("modlist.ini")) << c.name;
    EXPECT_TRUE(Listing(game_ / "mods").empty()) << c.name;
    EXPECT_TRUE(Listing(game_ / "modpict").empty()) << c.name;
    // The game folder itself must hold just the test's package and the three start-up folders, so
    // a refusal has put neither a catalogue nor a stray copy beside them.
    EXPECT_EQ(Listing(game_.path()),
              (std::vector<std::string>{"bad.mvmd", "modpict", "mods", "temp"}))
        << c.name;
  }
}

TEST_F(CatalogueTest, BlanksAroundHeadNamesAreDropped) {
  ASSERT_TRUE(
      InstallMod(dir_, Package("a.mvmd", Info("  spaced\t", " Spaced mod  ")))
          .installed);
  EXPECT_TRUE(game_.Exists("mods/spaced.mvmd"));
  // The key must hold the trimmed name, since the path of the stored package is built from it:
  // "spaced" gives .\mods\spaced.mvmd.
  EXPECT_EQ(Read("Spaced mod", "ModFName"), "spaced");
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Spaced mod");
}

TEST_F(CatalogueTest, MultiLineDescriptionStaysOneValue) {
  std::vector<std::string> info = Info("d", "Described");
  // Stored raw, the first of these lines would open a section of its own and the next two would be
  // read as keys. With the breaks escaped they stay inside one value. The indented and the quoted
  // line lie within the text, not at its edges, so their blanks and quotes need no escape.
  for (const char* line : {"[Injected]", "Enabled=0", "ModFName=other", "",
                           "  indented", "C:\\path\\name", "\"quoted\""}) {
    info.push_back(line);
  }
  ASSERT_TRUE(InstallMod(dir_, Package("a.mvmd", info)).installed);
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].marked);
  EXPECT_EQ(Read("Described", "ModFName"), "d");
  EXPECT_EQ(UnescapeDescription(Read("Described", "Description")),
            "[Injected]\r\nEnabled=0\r\nModFName=other\r\n\r\n  indented\r\n"
            "C:\\path\\name\r\n\"quoted\"\r\n");
}

TEST_F(CatalogueTest, DescriptionEscapingSurvivesTheProfileFile) {
  // The rows cover each escape and its edges. A text of blanks only, such as a single tab, has no
  // first non-blank character, so all of it counts as edge and is stored as \:\t. A backslash at
  // the very end is doubled, so that it is not left alone as an unfinished escape.
  const std::string cases[] = {
      "",
      "one line",
      "line one\r\nline two\r\n",
      "bare LF\nand CR\r",
      "back\\slash and \\r written out",
      "  leading and trailing blanks \t",
      "\t",
      "\"fully quoted\"",
      "'single quoted'",
      "trailing backslash\\",
      std::string("NUL\0inside", 10),
  };
  for (const std::string& text : cases) {
    std::string stored = EscapeDescription(text);
    EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(UnescapeDescription(stored), text) << text;
    // The round trip through the file is a stricter check than the one in memory: trimming of
    // values and removal of outer quotes happen only there, and would damage text whose edges were
    // not escaped.
    TIniFile(dir_, ".\\modlist.ini").WriteString("S", "Description", stored);
    EXPECT_EQ(UnescapeDescription(Read("S", "Description")), text) << text;
  }
  // Text that needs no escaping is stored as it is.
  EXPECT_EQ(EscapeDescription("one line"), "one line");
  // One backslash is enough to have a text marked: C:\dir becomes \:C:\\dir. Stored unmarked, a
  // text ending in the characters \r\n would be mistaken for the older escaped form.
  EXPECT_EQ(EscapeDescription("C:\\dir"), "\\:C:\\\\dir");
}

// Values that this program did not escape are read exactly as stored; the
// escaped form of earlier versions (unmarked, with the escaped line break
// after the last line) is still read as what it stands for.
TEST_F(CatalogueTest, StoredDescriptionsAreReadAsTheirWriterMeantThem) {
  struct Row {
    const char* name;
    std::string stored;
    std::string shown;
  };
  // A value is unescaped if it starts with the mark or ends in the characters \r\n; all others
  // come back unchanged. So a\r\nb, with its escaped break in the middle, stays as it is. In
  // \:C:\games\q neither \g nor \q is a known escape, so both backslashes are kept.
  const Row rows[] = {
      {"hand-written Windows path", "see gamedata\\config\\new_weapons.ltx",
       "see gamedata\\config\\new_weapons.ltx"},
      {"hand-written \\n and \\t", "C:\\new\\tools\\x", "C:\\new\\tools\\x"},
      {"hand-written, escaped break in the middle", "a\\r\\nb", "a\\r\\nb"},
      {"hand-written looking like the mark, not at the start", "x \\: y",
       "x \\: y"},
      {"earlier version, two lines", "one\\r\\ntwo\\r\\n", "one\r\ntwo\r\n"},
      {"earlier version, a path", "see gamedata\\\\config\\\\a.ltx\\r\\n",
       "see gamedata\\config\\a.ltx\r\n"},
      {"earlier version, blanks", "\\s\\sindented\\r\\n", "  indented\r\n"},
      {"marked", "\\:see gamedata\\\\new\\r\\n", "see gamedata\\new\r\n"},
      {"marked, no break at the end", "\\:a\\\\b", "a\\b"},
      {"marked, unknown sequence kept", "\\:C:\\games\\q", "C:\\games\\q"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(UnescapeDescription(row.stored), row.shown) << row.name;
    // What this version writes for it reads back the same.
    EXPECT_EQ(UnescapeDescription(EscapeDescription(row.shown)), row.shown)
        << row.name;
  }
}

// An update replaces the package and the entry's keys in one write of the
// catalogue; the entry keeps its place, its mark and the keys of its own.
TEST_F(CatalogueTest, UpdateReplacesTheEntryInItsPlace) {
  // The section is spelled "mod b" while the package says "Mod B", and it has a mark that is off
  // and an extra key Note. All three must survive the update. The neighbours and the comment line
  // show that the rest of the file is not rewritten.
  game_.Write("modlist.ini",
              "[Mod A]\r\nEnabled=1\r\nModFName=a\r\n"
              "; a comment of the user\r\n"
              "[mod b]\r\nEnabled=0\r\nModFName=b\r\nModType=Карты\r\n"
              "ModAuthor=Old\r\nModVer=1.0\r\nGameVer=1.0004\r\n"
              "Description=old description\r\nNote=kept\r\n"
              "[Mod C]\r\nModFName=c\r\n");
  game_.Write("mods/b.mvmd", "old package");
  const std::string update = Package(
      "new/b2.mvmd",
      {"b", "Mod B", "Оружие", "New", "2.0", "1.0006", "new \\ description"});
  // Installing it as a new mod is refused, as before.
  InstallResult refused = InstallMod(dir_, update);
  // The refusal is judged by the keys: the package copy has already been stored by the time the
  // existing section is found.
  EXPECT_FALSE(refused.installed);
  EXPECT_EQ(refused.report, kAlreadyInstalled);
  EXPECT_EQ(Read("mod b", "ModVer"), "1.0");

  InstallResult result = InstallMod(dir_, update, InstallMode::kUpdate);
  EXPECT_TRUE(result.installed);
  EXPECT_TRUE(result.updated);
  EXPECT_EQ(result.report, "");
  EXPECT_EQ(ModList(),
            "[Mod A]\r\nEnabled=1\r\nModFName=a\r\n"
            "; a comment of the user\r\n"
            "[mod b]\r\nEnabled=0\r\nModFName=b\r\nModType=Оружие\r\n"
            "ModAuthor=New\r\nModVer=2.0\r\nGameVer=1.0006\r\n"
            "Description=\\:new \\\\ description\\r\\n\r\nNote=kept\r\n"
            "[Mod C]\r\nModFName=c\r\n");
  EXPECT_EQ(game_.Read("mods/b.mvmd"), game_.Read("new/b2.mvmd"));
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, "mod b");
  EXPECT_FALSE(list[1].marked);

  // A mod that is not installed is added as a new one.
  InstallResult added = InstallMod(dir_, Package("d.mvmd", Info("d", "Mod D")),
                                   InstallMode::kUpdate);
  // With no section to replace, kUpdate behaves like kNew: updated is false, and Enabled=1 is
  // written along with the other keys at the end of the list.
  EXPECT_TRUE(added.installed);
  EXPECT_FALSE(added.updated);
  list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].name, "Mod D");
  EXPECT_TRUE(list[3].marked);
}

TEST_F(CatalogueTest, RunningDefaultOfTheMarks) {
  struct Case {
    const char* name;
    std::string modlist;
    std::vector<std::pair<std::string, bool>> expected;
  };
  // The running mark starts as false and changes with each readable Enabled. In the first row One
  // sets it, so Two, without the key, is marked too; Three clears it, and "yes" is no number, so
  // Four takes over false; 0x10 is a number other than zero and marks Five.
  const Case cases[] = {
      {"five Enabled forms",
       "[One]\r\nEnabled=1\r\n[Two]\r\nModFName=b\r\n[Three]\r\nEnabled=0\r\n"
       "[Four]\r\nEnabled=yes\r\n[Five]\r\nEnabled=0x10\r\n",
       {{"One", true},
        {"Two", true},
        {"Three", false},
        {"Four", false},
        {"Five", true}}},
      {"first without Enabled",
       "[First]\r\nModFName=a\r\n[Second]\r\n",
       {{"First", false}, {"Second", false}}},
      {"keyless sections are listed",
       "[Empty]\r\n[Marked]\r\nEnabled=1\r\n[Empty too]\r\n",
       {{"Empty", false}, {"Marked", true}, {"Empty too", true}}},
      {"brackets in names",
       "[Weapons [HD]]\r\nEnabled=1\r\n[x]:parent\r\nEnabled=0\r\n",
       {{"Weapons [HD]", true}, {"x", false}}},
      {"no catalogue", "", {}},
  };
  for (const Case& c : cases) {
    fs::remove(game_ / "modlist.ini");
    if (!c.modlist.empty()) game_.Write("modlist.ini", c.modlist);
    std::vector<std::pair<std::string, bool>> got;
    for (const ModEntry& e : RefreshModList(dir_))
      got.emplace_back(e.name, e.marked);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(CatalogueTest, PageOperations) {
  game_.Write("modlist.ini",
              "; my mods\r\n[A]\r\nEnabled=1\r\nModFName=a\r\n"
              "[Weapons [HD]]\r\nModFName=w\r\n[C]\r\nEnabled=0\r\n");
  // Reads the file again on each call, so the checks see what was written and not the entries a
  // test holds in memory.
  auto marks = [&] {
    std::vector<bool> m;
    for (const ModEntry& e : RefreshModList(dir_)) m.push_back(e.marked);
    return m;
  };
  // This section has no Enabled of its own and shows as marked only because A before it is.
  // Storing the mark adds the key, which ends that dependence.
  StoreMark(dir_, "Weapons [HD]", false);
  EXPECT_EQ(Read("Weapons [HD]", "Enabled"), "0");
  EXPECT_EQ(marks(), (std::vector<bool>{true, false, false}));

  MarkAll(dir_, RefreshModList(dir_), true);
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
  MarkAll(dir_, RefreshModList(dir_), false);
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));

  // The shown marks are inverted, not the stored ones.
  std::vector<ModEntry> shown = RefreshModList(dir_);
  // Makes the shown mark of A differ from the stored one, which is off. InvertMarks writes the
  // opposite of what is shown, so A becomes false and the other two true; inverting the stored
  // marks would have given three times true.
  shown[0].marked = true;
  InvertMarks(dir_, shown);
  EXPECT_EQ(marks(), (std::vector<bool>{false, true, true}));
  // The first ten characters are the user's comment and its CR, still at the top after all the
  // writes before.
  EXPECT_EQ(ModList().substr(0, 10), "; my mods\r");

  EraseMod(dir_, "weapons [hd]");
  std::vector<ModEntry> left = RefreshModList(dir_);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].name, "A");
  EXPECT_EQ(left[1].name, "C");
  EXPECT_EQ(Read("Weapons [HD]", "ModFName"), "<none>");
  // Erasing a section that does not exist is no error and leaves the other entries in place.
  EraseMod(dir_, "not there");
  EXPECT_EQ(RefreshModList(dir_).size(), 2u);

  // An empty list writes nothing.
  fs::remove(game_ / "modlist.ini");
  // With no entries there is no write, and merely opening the catalogue must not create the file.
  MarkAll(dir_, {}, true);
  InvertMarks(dir_, {});
  EXPECT_FALSE(game_.Exists("modlist.ini"));
}

TEST_F(CatalogueTest, ErasedModKeepsItsFilesAndCanBeInstalledAgain) {
  std::string package =
      Package("a.mvmd", ZipBuilder()
                            .File("info.txt", InfoText(Info("kept", "Kept")))
                            .File("preview.gif", "pic"));
  ASSERT_TRUE(InstallMod(dir_, package).installed);
  // The second mod makes the position visible: "Kept" stood before it, and after being erased and
  // installed again it comes last.
  ASSERT_TRUE(
      InstallMod(dir_, Package("b.mvmd", Info("b", "Other"))).installed);
  EraseMod(dir_, "Kept");
  // Erasing touches the catalogue only. The stored package and picture stay, and the later
  // installation copies over them.
  EXPECT_TRUE(game_.Exists("mods/kept.mvmd"));
  EXPECT_TRUE(game_.Exists("modpict/kept.gif"));
  ASSERT_TRUE(InstallMod(dir_, package).installed);
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "Kept");
}

TEST_F(CatalogueTest, FailedCatalogueWriteRaisesTheProfileFileError) {
  game_.Write("modlist.ini", "[Old]\r\nEnabled=1\r\n");
  fs::permissions(game_ / "modlist.ini", fs::perms::owner_read,
                  fs::perm_options::replace);
  try {
    InstallMod(dir_, Package("a.mvmd", Info("a", "New")));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // The message names the file as the program writes it, relative to the game folder, and not by
    // its system path.
    EXPECT_STREQ(e.what(), "Unable to write to .\\modlist.ini");
  }
  // The copies came before the write.
  EXPECT_TRUE(game_.Exists("mods/a.mvmd"));
  // The page operations write to the same file and must pass the failure on too, so that no caller
  // takes an unsaved mark or removal for done.
  EXPECT_THROW(StoreMark(dir_, "Old", false), Error);
  EXPECT_THROW(EraseMod(dir_, "Old"), Error);
  fs::permissions(game_ / "modlist.ini", fs::perms::owner_all,
                  fs::perm_options::replace);
}

}  // namespace
}  // namespace mirvald
