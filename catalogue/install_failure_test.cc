// Every way a new user can make an installation or a launch fail, each
// with the reason it must name on the report's second line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::InfoText;
using testing::TempDir;
using testing::ZipBuilder;

// Six lines, the least that info.txt may have. The first is the package's file name, which is why
// an installation of it writes to mods/mod.mvmd.
const std::vector<std::string> kInfo = {"mod",   "Mod", "Тип",
                                        "Автор", "1.0", "1.0006"};

// Gives each test a temporary game folder of its own with the work folders already made. game_
// must stay declared before dir_, which is built from its path.
class InstallFailureTest : public ::testing::Test {
 protected:
  InstallFailureTest() : dir_(game_.str()) { CreateWorkFolders(dir_); }

  // For building expected texts, where messages show the native path. The name has to resolve,
  // since the result is dereferenced unchecked.
  std::string Native(const std::string& name) const {
    return *dir_.Resolve(name);
  }
  // A whole package's bytes.
  static std::string PackageBytes(const ZipBuilder& zip) {
    // The folder lasts only for this call; the bytes are returned as a string, so rows can cut or
    // alter them before writing them to the game folder.
    TempDir scratch;
    zip.Write(scratch / "p.zip");
    return scratch.Read("p.zip");
  }

  TempDir game_;
  GameFolder dir_;
};

