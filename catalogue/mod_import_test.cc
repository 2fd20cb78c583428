/*
 * Tests the import of archives and folders at two levels. The tables check the functions on paths
 * and names without touching the disk. The ImportArchiveTest cases run MakeImportPackage on a real
 * source; those that expect a package install and apply it, then compare the resulting gamedata
 * byte for byte with a separately made list of what it should hold. They share a fixture that puts
 * the game folder inside a temporary one. Sources come from ArchiveBuilder, from stored fixtures
 * or from files written in place.
 */
#include "catalogue/mod_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/archive_builder.h"
#include "testsupport/other_extractor.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::TempDir;

TEST(FindGamedataTest, Table) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> roots;
    // Filled only in the rows without a root. Folders come before files there, whatever the
    // letters: "configs.txt" and "x/ai2/a" give "x/, configs.txt".
    const char* found;
  };
  const Case cases[] = {
      {"at the top", {"gamedata/config/a.ltx", "readme.txt"}, {"gamedata"}, ""},
      {"any letter case", {"GameData/Config/a.ltx"}, {"GameData"}, ""},
      {"under one wrapper",
       {"Mod/gamedata/a.ltx", "Mod/readme.txt"},
       {"Mod/gamedata"},
       ""},
      {"under two wrappers, '\\' separated",
       {"Mod\\v1\\gamedata\\a.ltx"},
       {"Mod/v1/gamedata"},
       ""},
      {"bare top folders", {"config/a.ltx", "Textures/b.dds"}, {""}, ""},
      {"bare under a wrapper",
       {"Mod/scripts/a.script", "Mod/x.txt"},
       {"Mod"},
       ""},
      {"a named gamedata wins over bare folders",
       {"textures/a.dds", "gamedata/config/a.ltx"},
       {"gamedata"},
       ""},
      {"gamedata inside gamedata is its content",
       {"gamedata/gamedata/a.ltx"},
       {"gamedata"},
       ""},
      {"several options",
       {"1. Main/gamedata/a.ltx", "2. Optional/gamedata/b.ltx", "x.txt"},
       {"1. Main/gamedata", "2. Optional/gamedata"},
       ""},
      {"bare options", {"A/config/a.ltx", "B/sounds/b.ogg"}, {"A", "B"}, ""},
      {"nothing recognisable",
       {"bin/xrGame.dll", "readme.txt"},
       {},
       "bin/, readme.txt"},
      {"a name alike is no folder of gamedata's",
       {"configs.txt", "x/ai2/a"},
       {},
       "x/, configs.txt"},
      {"nothing at all", {}, {}, "no files"},
  };
  for (const Case& c : cases) {
    const GamedataFolders found = FindGamedata(c.files);
    EXPECT_EQ(found.roots, c.roots) << c.name;
    EXPECT_EQ(found.found, c.found) << c.name;
  }
}

// One source name goes through all three functions, because they differ in what they keep:
// "a:b*c?.rar" keeps its characters in the title and loses them only in the file name.
TEST(ImportNamesTest, Table) {
  struct Case {
    const char* source;
    const char* file_name;
    const char* title;
    const char* version;
  };
  // An archive extension is no part of the version: "v3.7Z" gives 3 and not 3.7, and ".tar.gz"
  // goes as a whole. A number with neither a dot nor a "v" before it, as in "x64 build 5", is no
  // version.
  const Case cases[] = {
      {"My Mod v1.2.zip", "My Mod v1.2", "My Mod v1.2", "1.2"},
      {"mod_2.0.1.tar.gz", "mod_2.0.1", "mod_2.0.1", "2.0.1"},
      {"Оружие v3.7Z", "Оружие v3", "Оружие v3", "3"},
      {"a:b*c?.rar", "a_b_c_", "a:b*c?", ""},
      {"mail@home.zip", "mail_home", "mail@home", ""},
      {"dots... .zip", "dots", "dots...", ""},
      {"CON.zip", "_CON", "CON", ""},
      {"x64 build 5.zip", "x64 build 5", "x64 build 5", ""},
      {".zip", "mod", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackageFileName(c.source), c.file_name) << c.source;
    EXPECT_EQ(SourceTitle(c.source), c.title) << c.source;
    EXPECT_EQ(VersionInName(c.source), c.version) << c.source;
    EXPECT_TRUE(UsableFileName(PackageFileName(c.source))) << c.source;
  }
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Every file below root as "path=bytes", folders left out, names folded
// apart from that compared as they are.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    files[testing::GenericUtf8(it->path().lexically_relative(root))] =
        testing::ReadBytes(it->path());
  }
  return files;
}

