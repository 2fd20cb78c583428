// The window's command line, parsed and as the real program answers it.
#include "app/start_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mirvald_version.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/user_settings.h"

namespace mirvald {
namespace {

using Action = StartOptions::Action;
using testing::TempDir;

// Checks the parser alone, one row per command line, comparing the action, both operands and the
// error text. The rows for usage errors expect no folder even where a valid one came first, since
// an error clears the operands.
TEST(StartOptionsTest, Arguments) {
  struct Row {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> folder;
    std::string error;
    // Last and with a default, so that rows without a mod can leave it out.
    std::optional<std::string> mod = std::nullopt;
  };
  const Row rows[] = {
      {{}, Action::kRun, std::nullopt, ""},
      {{"/games/zone"}, Action::kRun, "/games/zone", ""},
      {{"relative/zone"}, Action::kRun, "relative/zone", ""},
      {{"--version"}, Action::kVersion, std::nullopt, ""},
      {{"--help"}, Action::kHelp, std::nullopt, ""},
      {{"-h"}, Action::kHelp, std::nullopt, ""},
      // Information wins over what else is there, even an unknown option.
      {{"-platform", "xcb", "--version"}, Action::kVersion, std::nullopt, ""},
      {{"/games/zone", "--help"}, Action::kHelp, std::nullopt, ""},
      // "--" ends options: what follows is a folder.
      {{"--", "--version"}, Action::kRun, "--version", ""},
      {{"--", "-h"}, Action::kRun, "-h", ""},
      {{"-"}, Action::kRun, "-", ""},
      {{"--bogus"},
       Action::kUsageError,
       std::nullopt,
       "unknown option '--bogus'"},
      {{"-x", "/games/zone"},
       Action::kUsageError,
       std::nullopt,
       "unknown option '-x'"},
      {{"/a", "/b.zip"}, Action::kRun, "/a", "", "/b.zip"},
      {{"/a", "--", "-b.zip"}, Action::kRun, "/a", "", "-b.zip"},
      {{"/a", "/b", "/c"},
       Action::kUsageError,
       std::nullopt,
       "too many arguments: a game folder and a mod at most"},
      {{"/a", ""},
       Action::kUsageError,
       std::nullopt,
       "the mod's name is empty"},
      {{""},
       Action::kUsageError,
       std::nullopt,
       "the game folder's name is empty"},
  };
  for (const Row& row : rows) {
    std::string name;
    // The brackets make empty arguments visible in a failure: the arguments "/a" and "" are shown
    // as [/a][].
    for (const std::string& a : row.args) name += "[" + a + "]";
    const StartOptions options = ParseStartArguments(row.args);
    EXPECT_EQ(options.action, row.action) << name;
    EXPECT_EQ(options.game_folder, row.folder) << name;
    EXPECT_EQ(options.error, row.error) << name;
    EXPECT_EQ(options.mod, row.mod) << name;
  }
}

// An exit code of -1 means that the program did not start or that waiting for it gave no exit
// status.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The built window program with args, on an X display that does not exist,
// so that anything needing the window system fails.
ProgramRun RunWindowProgram(const std::vector<std::string>& args,
                            const std::string& platform) {
  // Declared before the process, so it is destroyed after it. It serves both as the working folder
  // and as the place of the captured output.
  TempDir streams;
  std::vector<std::string> argv = {MIRVALD_WINDOW_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  testing::ChildProcess::Options options;
  options.working_folder = streams.str();
  options.stdin_path = testing::kNullDevice;
  options.stdout_path = testing::Utf8(streams / "out");
  options.stderr_path = testing::Utf8(streams / "err");
  options.environment = {{"QT_QPA_PLATFORM", platform},
                         {"DISPLAY", ":9999"},
                         {"WAYLAND_DISPLAY", "nowhere"}};
  testing::ChildProcess program(argv, options);
  ProgramRun run;
  if (!program.started()) {
    ADD_FAILURE() << "cannot start " << MIRVALD_WINDOW_PATH;
    return run;
  }
  // The output is read only after the program has ended; read earlier, it could be incomplete.
  run.exit_code = program.Wait().value_or(-1);
  run.out = testing::ReadBytes(streams / "out");
  run.err = testing::ReadBytes(streams / "err");
  return run;
}

// On the "xcb" platform with no display to reach, creating the application object would fail.
// Status 0 and an empty error stream therefore show that the answer is given before the window
// system is needed.
TEST(WindowProgramTest, VersionAndHelpNeedNoDisplay) {
  const ProgramRun version = RunWindowProgram({"--version"}, "xcb");
  EXPECT_EQ(version.exit_code, 0) << version.err;
  // Spelled out instead of taken from VersionText, so that the wording is checked as well.
  EXPECT_EQ(version.out, "mirvald " + std::string(kVersion) + "\n");
  EXPECT_EQ(version.err, "");

  const ProgramRun help = RunWindowProgram({"--help"}, "xcb");
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");
}

// Runs offscreen, so a missing display cannot be the cause of a failure. The first two rows are
// refused by the parser. The last one parses well and is refused only when the program looks at
// the disk.
TEST(WindowProgramTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    // A whole line including its line break. The comparison puts a line break before both texts,
    // so the line is found at the very start of the output as well as after other lines, but not
    // in the middle of one.
    std::string err_head;
  } rows[] = {
      {{"--bogus"}, "mirvald: unknown option '--bogus'\n"},
      {{"/a", "/b", "/c"},
       "mirvald: too many arguments: a game folder and a mod at most\n"},
      {{"/nonexistent/zone"}, "mirvald: '/nonexistent/zone' is not a folder\n"},
  };
  for (const auto& row : rows) {
    const ProgramRun run = RunWindowProgram(row.args, "offscreen");
    EXPECT_EQ(run.exit_code, 2) << row.err_head;
    EXPECT_EQ(run.out, "") << row.err_head;
    // A line of its own; Qt may say something first.
    EXPECT_NE(("\n" + run.err).find("\n" + row.err_head), std::string::npos)
        << run.err;
  }
}

// Polls for a folder that the started window makes: a window gives no
// event to wait on from outside. True when it comes within ten seconds.
bool AwaitFolder(const std::filesystem::path& folder) {
  // The steady clock does not jump when the system time is set, so the wait keeps its length.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // With an error code a folder that cannot be looked at counts as not there yet; the other
    // overload would throw and end the test.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Starts the built window program in cwd (offscreen, reading the user
// settings given) and waits until it has made its work folders in works_in;
// then stops it. Checks that no other of the folders got any.
void ExpectWindowWorksIn(const std::filesystem::path& root,
                         const std::string& cwd,
                         const std::vector<std::string>& args,
                         const testing::UserSettings& settings,
                         const std::string& works_in,
                         const std::vector<std::string>& others) {
  namespace fs = std::filesystem;
  std::vector<std::string> argv = {MIRVALD_WINDOW_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  testing::ChildProcess::Options options;
  options.working_folder = testing::Utf8(root / cwd);
  options.stdin_path = testing::kNullDevice;
  // Kept outside the folders under test, and shown when the window does not make its folders in
  // time.
  options.stderr_path = testing::Utf8(root / "err");
  options.environment = settings.Environment();
  // Added to the environment that the settings supply, so the program finds the test's settings
  // and needs no display.
  options.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
  testing::ChildProcess program(argv, options);
  // Leaves only this function, not the test that called it. A fatal assertion also requires the
  // function to return void.
  ASSERT_TRUE(program.started());
  // "mods" is the last of the three that the window makes.
  EXPECT_TRUE(AwaitFolder(root / works_in / "mods"))
      << testing::ReadBytes(root / "err");
  // Made before "mods", so it needs no wait of its own.
  EXPECT_TRUE(fs::is_directory(root / works_in / "temp"));
  // The window would run until closed by a user. It is stopped before the other folders are
  // examined, so nothing can appear in them after the check.
  program.Stop(testing::ChildProcess::StopBy::kKill);
  for (const std::string& f : others) {
    EXPECT_FALSE(fs::exists(root / f / "temp")) << f;
    EXPECT_FALSE(fs::exists(root / f / "mods")) << f;
  }
}

// Two runs over the same tree. The first shows that a folder given on the command line wins over a
// current folder that holds a game; the second, without arguments, that the current folder is then
// used.
TEST(WindowProgramTest, WorksInTheGivenFolderOrTheCurrentOneOfAGame) {
  TempDir root;
  // Gives the folder something that does not mark it as a game, so that it can be chosen only
  // because it was named.
  root.Write("given/readme.txt", "no game here");
  // The letter case differs from the help text's bin\XR_3DA.exe, so the folder is recognised only
  // if case is disregarded.
  root.Write("current/BIN/xr_3da.exe", "MZ");
  const testing::UserSettings settings("mirvald", root / "home");
  {
    SCOPED_TRACE("the folder given, game or not");
    ExpectWindowWorksIn(root.path(), "current", {testing::Utf8(root / "given")},
                        settings, "given", {"current"});
  }
  // The first run has checked that "current" got no work folders, so those found there next come
  // from the second run.
  std::filesystem::remove_all(root / "given");
  {
    SCOPED_TRACE("the current folder of a game");
    ExpectWindowWorksIn(root.path(), "current", {}, settings, "current", {});
  }
}

TEST(WindowProgramTest, WorksInTheFolderRememberedInTheUsersSettings) {
  TempDir root;
  // A modlist.ini is enough to mark a game folder; its content does not matter here.
  root.Write("remembered/modlist.ini", "");
  testing::UserSettings settings("mirvald", root / "home");
  // Without the setting the rest would prove nothing, so the test ends here if it cannot be
  // stored.
  ASSERT_TRUE(settings.Set("GameFolder", testing::Utf8(root / "remembered")));
  // The program starts in a folder with no sign of a game and gets no argument, which leaves the
  // remembered folder as the next choice.
  std::filesystem::create_directories(root / "empty");
  ExpectWindowWorksIn(root.path(), "empty", {}, settings, "remembered",
                      {"empty"});
}

TEST(VersionTest, ShortVersionIsTheHeadOfTheVersion) {
  const std::string version(kVersion);
  const std::string short_version(kShortVersion);
  // rfind with position 0 matches only at the start. The added dot keeps numbers whole: 1.2 is the
  // head of 1.2.3 but not of 1.20.3.
  EXPECT_EQ(version.rfind(short_version + ".", 0), 0u) << version;
}

}  // namespace
}  // namespace mirvald