// Covers the refusals that InstallMod returns as a result with a report and a reason, rather than
// throwing. Each row starts from a fresh work folder, so the rows do not depend on their order.
TEST_F(InstallFailureTest, EachRefusalNamesItsCause) {
  // info.txt is stored uncompressed so that its text can be found in the archive's bytes below.
  const std::string whole =
      PackageBytes(ZipBuilder()
                       .File("info.txt", InfoText(kInfo), ZipBuilder::kStored)
                       .File("main.patch", "CreateDir@x@\r\n"));
  // Flipping one bit changes no length, so the archive still opens and the reason names info.txt
  // rather than a broken zip.
  std::string damaged = whole;
  // A byte of info.txt's stored data changed: its CRC no longer holds.
  damaged[damaged.find("Автор") + 1] ^= 0x01;

  struct Row {
    const char* name;
    // Runs inside the loop below; the lambdas refer to whole, damaged and the fixture, all of
    // which outlive it.
    std::function<void()> make;  // lays out the package (and the folder)
    std::string package;
    std::string report;
    std::string reason;  // the whole second line
  };
  const std::string quoted = "\"" + Native("p.mvmd") + "\"";
  const Row rows[] = {
      {"missing file", [] {}, "p.mvmd", "Неправильный патч!",
       "Нет файла " + quoted + "."},
      {"a folder", [&] { fs::create_directory(game_ / "p.mvmd"); }, "p.mvmd",
       "Неправильный патч!", quoted + " — папка, а не файл пакета."},
      {"not a zip archive",
       [&] { game_.Write("p.mvmd", "<html>an error page</html>"); }, "p.mvmd",
       "Неправильный патч!", quoted + " — не zip-архив."},
      {"an empty file", [&] { game_.Write("p.mvmd", ""); }, "p.mvmd",
       "Неправильный патч!", quoted + " — не zip-архив."},
      {"truncated zip",
       [&] { game_.Write("p.mvmd", whole.substr(0, whole.size() / 2)); },
       "p.mvmd", "Неправильный патч!",
       quoted + " — zip-архив обрезан или повреждён."},
      {"damaged info.txt", [&] { game_.Write("p.mvmd", damaged); }, "p.mvmd",
       "Неправильный патч!", "info.txt в пакете " + quoted + " повреждён."},
      {"no info.txt",
       [&] { ZipBuilder().File("main.patch", "x").Write(game_ / "p.mvmd"); },
       "p.mvmd", "Неправильный патч!", "В пакете " + quoted + " нет info.txt."},
      {"work folder that cannot be written",
       [&] {
         // The package itself is good, so the refusal can come only from the work folder. A plain
         // file holds the name temp, hence EEXIST when the folder is to be made.
         game_.Write("p.mvmd", whole);
         fs::remove_all(game_ / "temp");
         game_.Write("temp", "a file in the way");
       },
       "p.mvmd", "Неправильный патч!",
       "Нельзя записать в папку \"" + Native(".\\temp") +
           "\": " + SystemReason(EEXIST) + "."},
      {"blank file name",
       [&] {
         // A single space counts as an empty file name, and the reason gives the line number as
         // well as the rule.
         ZipBuilder()
             .File("info.txt", InfoText({" ", "Mod", "t", "a", "1", "1"}))
             .Write(game_ / "p.mvmd");
       },
       "p.mvmd", "Неправильный патч!",
       "Строка 1 info.txt (имя файла пакета) пуста или содержит \\ / : * ? \" "
       "< > | либо управляющие символы."},
      {"blank mod name",
       [&] {
         ZipBuilder()
             .File("info.txt", InfoText({"mod", "", "t", "a", "1", "1"}))
             .Write(game_ / "p.mvmd");
       },
       "p.mvmd", "Неправильный патч!",
       "Строка 2 info.txt (название мода) пуста."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // remove_all because one row makes a folder of this name. temp goes too, as another row puts a
    // file there, and the work folders can be made again only after that.
    fs::remove_all(game_ / "p.mvmd");
    fs::remove_all(game_ / "temp");
    CreateWorkFolders(dir_);
    row.make();
    InstallResult result = InstallMod(dir_, row.package);
    EXPECT_FALSE(result.installed);
    EXPECT_EQ(result.report, row.report);
    EXPECT_EQ(result.reason, row.reason);
    EXPECT_EQ(result.Shown(), row.report + "\n" + row.reason);
    // A refused package must leave no entry in the list of mods.
    EXPECT_FALSE(game_.Exists("modlist.ini"));
  }
}

// Covers the failures that InstallMod throws as an Error, with its message and the reason kept
// apart. The loop resets nothing, so rows build on what the ones before them left behind.
TEST_F(InstallFailureTest, EachErrorNamesItsCause) {
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string message;
    std::string reason;
  };
  const Row rows[] = {
      {"info.txt of five lines",
       [&] {
         // Five lines, one short of the six needed; the reason gives the number found, 5 here and
         // 0 for the empty file below.
         ZipBuilder()
             .File("info.txt", InfoText({"mod", "Mod", "t", "a", "1"}))
             .Write(game_ / "p.mvmd");
       },
       "List index out of bounds (0)",
       "В info.txt строк: 5, а нужно не меньше шести (имя файла, название, "
       "тип, автор, версия, версия игры)."},
      {"empty info.txt",
       [&] { ZipBuilder().File("info.txt", "").Write(game_ / "p.mvmd"); },
       "List index out of bounds (0)",
       "В info.txt строк: 0, а нужно не меньше шести (имя файла, название, "
       "тип, автор, версия, версия игры)."},
      {".\\mods\\ that cannot be written",
       [&] {
         // With a plain file called mods, the path mods/mod.mvmd runs through something that is
         // not a folder, hence ENOTDIR. The message already ends with the system's reason, so the
         // separate reason is empty.
         ZipBuilder().File("info.txt", InfoText(kInfo)).Write(game_ / "p.mvmd");
         fs::remove_all(game_ / "mods");
         game_.Write("mods", "a file in the way");
       },
       "Cannot create file \"" + Native(".\\mods\\mod.mvmd") + "\". " +
           SystemReason(ENOTDIR),
       ""},
      {"a read-only modlist.ini",
       [&] {
         // Puts back the folder that the row before replaced with a file; otherwise the copy would
         // fail before modlist.ini is reached. The package is also the one that row wrote.
         fs::remove_all(game_ / "mods");
         fs::create_directory(game_ / "mods");
         // The file has to exist before it can be made read-only, and it is empty so that the
         // check after the loop's catch can tell that nothing was added.
         game_.Write("modlist.ini", "");
         fs::permissions(game_ / "modlist.ini", fs::perms::owner_read,
                         fs::perm_options::replace);
       },
       "Unable to write to .\\modlist.ini", SystemReason(EACCES)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    try {
      InstallMod(dir_, "p.mvmd");
      // Reached only if InstallMod returns normally. It marks the test as failed but lets the
      // remaining rows run.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), row.message);
      EXPECT_EQ(e.reason(), row.reason);
      // The full stop after the message, the reason on a line of its own.
      EXPECT_EQ(ErrorBoxText(e),
                ErrorBoxText(row.message) +
                    (row.reason.empty() ? "" : "\n" + row.reason));
    }
    // No key was written.
    EXPECT_EQ(game_.Exists("modlist.ini") ? game_.Read("modlist.ini") : "", "");
  }
}

// Launches three listed mods with unusable packages: one absent, one that is not a zip, and one
// zip without a script. The last two fail with the same message, and the reason tells them apart.
TEST_F(InstallFailureTest, LaunchNamesTheMissingPackageOrWhatIsWrongWithIt) {
  game_.Write("modlist.ini",
              "[Gone]\r\nModFName=gone\r\n[Text]\r\nModFName=text\r\n"
              "[Bare]\r\nModFName=bare\r\n");
  game_.Write("mods/text.mvmd", "not a zip archive");
  ZipBuilder()
      .File("info.txt", InfoText(kInfo))
      .Write(game_ / "mods/bare.mvmd");
  // Expected where the package exists but yields no script: the error arises when main.patch is
  // opened in the work folder, not when the package is unpacked.
  const std::string no_script = "Cannot open file \"" +
                                Native(".\\temp\\main.patch") + "\". " +
                                SystemReason(ENOENT);
  struct Row {
    const char* entry;
    std::string message;
    std::string reason;
  };
  const Row rows[] = {
      {"Gone",
       "Cannot open file \"" + Native(".\\mods\\gone.mvmd") + "\". " +
           SystemReason(ENOENT),
       ""},
      {"Text", no_script,
       "\"" + Native(".\\mods\\text.mvmd") + "\" — не zip-архив."},
      {"Bare", no_script,
       "В пакете \"" + Native(".\\mods\\bare.mvmd") + "\" нет main.patch."},
  };
  SilentShellPrompt prompt;
  // Shared by the rows, so a launch that failed must leave the engine usable for the next one.
  PatchEngine engine(dir_, prompt);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    LaunchPosition at;
    try {
      // A list of one entry, so the failure is that entry's own and not that of one before it.
      ApplyMods(dir_, {row.entry}, engine, &at);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), row.message);
      EXPECT_EQ(e.reason(), row.reason);
    }
    EXPECT_EQ(at.name, row.entry);
    EXPECT_EQ(at.line, 0);
  }
}

}  // namespace
}  // namespace mirvald
