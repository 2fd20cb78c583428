// A launch killed at any rename loses no file of the player's: each is
// still in gamedata or in a folder of gamedata.saved, and the launch run
// again leaves gamedata rebuilt and the player's files kept. The kills are
// injected with strace, at the Nth call of each rename call, for every N
// the launch reaches, over a gamedata made by hand (no record: the whole
// folder is moved) and over one a launch made and the player added to (the
// added files are moved one by one).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/traced_run.h"
#include "testsupport/zip_builder.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// The player's files, relative to gamedata.
const std::map<std::string, std::string> kPlayers = {
    {"config/mine.ltx", "[mine]\r\n"},
    {"textures/act/skin.dds", "pixels"},
    {"mod/added.txt", "added to a folder of the mod's"},
};

// Every player's file is in gamedata or in one folder of gamedata.saved,
// with its bytes.
void ExpectNoneLost(const fs::path& game, const std::string& where) {
  for (const auto& [path, bytes] : kPlayers) {
    int found = ReadBytes(game / "gamedata" / path) == bytes;
    if (fs::is_directory(game / "gamedata.saved")) {
      for (const auto& e : fs::directory_iterator(game / "gamedata.saved")) {
        found += ReadBytes(e.path() / path) == bytes;
      }
    }
    EXPECT_EQ(found, 1) << where << ": " << path;
  }
}

class LaunchKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StraceWorks()) {
      GTEST_SKIP() << "strace is missing or cannot trace here";
    }
  }

  // The bytes of a package whose script copies m.txt (holding bytes) to
  // gamedata\mod\m.txt.
  static std::string FirstMod(const std::string& bytes) {
    TempDir packages;
    ZipBuilder()
        .File("main.patch",
              "CreateDir@.\\gamedata\\mod@\r\n"
              "CopyFile@.\\temp\\m.txt@.\\gamedata\\mod\\m.txt@0@\r\n")
        .File("m.txt", bytes)
        .Write(packages / "m.mvmd");
    return ReadBytes(packages / "m.mvmd");
  }
};

TEST_F(LaunchKillTest, KilledAtEachRenameNoFileOfThePlayersIsLost) {
  const std::string package = FirstMod("the mod's");
  int kills = 0;
  for (const bool recorded : {false, true}) {
    for (const char* call : {"rename", "renameat", "renameat2"}) {
      for (int n = 1;; ++n) {
        TempDir game;
        game.Write("modlist.ini", "[M]\r\nEnabled=1\r\nModFName=m\r\n");
        game.Write("mods/m.mvmd", package);
        if (recorded) {
          ASSERT_EQ(RunTool(game.path(), {"apply"}).exit_code, 0);
          fs::remove_all(game / "gamedata.saved");
        }
        for (const auto& [path, bytes] : kPlayers) {
          game.Write("gamedata/" + path, bytes);
        }
        const std::string where = std::string(recorded ? "recorded, " : "") +
                                  call + " #" + std::to_string(n);
        std::vector<std::string> argv = KillAt(call, n);
        argv.insert(argv.end(), {MIRVALD_TOOL_PATH, "apply"});
        const int code = Traced(game.path(), argv);
        ExpectNoneLost(game.path(), where);
        if (code == 0) break;  // the launch made fewer such calls
        ASSERT_EQ(code, 128 + 9) << where;
        ++kills;
        ToolRun again = RunTool(game.path(), {"apply"});
        EXPECT_EQ(again.exit_code, 0) << where << ": " << again.err;
        ExpectNoneLost(game.path(), where + ", run again");
        EXPECT_EQ(ReadBytes(game / "gamedata/mod/m.txt"), "the mod's") << where;
        EXPECT_FALSE(fs::exists(game / "gamedata/config")) << where;
        ASSERT_LT(n, 80) << call << " never stops being called";
      }
    }
  }
  // At least the move of gamedata and of each added file, and the journal's
  // rename, were tried.
  EXPECT_GE(kills, 5);
}

// A launch that adds a mod on top of the last one's gamedata, killed at any
// rename: the next launch gives what launching both gives, and says it
// rebuilt or added rather than that gamedata is up to date.
TEST_F(LaunchKillTest, KilledWhileAddingAModTheNextGivesWhatAllGive) {
  const std::string first = FirstMod("the first mod's");
  TempDir packages;
  ZipBuilder()
      .File("main.patch",
            "CreateDir@.\\gamedata\\more@\r\n"
            "CopyFile@.\\temp\\n.txt@.\\gamedata\\more\\n.txt@0@\r\n"
            "CopyFile@.\\temp\\n.txt@.\\gamedata\\mod\\m.txt@0@\r\n")
      .File("n.txt", "the added mod's")
      .Write(packages / "n.mvmd");
  int kills = 0;
  for (const char* call : {"rename", "renameat", "renameat2"}) {
    for (int n = 1;; ++n) {
      TempDir game;
      game.Write("modlist.ini", "[M]\r\nEnabled=1\r\nModFName=m\r\n");
      game.Write("mods/m.mvmd", first);
      game.Write("mods/n.mvmd", ReadBytes(packages / "n.mvmd"));
      ASSERT_EQ(RunTool(game.path(), {"apply"}).exit_code, 0);
      game.Write("modlist.ini",
                 "[M]\r\nEnabled=1\r\nModFName=m\r\n"
                 "[N]\r\nEnabled=1\r\nModFName=n\r\n");
      const std::string where = call + std::string(" #") + std::to_string(n);
      std::vector<std::string> argv = KillAt(call, n);
      argv.insert(argv.end(), {MIRVALD_TOOL_PATH, "apply"});
      const int code = Traced(game.path(), argv);
      if (code == 0) break;  // the launch made fewer such calls
      ASSERT_EQ(code, 128 + 9) << where;
      ++kills;
      ToolRun again = RunTool(game.path(), {"apply"});
      EXPECT_EQ(again.exit_code, 0) << where << ": " << again.err;
      EXPECT_NE(again.err, "gamedata is up to date\n") << where;
      EXPECT_EQ(ReadBytes(game / "gamedata/mod/m.txt"), "the added mod's")
          << where;
      EXPECT_EQ(ReadBytes(game / "gamedata/more/n.txt"), "the added mod's")
          << where;
      // The records serve the launches after: once one has started with
      // .\temp as empty as a launch leaves it (the killed one left files
      // there), gamedata is up to date.
      RunTool(game.path(), {"apply"});
      EXPECT_EQ(RunTool(game.path(), {"apply"}).err, "gamedata is up to date\n")
          << where;
      EXPECT_EQ(ReadBytes(game / "gamedata/mod/m.txt"), "the added mod's")
          << where;
      ASSERT_LT(n, 80) << call << " never stops being called";
    }
  }
  EXPECT_GE(kills, 3);
}

}  // namespace
}  // namespace mirvald::testing
