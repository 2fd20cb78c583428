// Progress of install, apply and download: on a terminal's standard error
// only, never with --quiet, and never mixed into other messages.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testsupport/http_server.h"
#include "testsupport/pseudo_terminal.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::HttpServer;
using testing::InfoText;
using testing::PseudoTerminal;
using testing::RunTool;
using testing::RunToolOnTerminal;
using testing::TempDir;
using testing::TempGameDir;
using testing::ToolRun;
using testing::ZipBuilder;

// Captures what the tool writes to standard error on a pseudo-terminal and looks for the erase
// sequence followed by status text. The fixture installs two packages that write the same file,
// which gives apply a count to show and a message that interrupts it. The download test uses a
// local server and a game folder of its own. Where no pseudo-terminal can be had, tests that
// depend on one are skipped.
constexpr char kNoTerminal[] = "no pseudo-terminal on this system";

// What erases the status line.
const std::string kErase = "\r\033[K";

// The tool ended with no status left on the terminal's last line.
bool LineLeftClear(const std::string& err) {
  // Either a whole message with its newline came last, or the status was erased and nothing was
  // written after it.
  return err.ends_with('\n') || err.ends_with(kErase);
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* mod : {"First", "Second"}) {
      const std::string file = std::string(mod) + ".mvmd";
      // The packages differ in name and in the text of x.ltx, but both scripts end up writing
      // gamedata/d/x.ltx, so applying the second has to replace the first one's file.
      ZipBuilder()
          .File("info.txt", InfoText({mod, mod, "t", "a", "1", "1"}))
          .File("main.patch",
                "CreateDir@.\\gamedata@\r\n"
                "CreateDir@.\\temp\\d@\r\n"
                "CopyFile@.\\temp\\x.ltx@.\\temp\\d\\x.ltx@0@\r\n"
                "CopyDir@.\\temp\\d@.\\gamedata@\r\n")
          .File("data/x.ltx", mod)
          .Write(game_ / file);
      // A fatal failure in SetUp keeps the test body from running, so no test goes on with only
      // one package installed.
      ASSERT_EQ(RunTool(game_.path(), {"install", file}).exit_code, 0);
    }
  }

  TempGameDir game_;
};

TEST_F(ProgressTest, ApplyShowsEachPackageOnATerminal) {
  if (!PseudoTerminal::Available()) GTEST_SKIP() << kNoTerminal;
  ToolRun run = RunToolOnTerminal(game_.path(), {"apply"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const size_t first = run.err.find(kErase + "package 1 of 2: First");
  const size_t second = run.err.find(kErase + "package 2 of 2: Second");
  // Both positions are checked before they are compared: npos is the largest size_t, so a missing
  // second status would still pass first < second.
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_NE(second, std::string::npos) << run.err;
  EXPECT_LT(first, second) << run.err;
  // The second package replaces the first one's file: that message starts
  // on a line of its own.
  EXPECT_NE(run.err.find(kErase + "replacing gamedata/d/x.ltx\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(LineLeftClear(run.err)) << run.err;
}

TEST_F(ProgressTest, NothingWithQuietOrWithoutATerminal) {
  struct Row {
    const char* name;
    bool terminal;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"apply, no terminal", false, {"apply"}},
      {"apply --quiet", true, {"apply", "--quiet"}},
      {"apply -q", true, {"apply", "-q"}},
      {"install -q", true, {"install", "-q", "First.mvmd"}},
      {"install, no terminal", false, {"install", "First.mvmd"}},
  };
  for (const Row& row : rows) {
    // Only the row is passed over, not the whole test, so the rows without a terminal are still
    // checked on such a system.
    if (row.terminal && !PseudoTerminal::Available()) continue;
    ToolRun run = row.terminal ? RunToolOnTerminal(game_.path(), row.args)
                               : RunTool(game_.path(), row.args);
    EXPECT_EQ(run.err.find("package"), std::string::npos)
        << row.name << ": " << run.err;
    EXPECT_EQ(run.err.find("installing"), std::string::npos)
        << row.name << ": " << run.err;
    // The escape character starts the erase sequence, so this also catches a status line with any
    // other wording.
    EXPECT_EQ(run.err.find('\033'), std::string::npos)
        << row.name << ": " << run.err;
  }
}

TEST_F(ProgressTest, InstallNamesThePackage) {
  if (!PseudoTerminal::Available()) GTEST_SKIP() << kNoTerminal;
  ToolRun run = RunToolOnTerminal(game_.path(), {"install", "First.mvmd"});
  EXPECT_EQ(run.exit_code, 2);
  // The whole stream is compared. SetUp has installed First already, so the install is refused,
  // and the status must be erased before the refusal is printed.
  EXPECT_EQ(run.err, kErase + "installing First.mvmd" + kErase +
                         "Данный мод уже установлен!\n");
}

TEST(DownloadProgressTest, BytesOnATerminal) {
  if (!PseudoTerminal::Available()) GTEST_SKIP() << kNoTerminal;
  HttpServer server;
  const std::string body(1 << 20, 'x');
  server->Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server.Start();
  TempGameDir game;
  ToolRun run = RunToolOnTerminal(game.path(),
                                  {"download", server.Url("/big"), "got.bin"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(game.Read("got.bin"), body);
  // How far the download is when a status is drawn varies, so any amount and unit will do. The
  // bracket and the dot are escaped because both have a meaning in a regular expression.
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex("\r\033\\[Kgot\\.bin: [0-9.]+ (B|KiB|MiB)")))
      << run.err;
  EXPECT_TRUE(LineLeftClear(run.err)) << run.err;

  ToolRun quiet = RunToolOnTerminal(
      game.path(), {"download", "-q", server.Url("/big"), "again.bin"});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  // Quiet means an empty stream, without even an erase sequence.
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace mirvald
