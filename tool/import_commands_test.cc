// import with the real program: a plain archive installed, several gamedata
// folders listed and chosen, refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/archive_builder.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;

// Runs the real tool on a small game folder and checks exit codes, both output streams and the
// files left behind. The fixture builds a 7z archive with two gamedata folders that share one
// path, so importing it needs a choice and the order of the choice shows. Each test gets a fresh
// folder, but the runs within a test build on one another: import, then apply, then import again.
// A missing modlist.ini serves as the sign that nothing was installed.
class ImportCommandTest : public ::testing::Test {
 protected:
  // config/a.ltx is in both folders with different contents, which tells whose copy won; t.dds is
  // only in the second. The archive lies beside the game folder, not in it.
  ImportCommandTest() {
    fs::create_directories(work_ / "game" / "mods");
    ArchiveBuilder(ArchiveBuilder::k7z)
        .File("Weapons 2.1/1. Main/gamedata/config/a.ltx", "main")
        .File("Weapons 2.1/2. HD/gamedata/config/a.ltx", "hd")
        .File("Weapons 2.1/2. HD/gamedata/textures/t.dds", "DDS")
        .Write(work_ / "Weapons 2.1.7z");
  }
  ToolRun Tool(std::vector<std::string> args) {
    return RunTool(work_ / "game", args);
  }
  std::string Archive() const {
    return testing::Utf8(work_ / "Weapons 2.1.7z");
  }

  TempDir work_;
};

TEST_F(ImportCommandTest, SeveralGamedataFoldersAreListedThenChosen) {
  ToolRun listed = Tool({"import", Archive()});
  // With no --option the tool must not pick a folder itself: it exits with 2 and lists the paths
  // on standard output.
  EXPECT_EQ(listed.exit_code, 2) << listed.err;
  EXPECT_EQ(listed.out,
            "Weapons 2.1/1. Main/gamedata\nWeapons 2.1/2. HD/gamedata\n");
  EXPECT_NE(listed.err.find("holds 2 gamedata folders"), std::string::npos)
      << listed.err;
  EXPECT_FALSE(fs::exists(work_ / "game" / "modlist.ini"));

  ToolRun chosen =
      Tool({"import", "--option", "Weapons 2.1/1. Main", "--option",
            "Weapons 2.1/2. HD", "--version", "2.1b", Archive()});
  // The options name the parent folders, without the "/gamedata" that the listing shows.
  ASSERT_EQ(chosen.exit_code, 0) << chosen.err;
  // The two folders hold 1 + 2 files, but a.ltx is counted once, so the total is 2.
  EXPECT_EQ(chosen.out, "installed Weapons 2.1 (2 files into gamedata)\n");
  // The archive's name carries 2.1, so 2.1b in ModVer can only come from --version.
  const std::string modlist = work_.Read("game/modlist.ini");
  EXPECT_NE(
      modlist.find("[Weapons 2.1]\r\nEnabled=1\r\nModFName=Weapons 2.1\r\n"
                   "ModType=-\r\nModAuthor=-\r\nModVer=2.1b\r\n"),
      std::string::npos)
      << modlist;
  ToolRun applied = Tool({"apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.err;
  // "2. HD" was named last, so its a.ltx replaces the one from "1. Main".
  EXPECT_EQ(work_.Read("game/gamedata/config/a.ltx"), "hd");
  EXPECT_EQ(work_.Read("game/gamedata/textures/t.dds"), "DDS");

  // Installed once: the second time it is refused as installs are.
  ToolRun again =
      Tool({"import", "--option", "Weapons 2.1/1. Main", Archive()});
  // Choosing only one folder this time makes no difference, as the mod's name is again Weapons
  // 2.1.
  EXPECT_EQ(again.exit_code, 2);
  // The whole stream is compared: Import prints the installer's own message without the usual
  // "mirvald-tool import:" in front.
  EXPECT_EQ(again.err, "Данный мод уже установлен!\n");
}

TEST_F(ImportCommandTest, NoInstallWritesAReadablePackage) {
  ToolRun run = Tool({"import", "--no-install", "--name", "Оружие", "--option",
                      "Weapons 2.1/1. Main", "-o",
                      testing::Utf8(work_ / "out.mvmd"), Archive()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The package was written outside the game folder, and the mod list must not have been created
  // along the way.
  EXPECT_FALSE(fs::exists(work_ / "game" / "modlist.ini"));
  // The package installs as any other.
  ToolRun installed = Tool({"install", testing::Utf8(work_ / "out.mvmd")});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  ToolRun checked = Tool({"check", testing::Utf8(work_ / "out.mvmd")});
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  // Installing alone has not put a.ltx into gamedata; no apply has run, so check still reports it
  // as a file to create.
  EXPECT_NE(checked.out.find("would create gamedata/config/a.ltx"),
            std::string::npos)
      << checked.out;
}

TEST_F(ImportCommandTest, Refusals) {
  // A readable archive without any gamedata, against a file that is no archive at all: the first
  // is refused with 2, the second fails with 1.
  ArchiveBuilder(ArchiveBuilder::kZip)
      .File("bin/xrGame.dll", "MZ")
      .Write(work_ / "engine.zip");
  work_.Write("not-an-archive.zip", "hello");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* err;  // a part of standard error
  };
  // The missing file and the lone -o are turned away by the argument checks; the other cases get
  // as far as reading the source.
  const Case cases[] = {
      {{"import", testing::Utf8(work_ / "engine.zip")},
       2,
       "holds no gamedata: neither a folder gamedata nor folders of its own "
       "(config, scripts, textures, meshes, sounds...); it holds bin/\n"},
      {{"import", testing::Utf8(work_ / "not-an-archive.zip")},
       1,
       "Cannot read archive"},
      {{"import", testing::Utf8(work_ / "missing.zip")}, 2, "does not exist"},
      {{"import", "--option", "3. Extra", Archive()},
       2,
       "holds no gamedata folder \"3. Extra\""},
      {{"import", "-o", "x.mvmd", Archive()}, 2, "-o goes with --no-install"},
  };
  for (const Case& c : cases) {
    ToolRun run = Tool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // The cases share one game folder, so a mod list left by one would also fail those after it.
    EXPECT_FALSE(fs::exists(work_ / "game" / "modlist.ini")) << c.args[1];
  }
}

}  // namespace
}  // namespace mirvald
