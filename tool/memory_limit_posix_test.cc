// Packages of a few hundred kilobytes that inflate to tens or hundreds of
// megabytes (info.txt and main.patch of line breaks, a huge preview): the
// tool handles each within 256 MB of address space, the limit set for it
// by the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "platform/game_folder.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// ulimit -v counts in units of 1024 bytes: 262144 / 1024 = 256 MiB.
constexpr const char* kLimitKiB = "262144";  // 256 MB

// As RunTool, with the tool's address space limited to 256 MB.
ToolRun RunLimited(const fs::path& cwd, const std::vector<std::string>& args) {
  // The shell limits itself and exec then puts the tool in its place, so the limit holds for the
  // tool and the exit code is the tool's own. The last "sh" fills $0; without it "$@" would lose
  // its first word.
  return RunTool(
      cwd, args,
      {"/bin/sh", "-c",
       std::string("ulimit -v ") + kLimitKiB + " && exec \"$@\"", "sh"});
}

const std::string kHead = InfoText({"bomb", "Bomb", "t", "a", "1", "1"});

// Every package installs; a script that is too big is refused only when apply reads it.
TEST(MemoryLimitTest, BombPackagesStayWithinTheLimit) {
  TempDir packages;
  // 48 MiB, three times the 16 MiB that a script may have.
  const std::string breaks(48 << 20, '\n');
  ZipBuilder()
      .File("info.txt", kHead + "a description\r\n" + breaks)
      .File("main.patch", "CreateDir@.\\gamedata\\x@\r\n")
      .Write(packages / "info-bomb.mvmd");
  ZipBuilder()
      .File("info.txt", kHead)
      .File("main.patch", "CreateDir@.\\gamedata\\x@\r\n" + breaks)
      .Write(packages / "script-bomb.mvmd");
  // 12 MiB is under the size limit, but it is 12582912 line breaks, so the count of lines has to
  // refuse it.
  ZipBuilder()
      .File("info.txt", kHead)
      .File("main.patch", std::string(12 << 20, '\n'))
      .Write(packages / "lines-bomb.mvmd");

  struct Row {
    const char* package;
    int apply_exit;
    std::string apply_err;  // a part of it
  };
  const Row rows[] = {
      {"info-bomb.mvmd", 0, ""},
      {"script-bomb.mvmd", 1, "is larger than 16 MiB: refused"},
      {"lines-bomb.mvmd", 1, "has more than 1000000 lines: refused"},
  };
  for (const Row& row : rows) {
    TempGameDir game;
    const std::string package = Utf8(packages / row.package);
    ToolRun install = RunLimited(game.path(), {"install", package});
    EXPECT_EQ(install.exit_code, 0) << row.package << ": " << install.err;
    GameFolder dir(game.str());
    const std::string description =
        TIniFile(dir, ".\\modlist.ini").ReadString("Bomb", "Description", "");
    // Only this package has a description, so the text and the notice of the cut must be there for
    // it and absent for the others.
    const bool info_bomb = std::string(row.package) == "info-bomb.mvmd";
    EXPECT_EQ(description.find("a description") != std::string::npos, info_bomb)
        << row.package << ": " << description.substr(0, 40);
    // At most 204800 bytes are kept of more than 48 MiB.
    EXPECT_LE(description.size(), size_t{200} << 10) << row.package;
    EXPECT_EQ(install.err.find("the description is cut") != std::string::npos,
              info_bomb)
        << row.package << ": " << install.err;

    ToolRun apply = RunLimited(game.path(), {"apply", "--full"});
    EXPECT_EQ(apply.exit_code, row.apply_exit) << row.package << apply.err;
    // An empty apply_err is found in any text, so for the first row the exit code alone decides.
    EXPECT_NE(apply.err.find(row.apply_err), std::string::npos)
        << row.package << ": " << apply.err;

    ToolRun check = RunLimited(game.path(), {"check", package});
    // Both 0 and 1 pass, whatever check thinks of the package, but its report must name it.
    EXPECT_LT(check.exit_code, 2) << row.package << ": " << check.err;
    EXPECT_NE(check.out.find(row.package), std::string::npos)
        << row.package << ": " << check.out;
  }
}

// The preview inflates to 300 MiB, more than the whole address space allowed, so it cannot be held
// in memory at once. The command is expected to name that package on stderr and still succeed.
TEST(MemoryLimitTest, HugePreviewsAreNotReadWhole) {
  TempDir folder, out;
  ZipBuilder()
      .File("info.txt", kHead)
      .File("main.patch", "CreateDir@.\\gamedata\\x@\r\n")
      .File("preview.gif", "GIF89a" + std::string(300 << 20, '\0'))
      .Write(folder / "big-preview.mvmd");
  // A second big package in the same folder, so one run has to cope with both.
  ZipBuilder()
      .File("info.txt", kHead + std::string(48 << 20, '\n'))
      .Write(folder / "info-bomb.mvmd");
  ToolRun make = RunLimited(
      out.path(), {"make-catalogue", folder.str(), "http://example.org/mods"});
  EXPECT_EQ(make.exit_code, 0) << make.err;
  EXPECT_NE(make.err.find("big-preview.mvmd is larger than 16 MiB"),
            std::string::npos)
      << make.err;
}

}  // namespace
}  // namespace mirvald::testing
