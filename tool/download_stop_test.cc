// mirvald-tool download stopped half-way (Ctrl+C, a stop signal): the
// partial file goes, the earlier file stays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/http_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wine.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::Gate;
using testing::HttpServer;
using testing::Listing;
using testing::TempDir;

TEST(ToolDownloadStopTest, StoppedDownloadLeavesNoPartialFile) {
  if (testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine delivers no console control event to another process";
  }
  // Half of the body, then nothing until the test is over.
  Gate done;
  // Declared after the gate and so destroyed before it, because the handler below refers to the
  // gate.
  HttpServer server;
  server->Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        2 << 20, "application/octet-stream",
        [&](size_t offset, size_t, httplib::DataSink& sink) {
          // httplib calls the provider again with the offset moved on by what was sent, so only
          // the first call sees 0.
          if (offset == 0) {
            const std::string half(1 << 20, 'h');
            sink.write(half.data(), half.size());
            return true;
          }
          // Holds the transfer open; the false that follows ends the answer short of its declared
          // length.
          done.Wait(std::chrono::seconds(20));
          return false;
        });
  });
  server.Start();
  struct Row {
    const char* name;
    ChildProcess::StopBy how;
    int exit_code;
  };
  // The expected codes are 128 plus the signal's number: 130 for SIGINT, 143 for SIGTERM.
  const Row rows[] = {
      {"Ctrl+C", ChildProcess::StopBy::kInterrupt, 128 + 2},
      {"stop signal", ChildProcess::StopBy::kTerminate, 128 + 15},
  };
  for (const Row& row : rows) {
    // The tool's stderr goes to a folder of its own, so that the listing of the game folder shows
    // nothing but downloads.
    TempDir game, streams;
    game.Write("big.bin", "earlier");
    ChildProcess::Options options;
    options.working_folder = game.str();
    options.stdin_path = testing::kNullDevice;
    options.stderr_path = (streams / "err").string();
    ChildProcess tool(
        {MIRVALD_TOOL_PATH, "download", server.Url("/big"), "big.bin"},
        options);
    ASSERT_TRUE(tool.started());
    // Wait for the partial file to hold the first half.
    bool partial = false;
    // At most 1000 pauses of 10 ms, about 10 seconds, which is well under the 20 seconds the
    // server stalls.
    for (int i = 0; i < 1000 && !partial; ++i) {
      for (const std::string& name : Listing(game.path())) {
        // The partial file's name is not assumed: another file than the target counts once it
        // holds the whole first half.
        if (name != "big.bin" && fs::file_size(game / name) >= (1u << 20)) {
          partial = true;
        }
      }
      if (!partial) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(partial) << row.name << ": no partial file seen";
    EXPECT_EQ(tool.Stop(row.how), std::optional<int>(row.exit_code))
        << row.name << ": " << testing::ReadBytes(streams / "err");
    EXPECT_EQ(Listing(game.path()), std::vector<std::string>{"big.bin"})
        << row.name;
    EXPECT_EQ(game.Read("big.bin"), "earlier") << row.name;
    EXPECT_EQ(testing::ReadBytes(streams / "err"),
              "mirvald-tool download: interrupted\n")
        << row.name;
  }
  // Releases provider calls that are still waiting, so they need not sit out their limit.
  done.Open();
}

}  // namespace
}  // namespace mirvald