class ImportArchiveTest : public ::testing::Test {
 protected:
  ImportArchiveTest() : game_(tmp_ / "game"), dir_(testing::Utf8(game_)) {
    fs::create_directories(game_);
    CreateWorkFolders(dir_);
  }

  // Members are set up in the order of declaration, which must stay: game_ is a path inside tmp_,
  // and dir_ is made from game_.
  TempDir tmp_;
  fs::path game_;
  GameFolder dir_;
};

// Each archive through import, install and a launch's rebuild: gamedata
// holds what another extractor finds in the archive's gamedata folders
// (the later option's file where two have it).
TEST_F(ImportArchiveTest, ArchivesBecomeGamedata) {
  // The explicit length 6 keeps the zero byte inside the DDS content; without it the string would
  // end after "DDS ".
  const Files wrapped = {
      {"Mod/gamedata/config/a.ltx", "[a]\r\nk = 1\r\n"},
      {"Mod/gamedata/textures/b.dds", std::string("DDS \0\1", 6)},
      {"Mod/readme.txt", "read me"}};
  const Files cyrillic = {{"Мод/gamedata/config/оружие/ак.ltx", "[ак]\r\n"},
                          {"Мод/gamedata/Sounds/звук.ogg", "OggS"},
                          {"Мод/прочти.txt", "!"}};
  // a.ltx is in both options with different bytes, so the result shows which option was copied
  // last, while b.ltx and c.ltx show that a file held by one option alone survives.
  const Files options = {{"1. Main/gamedata/config/a.ltx", "main"},
                         {"1. Main/gamedata/config/b.ltx", "main b"},
                         {"2. Optional/gamedata/config/a.ltx", "optional"},
                         {"2. Optional/gamedata/config/c.ltx", "optional c"}};
  const Files climbing = {{"Mod/gamedata/config/a.ltx", "kept"},
                          {"../escape.txt", "out"},
                          {"Mod/gamedata/../../escape2.txt", "out"}};
  struct Case {
    const char* name;
    // Used only when files is not empty. A fixture is read as it lies, so the rar rows carry kZip
    // without any effect.
    ArchiveBuilder::Format format;
    const char* archive;  // its file name; a fixture of testdata/archives
                          // when files is empty
    Files files;
    // Passed to ImportRequest as they stand. Some rows give an option without its final
    // "/gamedata" or in another letter case ("2. optional") and expect it to be found.
    std::vector<std::string> options;
    std::vector<std::string> roots;  // compared, in order
    const char* refusal = "";        // a part of the refusal
    const char* warning = "";        // a part of a warning
    // Another extractor decodes the names as import does (7z leaves the
    // code page 866 names of rar 4 as bytes: there the fixture's own list).
    bool other_names = true;
  };
  const Case cases[] = {
      {"zip, gamedata at the top",
       ArchiveBuilder::kZip,
       "top.zip",
       {{"gamedata/config/a.ltx", "a"}, {"gamedata/b.txt", "b"}, {"x", "y"}},
       {},
       {"gamedata"}},
      {"zip, under one wrapper",
       ArchiveBuilder::kZip,
       "one.zip",
       wrapped,
       {},
       {"Mod/gamedata"}},
      {"7z, under two wrappers",
       ArchiveBuilder::k7z,
       "two.7z",
       {{"Mod/Mod 1.0/gamedata/config/a.ltx", "a"},
        {"Mod/Mod 1.0/gamedata/scripts/s.script", "s"}},
       {},
       {"Mod/Mod 1.0/gamedata"}},
      {"tar.gz, bare top folders",
       ArchiveBuilder::kTarGz,
       "bare.tar.gz",
       {{"config/a.ltx", "a"}, {"meshes/m.ogf", "m"}, {"readme.txt", "r"}},
       {},
       {""}},
      {"7z, Cyrillic names",
       ArchiveBuilder::k7z,
       "Мод.7z",
       cyrillic,
       {},
       {"Мод/gamedata"}},
      {"zip, Cyrillic names in code page 866",
       ArchiveBuilder::kZipCp866,
       "cp866.zip",
       cyrillic,
       {},
       {"Мод/gamedata"}},
      // libarchive 3.6 on Windows writes no tar name that the ANSI code page
      // cannot hold: a fixture, made with Python's tarfile (pax headers).
      {"tar.gz, Cyrillic names (fixture)",
       ArchiveBuilder::kTarGz,
       "ru.tar.gz",
       {},
       {},
       {"Мод/gamedata"}},
      {"zip, several options chosen",
       ArchiveBuilder::kZip,
       "opts.zip",
       options,
       {"1. Main", "2. Optional/gamedata"},
       {"1. Main/gamedata", "2. Optional/gamedata"}},
      {"7z, options in the other order",
       ArchiveBuilder::k7z,
       "opts.7z",
       options,
       {"2. Optional", "1. Main"},
       {"2. Optional/gamedata", "1. Main/gamedata"}},
      {"zip, one option of two",
       ArchiveBuilder::kZip,
       "one-opt.zip",
       options,
       {"2. optional"},
       {"2. Optional/gamedata"}},
      {"zip, an option that is none",
       ArchiveBuilder::kZip,
       "bad-opt.zip",
       options,
       {"3. Extra"},
       {},
       "holds no gamedata folder \"3. Extra\""},
      {"tar.gz, nothing recognisable",
       ArchiveBuilder::kTarGz,
       "none.tar.gz",
       {{"bin/xrGame.dll", "MZ"}, {"readme.txt", "r"}},
       {},
       {},
       "holds no gamedata: neither a folder gamedata nor folders of its own "
       "(config, scripts, textures, meshes, sounds...); it holds bin/, "
       "readme.txt"},
      {"zip, '..' members left out",
       ArchiveBuilder::kZip,
       "climb.zip",
       climbing,
       {},
       {"Mod/gamedata"},
       "",
       "climbs out with '..'"},
      {"tar.gz, '..' members left out",
       ArchiveBuilder::kTarGz,
       "climb.tar.gz",
       climbing,
       {},
       {"Mod/gamedata"},
       "",
       "climbs out with '..'"},
      {"rar 4, code page 866 names (fixture)",
       ArchiveBuilder::kZip,
       "rar4.rar",
       {},
       {},
       {"Mod/gamedata"},
       "",
       "",
       false},
      {"rar 5 (fixture)",
       ArchiveBuilder::kZip,
       "rar5.rar",
       {},
       {},
       {"Мой мод/gamedata"}},
  };
  // The fixtures' trees (testdata/archives/README.md).
  const std::map<std::string, Files> fixtures = {
      {"ru.tar.gz", cyrillic},
      {"rar4.rar",
       {{"Mod/gamedata/config/ю.ltx", "[section]\r\nkey = 1\r\n"},
        {"Mod/gamedata/scripts/a.script", "function main() end\r\n"},
        {"Mod/readme.txt", "read me\r\n"}}},
      {"rar5.rar",
       {{"Мой мод/gamedata/config/weapons/w_ак.ltx", "[w]\r\nammo = 30\r\n"},
        {"Мой мод/gamedata/textures/t.dds", std::string("DDS \0\1\2\xff", 8)},
        {"Мой мод/readme.txt", "read me\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    fs::path archive;
    Files declared = c.files;
    if (c.files.empty()) {
      archive = testing::TestDataDir() / "archives" / c.archive;
      declared = fixtures.at(c.archive);
    } else {
      archive = work / c.archive;
      ArchiveBuilder builder(c.format);
      for (const auto& [name, bytes] : c.files) builder.File(name, bytes);
      builder.Write(archive);
    }
    // Empty name and version make the import take them from the archive's name, so "opts.zip"
    // becomes the mod "opts".
    ImportRequest request{testing::Utf8(archive), "", "", c.options};
    const fs::path package = work / "package.mvmd";
    const ImportResult result =
        MakeImportPackage(dir_, request, testing::Utf8(package));
    std::string warnings;
    for (const std::string& w : result.warnings) warnings += w + "\n";
    // A row without a warning has "" here, which is found at position 0, so the check then passes
    // whatever the warnings are.
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    if (*c.refusal != '\0') {
      EXPECT_EQ(result.outcome, ImportResult::Outcome::kRefused);
      EXPECT_NE(result.message.find(c.refusal), std::string::npos)
          << result.message;
      EXPECT_FALSE(fs::exists(package));
      continue;
    }
    ASSERT_EQ(result.outcome, ImportResult::Outcome::kWritten)
        << result.message;

    // What the archive's gamedata folders hold, as another extractor (or,
    // without one, the archive's own list) has them.
    std::string tool;
    const fs::path other = work / "other";
    const bool extracted =
        c.other_names && testing::ExtractWithOtherTool(archive, other, &tool);
    if (!extracted) tool = "the archive's own list";
    std::map<std::string, std::string> expected;
    for (const std::string& root : c.roots) {
      if (extracted) {
        // Assigning by name lets a later root replace an earlier one's file, the rule that the
        // package must follow too: "1. Main" and then "2. Optional" leaves config/a.ltx as
        // "optional".
        for (auto& [name, bytes] : FilesBelow(other / testing::PathOf(root))) {
          expected[name] = bytes;
        }
        continue;
      }
      // With "Mod/gamedata/" as prefix, "Mod/gamedata/config/a.ltx" becomes "config/a.ltx". The
      // root "" gives an empty prefix, so each file of the source counts, a readme.txt beside the
      // bare folders included.
      const std::string prefix = root.empty() ? "" : root + "/";
      for (const auto& [name, bytes] : declared) {
        // The archive's own list still holds the climbing members, which the import leaves out;
        // "Mod/gamedata/../../escape2.txt" even starts with the prefix.
        if (name.starts_with(prefix) && name.find("..") == std::string::npos) {
          expected[name.substr(prefix.size())] = bytes;
        }
      }
    }
    // Two empty maps would compare equal, and the row would pass without testing anything.
    ASSERT_FALSE(expected.empty())
        << "nothing to compare with (" << tool << ")";

    ASSERT_TRUE(InstallMod(dir_, testing::Utf8(package)).installed);
    SilentShellPrompt prompt;
    PatchEngine engine(dir_, prompt);
    ASSERT_TRUE(ApplyMods(dir_, {result.mod_name}, engine));
    // Whole maps are compared, so a file too many fails just as a missing one does. That also
    // catches files that an earlier row left in gamedata.
    EXPECT_EQ(FilesBelow(game_ / "gamedata"), expected)
        << "compared with " << tool;
    // A file held by two options counts once: both options together hold four files but give only
    // a.ltx, b.ltx and c.ltx, so 3.
    EXPECT_EQ(result.files, expected.size());
    // Nothing outside the game folder's own, nothing left in the work
    // folder but the last package's files.
    EXPECT_FALSE(fs::exists(work.path().parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(tmp_ / "escape.txt"));
    EXPECT_FALSE(fs::exists(tmp_ / "escape2.txt"));
    for (const auto& e : fs::directory_iterator(game_ / "temp")) {
      EXPECT_FALSE(e.path().filename().string().starts_with("import-"))
          << e.path();
    }
    // Rows may give the same mod name: opts.zip and opts.7z both become "opts". Without the
    // removal the second would meet the first one's mod in the catalogue.
    EraseMod(dir_, result.mod_name);
  }
}

// A member that gives more than it declares (the central directory says
// 100 bytes of a megabyte of zeros) is refused before it fills the disk.
TEST_F(ImportArchiveTest, ABombIsRefused) {
  const std::string zeros(1 << 20, '\0');
  std::string bytes = ArchiveBuilder(ArchiveBuilder::kZip)
                          .File("gamedata/config/a.ltx", "a")
                          .File("gamedata/textures/bomb.dds", zeros)
                          .Bytes();
  // The uncompressed size that the local header (at 22) and the central
  // directory's entry (at 24) give for bomb.dds.
  for (auto [header, name_at, field] :
       {std::tuple{"PK\3\4", 30, 22}, std::tuple{"PK\1\2", 46, 24}}) {
    // In both records the member's name follows the fixed header. The local header stands before
    // the data and the central directory at the archive's end, so the first hit belongs to the
    // former and the last to the latter.
    const size_t name = header[3] == '\4'
                            ? bytes.find("gamedata/textures/bomb.dds")
                            : bytes.rfind("gamedata/textures/bomb.dds");
    ASSERT_NE(name, std::string::npos);
    const size_t record = bytes.rfind(header, name);
    // The nearest signature before the name must lie exactly one fixed header length away, 30 or
    // 46 bytes. This makes sure that the bytes changed next are the size field and not part of
    // some data.
    ASSERT_EQ(record + name_at, name);
    // The size is a 32-bit little-endian number: the bytes 100, 0, 0, 0 read as 100 in place of
    // 1048576.
    bytes[record + field] = 100;
    bytes[record + field + 1] = bytes[record + field + 2] =
        bytes[record + field + 3] = 0;
  }
  const fs::path archive = tmp_ / "bomb.zip";
  // The unnamed stream is closed at the end of this statement, so the archive is complete on disk
  // before the import opens it.
  std::ofstream(archive, std::ios::binary) << bytes;

  const fs::path package = tmp_ / "bomb.mvmd";
  // This refusal comes as an Error and not as the outcome kRefused, so a normal return is a
  // failure. Either of two messages will do.
  try {
    MakeImportPackage(dir_, {testing::Utf8(archive), "", "", {}},
                      testing::Utf8(package));
    ADD_FAILURE() << "no refusal";
  } catch (const Error& e) {
    const std::string m = e.message();
    EXPECT_TRUE(m.find("holds more than it declares") != std::string::npos ||
                m.find("Cannot read archive") != std::string::npos)
        << m;
  }
  EXPECT_FALSE(fs::exists(package));
  EXPECT_EQ(testing::Listing(game_ / "temp"), std::vector<std::string>{});
}

// A folder holding a gamedata is imported from where it is; links in it
// are left out.
TEST_F(ImportArchiveTest, AFolderIsImported) {
  // Two files named a.ltx in different folders and a data file named info.txt: none of them may
  // collide in the package, whose own description is also called info.txt.
  tmp_.Write("Mod v1.5/gamedata/config/a.ltx", "a");
  tmp_.Write("Mod v1.5/gamedata/config/sub/a.ltx", "same base name");
  tmp_.Write("Mod v1.5/gamedata/info.txt", "a data file named like ours");
  const fs::path package = tmp_ / "p.mvmd";
  // The name is given and the version is not: mod_name follows the request, while the file name
  // and the version 1.5 come from the folder's name.
  const ImportResult result = MakeImportPackage(
      dir_, {testing::Utf8(tmp_ / "Mod v1.5"), "Оружие", "", {}},
      testing::Utf8(package));
  ASSERT_EQ(result.outcome, ImportResult::Outcome::kWritten) << result.message;
  EXPECT_EQ(result.mod_name, "Оружие");
  EXPECT_EQ(result.file_name, "Mod v1.5");
  ASSERT_TRUE(InstallMod(dir_, testing::Utf8(package)).installed);
  SilentShellPrompt prompt;
  PatchEngine engine(dir_, prompt);
  ASSERT_TRUE(ApplyMods(dir_, {"Оружие"}, engine));
  const std::map<std::string, std::string> expected = {
      {"config/a.ltx", "a"},
      {"config/sub/a.ltx", "same base name"},
      {"info.txt", "a data file named like ours"}};
  EXPECT_EQ(FilesBelow(game_ / "gamedata"), expected);
  // The info.txt left in the work folder must be the package's own, not the data file. The lines
  // compared are file name, mod name, type, author and version.
  EXPECT_TRUE(tmp_.Read("game/temp/info.txt")
                  .starts_with("Mod v1.5\r\nОружие\r\n-\r\n-\r\n1.5\r\n"));
}

}  // namespace
}  // namespace mirvald
