/*
 * Pins down the text of an online catalogue, from the encoding of its URLs through the folder scan
 * to the finished sections. The fixture writes small zip packages into a temporary folder, and the
 * tests then either compare the whole catalogue text or look at the packages and skip reasons that
 * the scan returns. One test saves the text and reads it back with TIniFile, since a section that
 * looks right is of no use if the profile reader changes its values.
 */
#include "online/online_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "formats/sha256.h"
#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::InfoText;
using testing::TempDir;
using testing::ZipBuilder;

TEST(CatalogueUrlTest, IsHttpOnTheBuildsHostAtTheCataloguePath) {
  // The host is a build setting, so the expected URL takes it from a macro instead of a literal;
  // the macro must agree with the host that CatalogueUrl was built with.
  EXPECT_EQ(CatalogueUrl(), std::string("http://") +
                                MIRVALD_TEST_CATALOGUE_HOST +
                                "/mirvald/modlist.php");
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedBytes) {
  struct Row {
    const char* name;
    std::string in;
    std::string out;
  };
  // Encoding goes byte by byte, so a two-byte UTF-8 letter gives two escapes: the first letter of
  // the UTF-8 row becomes %D0%9C. The last row passes its length, 3, because a string made from
  // the bare literal would end before the NUL.
  const Row rows[] = {
      {"unreserved", "Az09-._~", "Az09-._~"},
      {"space and plus", "a b+c", "a%20b%2Bc"},
      {"separators", "a/b\\c?d#e%f&g=h", "a%2Fb%5Cc%3Fd%23e%25f%26g%3Dh"},
      {"Windows-1251 bytes", "\xcc\xee\xe4", "%CC%EE%E4"},
      {"UTF-8 bytes", "Мод", "%D0%9C%D0%BE%D0%B4"},
      {"control and NUL", std::string("\x01\x7f\0", 3), "%01%7F%00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PercentEncode(row.in), row.out) << row.name;
  }
  // Only the file name is encoded, so the slashes of the path itself stay. The preview path adds
  // .gif after the full package name, extension included.
  EXPECT_EQ(PackageUrlPath("my mod.mvmd"), "/my%20mod.mvmd");
  EXPECT_EQ(PreviewUrlPath("my mod.mvmd"),
            "/mirvald/preview/my%20mod.mvmd.gif");
}

// A folder of packages, built with the real zip writer.
class BuildCatalogueTest : public ::testing::Test {
 protected:
  // Puts info.txt and the preview below mod/ inside the archive, so the scan has to find them in a
  // subfolder. GoogleTest makes a new fixture for each test, so packages never carry over from one
  // test to another.
  void Package(const std::string& file, const std::vector<std::string>& info,
               bool preview = true) {
    ZipBuilder zip;
    zip.File("mod/info.txt", InfoText(info));
    if (preview) zip.File("mod/preview.gif", "GIF89a-" + file);
    zip.File("main.patch", "");
    zip.Write(temp_ / file);
  }

  TempDir temp_;
};

TEST_F(BuildCatalogueTest, OneSectionPerPackageInFileNameOrder) {
  Package("b.mvmd", {"b", "Second mod", "Weapons", "Ivan", "1.1", "1.0006",
                     "First line.", "Second line."});
  // Written after b.mvmd but expected first, so the order cannot come from the order of creation.
  Package("a.mvmd", {"a", "First mod", "Maps", "Petr", "2.0", "1.0004"}, false);
  temp_.Write("notes.txt", "not a package");
  // The base URL ends in a slash and the package path starts with one, yet the expected URLs hold
  // a single slash between host and name.
  std::string text = BuildCatalogue(temp_.str(), "http://host:81/");
  // With only six info lines, a.mvmd still gets an empty Description key, while its missing
  // preview drops the ImgURL key altogether.
  EXPECT_EQ(text,
            "[First mod]\r\n"
            "ModFName=a\r\n"
            "ModAuthor=Petr\r\n"
            "ModVer=2.0\r\n"
            "GameVer=1.0004\r\n"
            "ModType=Maps\r\n"
            "Description=\r\n"
            "ModURL=http://host:81/a.mvmd\r\n"
            "[Second mod]\r\n"
            "ModFName=b\r\n"
            "ModAuthor=Ivan\r\n"
            "ModVer=1.1\r\n"
            "GameVer=1.0006\r\n"
            "ModType=Weapons\r\n"
            "Description=First line. Second line.\r\n"
            "ImgURL=http://host:81/mirvald/preview/b.mvmd.gif\r\n"
            "ModURL=http://host:81/b.mvmd\r\n");
}

TEST_F(BuildCatalogueTest, SkipsPackagesThatCannotBeListed) {
  Package("good.mvmd", {"good", "Good", "t", "a", "1", "1"});
  Package("short.mvmd", {"short", "Short", "t", "a", "1"});
  Package("blank.mvmd", {"blank", "  ", "t", "a", "1", "1"});
  // Differs from the name in good.mvmd by letter case only, which already counts as a duplicate.
  // good.mvmd sorts before same.mvmd, so it keeps the name.
  Package("same.mvmd", {"same", "GOOD", "t", "a", "1", "1"});
  ZipBuilder().File("readme.txt", "x").Write(temp_ / "noinfo.mvmd");
  // A file that is no archive does not stop the scan; it is reported with the same reason as a
  // valid zip without info.txt.
  temp_.Write("broken.mvmd", "this is no zip archive");
  CatalogueFolder folder = ScanCatalogueFolder(temp_.str());
  ASSERT_EQ(folder.packages.size(), 1u);
  EXPECT_EQ(folder.packages[0].file_name, "good.mvmd");
  struct Row {
    const char* file;
    const char* reason;
  };
  const Row expected[] = {
      {"blank.mvmd", "the mod name (line 2) is blank"},
      {"broken.mvmd", "no info.txt"},
      {"noinfo.mvmd", "no info.txt"},
      {"same.mvmd", "the mod name is already used by good.mvmd"},
      {"short.mvmd", "info.txt has fewer than six lines"},
  };
  // Stops the test on a different count, since the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(folder.skipped.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(folder.skipped[i].file_name, expected[i].file) << i;
    EXPECT_EQ(folder.skipped[i].reason, expected[i].reason) << expected[i].file;
  }
}

