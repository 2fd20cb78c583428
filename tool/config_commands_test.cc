// config, apply's --marked-only and --all, and saved, run in temporary game
// folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/pseudo_terminal.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;
using testing::ZipBuilder;

// A game folder with two installed mods, On marked and Off not. Each mod's script creates one
// folder in gamedata with a name of its own, so the folders found there tell which mods were
// applied.
class ConfigToolTest : public ::testing::Test {
 protected:
  ConfigToolTest() {
    // The section name is the mod's name; ModFName gives the package in mods, so it must match the
    // files written below.
    game_.Write("modlist.ini",
                "[On]\r\nEnabled=1\r\nModFName=on\r\n"
                "[Off]\r\nEnabled=0\r\nModFName=off\r\n");
    for (const char* id : {"on", "off"}) {
      fs::create_directories(game_ / "mods");
      ZipBuilder()
          .File("main.patch",
                std::string("CreateDir@.\\gamedata\\") + id + "@\r\n")
          .Write(game_ / "mods" / (std::string(id) + ".mvmd"));
    }
  }
  ToolRun Tool(const std::vector<std::string>& args) {
    return RunTool(game_.path(), args);
  }
  // Which of the two mods the last rebuild applied.
  std::string Applied() {
    // The blank belongs to the second part: both mods give "on off", On alone gives "on" and none
    // gives an empty text. This works only because an apply rebuilds gamedata, so that the folder
    // of a mod left out is gone.
    return std::string(fs::exists(game_ / "gamedata/on") ? "on" : "") +
           (fs::exists(game_ / "gamedata/off") ? " off" : "");
  }

  TempDir game_;
};

// The steps share one folder and build on each other: each starts with the setting and the
// gamedata that the steps before it left. They cannot be reordered or run alone.
TEST_F(ConfigToolTest, MarkedOnlyIsASettingAndAnOverride) {
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    // A step that applies nothing repeats the value of the step before it, which checks that
    // config and refused commands leave gamedata alone.
    std::string applied;  // after the step, when it applies
  };
  // With the setting on, "apply --all" gives "on off" and the plain apply after it "on" again, so
  // the flag held for one run and was not stored. Both flags together are refused.
  const Step steps[] = {
      {{"config"}, 0, "marked-only off\n", ""},
      {{"apply"}, 0, "", "on off"},
      {{"apply", "--marked-only"}, 0, "", "on"},
      {{"config", "marked-only", "on"}, 0, "", "on"},
      {{"config"}, 0, "marked-only on\n", "on"},
      {{"apply"}, 0, "", "on"},
      {{"apply", "--all"}, 0, "", "on off"},
      {{"apply"}, 0, "", "on"},
      {{"apply", "--all", "--marked-only"}, 2, "", "on"},
      {{"config", "marked-only", "off"}, 0, "", "on"},
      {{"apply"}, 0, "", "on off"},
      {{"config", "marked-only"}, 2, "", "on off"},
      {{"config", "marked-only", "yes"}, 2, "", "on off"},
      {{"config", "colour", "on"}, 2, "", "on off"},
  };
  for (const Step& step : steps) {
    std::string name;
    // The command line, for the failure messages.
    for (const std::string& a : step.args) name += a + " ";
    ToolRun run = Tool(step.args);
    EXPECT_EQ(run.exit_code, step.exit_code) << name << run.err;
    EXPECT_EQ(run.out, step.out) << name;
    EXPECT_EQ(Applied(), step.applied) << name;
  }
  // The setting's file, as the profile-file layer wrote it.
  EXPECT_EQ(game_.Read("mirvald.ini"), "[launch]\r\nMarkedOnly=0\r\n");
}

TEST_F(ConfigToolTest, SavedListsAndPrunes) {
  // Three launches, each over a file of the user's.
  std::vector<std::string> folders;
  // File number i holds i bytes, so the sizes 1 B, 2 B and 3 B tell the three saved folders apart
  // in the listing.
  for (int i = 1; i <= 3; ++i) {
    game_.Write("gamedata/user" + std::to_string(i) + ".txt",
                std::string(static_cast<size_t>(i), 'x'));
    ToolRun run = Tool({"apply"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The folder's name depends on the time of the run, so it is read from the message on stderr.
    // The text searched for is 17 characters long, and the name runs from there to the backslash
    // that ends the line.
    const size_t at = run.err.find(".\\gamedata.saved\\");
    ASSERT_NE(at, std::string::npos) << run.err;
    const size_t end = run.err.find("\\\n", at);
    folders.push_back(run.err.substr(at + 17, end - at - 17));
  }
  // A folder whose name is no date and time. Pruning must neither count it nor remove it.
  game_.Write("gamedata.saved/by hand/kept.txt", "mine");
  ToolRun list = Tool({"saved"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  // The first launch moved all of gamedata, the others only the new file.
  EXPECT_EQ(list.out, folders[0] + "  1 file  1 B\n" + folders[1] +
                          "  1 file  2 B\n" + folders[2] +
                          "  1 file  3 B\nby hand  1 file  4 B\n");

  // Keeps the newest one: of the three dated folders only folders[2] is left.
  ToolRun prune = Tool({"saved", "--prune", "1"});
  EXPECT_EQ(prune.exit_code, 0) << prune.err;
  EXPECT_EQ(prune.err, "");  // no terminal: nothing said
  EXPECT_EQ(Tool({"saved"}).out,
            folders[2] + "  1 file  3 B\nby hand  1 file  4 B\n");
  EXPECT_EQ(game_.Read("gamedata.saved/by hand/kept.txt"), "mine");

  // A count below zero and a word that is no number are both usage errors.
  EXPECT_EQ(Tool({"saved", "--prune", "-1"}).exit_code, 2);
  EXPECT_EQ(Tool({"saved", "--prune", "many"}).exit_code, 2);
  // The message about a removal is shown only on a terminal, so this part needs a pseudo-terminal
  // and is passed over where there is none. With 0 no dated folder is kept, and the one made by
  // hand still stays.
  if (testing::PseudoTerminal::Available()) {
    ToolRun said =
        testing::RunToolOnTerminal(game_.path(), {"saved", "--prune", "0"});
    EXPECT_EQ(said.exit_code, 0);
    EXPECT_NE(said.err.find("removing " + folders[2] + "  1 file  3 B"),
              std::string::npos)
        << said.err;
    EXPECT_EQ(Tool({"saved"}).out, "by hand  1 file  4 B\n");
  }
}

}  // namespace
}  // namespace mirvald
