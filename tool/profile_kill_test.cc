// A profile switch killed at any rename or flush leaves every profile whole
// and exactly one active, and the same switch run again completes it. The
// kills are injected with strace, at the Nth call of each system call, for
// every N the switch reaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/profiles.h"
#include "platform/game_folder.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/traced_run.h"

namespace mirvald::testing {
namespace {

const std::map<std::string, std::string> kLists = {
    {"A", "[Alpha]\r\nEnabled=1\r\nModFName=alpha\r\n"},
    {"B", "; B's own\r\n[Beta]\r\nEnabled=0\r\nModFName=beta\r\n"},
    {"C", ""},
};

// The tool lists A, B and C once each with one of them active, and each
// profile holds its own list.
void ExpectWhole(const std::filesystem::path& game, const std::string& where) {
  ToolRun list = RunTool(game, {"profile"});
  ASSERT_EQ(list.exit_code, 0) << where << ": " << list.err;
  const bool a_active = list.out == "* A\n  B\n  C\n";
  const bool b_active = list.out == "* B\n  A\n  C\n";
  EXPECT_TRUE(a_active || b_active) << where << ": " << list.out;
  GameFolder dir(game.string());
  std::map<std::string, std::string> lists;
  for (const Profile& p : ListProfiles(dir)) {
    lists[p.name] = ProfileListText(dir, p);
  }
  EXPECT_EQ(lists, kLists) << where;
}

TEST(ProfileKillTest, SwitchKilledAtEachRenameAndFlush) {
  if (!StraceWorks()) {
    GTEST_SKIP() << "strace is missing or cannot trace here";
  }
  int kills = 0;
  for (const std::string& call : RenameAndFlushCalls()) {
    for (int n = 1;; ++n) {
      TempDir game;
      game.Write("mirvald.ini", "[profiles]\r\nActive=A\r\n");
      game.Write("modlist.ini", kLists.at("A"));
      game.Write("profiles/B.ini",
                 "[MirvaldProfile]\r\nName=\"B\"\r\n" + kLists.at("B"));
      game.Write("profiles/C.ini", "[MirvaldProfile]\r\nName=\"C\"\r\n");
      const std::string where = call + " #" + std::to_string(n);
      std::vector<std::string> args = KillAt(call, n);
      args.insert(args.end(), {MIRVALD_TOOL_PATH, "profile", "switch", "B"});
      const int code = Traced(game.path(), args);
      ExpectWhole(game.path(), where);
      if (code == 0) break;  // the switch made fewer such calls
      ASSERT_EQ(code, 128 + 9) << where;
      ++kills;
      ToolRun again = RunTool(game.path(), {"profile", "switch", "B"});
      EXPECT_EQ(again.exit_code, 0) << where << ": " << again.err;
      EXPECT_EQ(RunTool(game.path(), {"profile"}).out, "* B\n  A\n  C\n")
          << where;
      ExpectWhole(game.path(), where + ", run again");
      EXPECT_EQ(game.Read("modlist.ini"), kLists.at("B")) << where;
      // The notes of the switch are gone with it.
      EXPECT_EQ(game.Read("mirvald.ini").find("Switching"), std::string::npos)
          << where;
      EXPECT_EQ(game.Read("mirvald.ini").find("Saving"), std::string::npos)
          << where;
      ASSERT_LT(n, 50) << call << " never stops being called";
    }
  }
  // The saved list, mirvald.ini and modlist.ini are each flushed and
  // renamed into place: at least six points were tried.
  EXPECT_GE(kills, 6);
}

}  // namespace
}  // namespace mirvald::testing
