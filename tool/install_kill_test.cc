// An installation killed at any rename or flush leaves a catalogue without
// the new mod or with all of it, and the same installation run again
// leaves the mod installed and applied. The kills are injected with
// strace, at the Nth call of each system call, for every N the
// installation reaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/ini_file.h"
#include "platform/game_folder.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/traced_run.h"
#include "testsupport/zip_builder.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// The keys that the installation writes, in order, for the package below.
const std::vector<std::pair<std::string, std::string>> kKeys = {
    {"Enabled", "1"},
    {"ModFName", "kill"},
    {"ModType", "t"},
    {"ModAuthor", "a"},
    {"ModVer", "1"},
    {"GameVer", "2"},
    {"Description", EscapeDescription("d\r\n")}};

// The new section is missing, or holds every key with its value; the mod
// installed before stays as it was.
void ExpectWholeOrNone(const fs::path& game, const std::string& where) {
  GameFolder dir(game.string());
  TIniFile ini(dir, ".\\modlist.ini");
  EXPECT_EQ(ini.ReadSections().front(), "Earlier") << where;
  EXPECT_EQ(ini.ReadString("Earlier", "ModFName", ""), "earlier") << where;
  if (!ini.SectionExists("Killed")) {
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Earlier"}) << where;
    return;
  }
  for (const auto& [key, value] : kKeys) {
    EXPECT_EQ(ini.ReadString("Killed", key, "<missing>"), value)
        << where << ": " << key;
  }
  // The catalogue names the package only once it is stored whole.
  EXPECT_EQ(ReadBytes(game / "mods/kill.mvmd"), ReadBytes(game / "kill.mvmd"))
      << where;
}

TEST(InstallKillTest, KilledAtEachRenameAndFlush) {
  if (!StraceWorks()) {
    GTEST_SKIP() << "strace is missing or cannot trace here";
  }
  TempDir packages;
  ZipBuilder()
      .File("info.txt", InfoText({"kill", "Killed", "t", "a", "1", "2", "d"}))
      .File("main.patch", "CreateDir@.\\gamedata\\applied@\r\n")
      .File("preview.gif", "GIF89a")
      .Write(packages / "kill.mvmd");
  ZipBuilder()
      .File("info.txt", InfoText({"earlier", "Earlier", "t", "a", "1", "2"}))
      .File("main.patch", "CreateDir@.\\gamedata\\earlier@\r\n")
      .Write(packages / "earlier.mvmd");
  const std::string package = ReadBytes(packages / "kill.mvmd");
  const std::string earlier = ReadBytes(packages / "earlier.mvmd");
  const std::string catalogue =
      "[Earlier]\r\nEnabled=1\r\nModFName=earlier\r\n";
  int kills = 0;
  for (const char* call :
       {"rename", "renameat", "renameat2", "fsync", "fdatasync"}) {
    for (int n = 1;; ++n) {
      TempDir game;
      game.Write("kill.mvmd", package);
      game.Write("modlist.ini", catalogue);
      game.Write("mods/earlier.mvmd", earlier);
      const std::string where = std::string(call) + " #" + std::to_string(n);
      const int code =
          Traced(game.path(), {"-e", std::string("trace=") + call, "-e",
                               std::string("inject=") + call +
                                   ":signal=KILL:when=" + std::to_string(n),
                               MIRVALD_TOOL_PATH, "install", "kill.mvmd"});
      ExpectWholeOrNone(game.path(), where);
      if (code == 0) break;  // the installation made fewer such calls
      ASSERT_EQ(code, 128 + 9) << where;
      ++kills;
      // Run again, the catalogue is whole and the mod applies.
      ToolRun again = RunTool(game.path(), {"install", "kill.mvmd"});
      // Refusals go to stderr.
      EXPECT_TRUE(again.exit_code == 0 ||
                  again.err == "Данный мод уже установлен!\n")
          << where << ": " << again.out << again.err;
      ExpectWholeOrNone(game.path(), where + ", run again");
      GameFolder dir(game.str());
      EXPECT_TRUE(TIniFile(dir, ".\\modlist.ini").SectionExists("Killed"))
          << where;
      ToolRun apply = RunTool(game.path(), {"apply"});
      EXPECT_EQ(apply.exit_code, 0) << where << ": " << apply.err;
      EXPECT_TRUE(fs::is_directory(game / "gamedata/applied")) << where;
      EXPECT_TRUE(fs::is_directory(game / "gamedata/earlier")) << where;
      ASSERT_LT(n, 50) << call << " never stops being called";
    }
  }
  // Each of the two copies and the catalogue is renamed into place, and the
  // catalogue flushed first: at least four points were tried.
  EXPECT_GE(kills, 4);
}

}  // namespace
}  // namespace mirvald::testing
