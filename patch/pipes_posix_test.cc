// Named pipes read as missing files: no command blocks on one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "patch/engine_test_support.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// Runs one line while a watchdog stands by: a line that blocks on the pipe
// is released after a few seconds (by opening the pipe's other end) and
// counts as a failure.
class PipeWatch {
 public:
  explicit PipeWatch(fs::path pipe) : pipe_(std::move(pipe)) {}

  std::string Run(PatchEngine& engine, const std::string& line) {
    std::atomic<bool> done{false};
    bool released = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return done.load(); })) {
        released = true;
        int fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      }
    });
    std::string message = RunLine(engine, line);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done = true;
    }
    changed_.notify_all();
    watchdog.join();
    EXPECT_FALSE(released) << line << " blocked on the pipe";
    return message;
  }

 private:
  fs::path pipe_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

TEST(PipesTest, PipesAreMissingFilesAndNothingBlocksOnThem) {
  struct Row {
    std::string line;
    bool pipe_stays;
    bool load_error = false;  // Load's error for a missing file
  };
  const Row rows[] = {
      {"Load@.\\gamedata\\pipe.txt@", true, true},
      {"CopyFile@.\\gamedata\\pipe.txt@.\\copy.txt@0@", true},
      {"CopyDir@.\\gamedata\\pipe.txt@.\\copy.txt@", true},
      {"MoveFile@.\\gamedata\\pipe.txt@.\\moved.txt@", true},
      {"DeleteFile@.\\gamedata\\pipe.txt@", true},
      {"LTXLoad@.\\gamedata\\pipe.txt@", true},
      // A profile file that is missing is made: the pipe is replaced.
      {"LTXSetValue@k@1@", false},
  };
  TempDir game;
  game.Write("gamedata/t.txt", "alpha\r\n");
  GameFolder dir(game.str());
  RecordingPrompt prompt;
  PatchEngine engine(dir, prompt);
  ASSERT_EQ(RunLine(engine, "Load@.\\gamedata\\t.txt@"), "");
  ASSERT_EQ(RunLine(engine, "LTXSelectSection@s@"), "");
  const fs::path pipe = game / "gamedata/pipe.txt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  PipeWatch watch(pipe);
  for (const Row& row : rows) {
    EXPECT_EQ(watch.Run(engine, row.line),
              row.load_error ? "Cannot open file \"" + pipe.string() +
                                   "\". No such file or directory"
                             : "")
        << row.line;
    EXPECT_EQ(fs::is_fifo(pipe), row.pipe_stays) << row.line;
    EXPECT_FALSE(game.Exists("copy.txt")) << row.line;
    EXPECT_FALSE(game.Exists("moved.txt")) << row.line;
  }
  // The text buffer kept its file; the profile file is a file now.
  EXPECT_EQ(engine.text_file(), ".\\gamedata\\t.txt");
  EXPECT_EQ(game.Read("gamedata/pipe.txt"), "[s]\r\nk=1\r\n");
}

}  // namespace
}  // namespace mirvald::testing