TEST_F(BuildCatalogueTest, ValuesReadBackThroughTheProfileFile) {
  // Bytes as they stand (Windows-1251 here), blanks and quotes that the
  // profile reader would otherwise strip, '=' and ';' inside values.
  const std::vector<std::string> info = {"\xec\xee\xe4 1",
                                         "\xcc\xee\xe4 [HD]",
                                         " spaced type ",
                                         "\"quoted\"",
                                         "1=2",
                                         "; not a comment",
                                         "Line with 'x'",
                                         "",
                                         "last\tline"};
  // The upper-case extension checks that packages are found whatever its letter case, and that the
  // URLs keep the name as it was written.
  Package("\xec\xee\xe4 1.MVMD", info);
  GameFolder dir(temp_.str());
  // This base URL has no trailing slash, unlike the one in the first catalogue test; the URLs must
  // come out with one slash all the same.
  temp_.Write("modlist_inet.ini",
              BuildCatalogue(temp_.str(), "http://127.0.0.1:8480"));
  TIniFile ini(dir, "modlist_inet.ini");
  // The section name itself ends in a bracket, so its header line closes with two, and the name
  // must still read back whole.
  ASSERT_EQ(ini.ReadSections(), std::vector<std::string>{info[1]});
  // The package's file name as the folder lists it: its bytes, or on
  // Windows its letters in UTF-8.
  const std::string on_disk =
      testing::NamesAreBytes() ? "%EC%EE%E4" : "%D0%BC%D0%BE%D0%B4";
  struct Row {
    const char* key;
    std::string value;
  };
  const Row rows[] = {
      {"ModType", info[2]},
      {"ModAuthor", info[3]},
      {"ModVer", info[4]},
      {"GameVer", info[5]},
      {"Description", "Line with 'x'  last\tline"},
      {"ImgURL",
       "http://127.0.0.1:8480/mirvald/preview/" + on_disk + "%201.MVMD.gif"},
      {"ModURL", "http://127.0.0.1:8480/" + on_disk + "%201.MVMD"},
  };
  for (const Row& row : rows) {
    // The default matches none of the expected values, so a key that is absent shows up as a
    // failure.
    EXPECT_EQ(ini.ReadString(info[1], row.key, "<missing>"), row.value)
        << row.key;
  }
}

TEST_F(BuildCatalogueTest, MeasuredPackagesCarryTheirSizeAndHash) {
  Package("a.mvmd", {"a", "First mod", "Maps", "Petr", "2.0", "1.0004"}, false);
  // Size and hash are those of the archive file as it lies on disk, so the expected values are
  // taken from its bytes after it was written.
  const std::string bytes = temp_.Read("a.mvmd");
  CatalogueFolder folder = ScanCatalogueFolder(temp_.str(), true);
  ASSERT_EQ(folder.packages.size(), 1u);
  EXPECT_EQ(folder.packages[0].size, bytes.size());
  EXPECT_EQ(folder.packages[0].sha256, Sha256Hex(bytes));
  EXPECT_EQ(CatalogueText(folder, "http://h"),
            "[First mod]\r\n"
            "ModFName=a\r\n"
            "ModAuthor=Petr\r\n"
            "ModVer=2.0\r\n"
            "GameVer=1.0004\r\n"
            "ModType=Maps\r\n"
            "Description=\r\n"
            "ModURL=http://h/a.mvmd\r\n"
            "ModSize=" +
                std::to_string(bytes.size()) +
                "\r\n"
                "ModSHA256=" +
                Sha256Hex(bytes) + "\r\n");
  // Unmeasured (as serve lists them): no such keys.
  EXPECT_EQ(ScanCatalogueFolder(temp_.str()).packages[0].sha256, "");
}

TEST_F(BuildCatalogueTest, AnEmptyOrMissingFolderGivesAnEmptyCatalogue) {
  EXPECT_EQ(BuildCatalogue(temp_.str(), "http://x"), "");
  // A folder that does not exist gives the same empty text as one without packages, and is not an
  // error.
  EXPECT_EQ(BuildCatalogue((temp_ / "missing").string(), "http://x"), "");
}

}  // namespace
}  // namespace mirvald
