// The window program started where no display can be reached: it says how
// to get one and ends with status 1, never aborted by the window system.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/display.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::TempDir;

TEST(NoDisplayTest, SaysHowToGetOneAndEndsWithStatusOne) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  // :9999 has no socket; "nowhere" is no Wayland socket.
  const Row rows[] = {
      {"nothing set",
       {},
       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
      {"an X display that is not there",
       {},
       {{"DISPLAY", ":9999"},
        {"WAYLAND_DISPLAY", "nowhere"},
        {"QT_QPA_PLATFORM", ""}}},
      {"xcb asked for, no X display",
       {},
       {{"DISPLAY", "unix:9999.0"},
        {"WAYLAND_DISPLAY", ""},
        {"QT_QPA_PLATFORM", "xcb"}}},
      {"-platform xcb",
       {"-platform", "xcb"},
       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
  };
  for (const Row& row : rows) {
    TempDir game;
    game.Write("modlist.ini", "");
    std::vector<std::string> argv = {MIRVALD_WINDOW_PATH};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    testing::ChildProcess::Options options;
    options.working_folder = game.str();
    options.stdin_path = testing::kNullDevice;
    options.stdout_path = testing::Utf8(game / "out");
    options.stderr_path = testing::Utf8(game / "err");
    options.environment = row.environment;
    testing::ChildProcess program(argv, options);
    ASSERT_TRUE(program.started()) << row.name;
    EXPECT_EQ(program.Wait().value_or(-1), 1) << row.name;
    EXPECT_EQ(testing::ReadBytes(game / "err"), NoDisplayText()) << row.name;
    EXPECT_EQ(testing::ReadBytes(game / "out"), "") << row.name;
    // Nothing was started in the game folder.
    EXPECT_FALSE(game.Exists("temp")) << row.name;
  }
}

}  // namespace
}  // namespace mirvald
