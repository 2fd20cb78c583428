// Three places where the platform layer once parted from Windows: a target
// that ends in '\', a value that begins with blanks, and files that are no
// regular files.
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
#include <vector>

#include "patch/engine_test_support.h"
#include "platform/ini_file.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(EngineTest, ATargetEndingInASeparatorIsAFolder) {
  struct Row {
    std::string line;
    std::string made;  // the file the line makes, below the game folder
    std::string not_made;
  };
  const Row rows[] = {
      {"CopyFile@.\\temp\\a.txt@.\\D\\@0@", "D/a.txt", "D=a"},
      {"CopyFile@.\\temp\\a.txt@.\\gamedata\\config\\mymod\\@0@",
       "gamedata/config/mymod/a.txt", ""},
      {"CopyFile@.\\temp\\a.txt@.\\Slash/@0@", "Slash/a.txt", ""},
      {"MoveFile@.\\temp\\b.txt@.\\E\\@", "E/b.txt", "temp/b.txt=b"},
      {"CopyDir@.\\temp\\new.ltx@.\\gamedata\\config\\mymod2\\@",
       "gamedata/config/mymod2/new.ltx", ""},
      {"MoveDir@.\\temp\\m.ltx@.\\M\\@", "M/m.ltx", "temp/m.ltx=m"},
      {"CopyDir@.\\temp\\sub@.\\N\\@", "N/sub/s.txt", ""},
      // Without the separator the target is the new name, as before.
      {"CopyFile@.\\temp\\a.txt@.\\F@0@", "F", ""},
  };
  tmp_.Write("temp/a.txt", "a");
  tmp_.Write("temp/new.ltx", "[n]");
  tmp_.Write("temp/sub/s.txt", "s");
  for (const Row& row : rows) {
    tmp_.Write("temp/b.txt", "b");
    tmp_.Write("temp/m.ltx", "m");
    EXPECT_EQ(Run(row.line), "") << row.line;
    EXPECT_TRUE(fs::is_regular_file(tmp_ / row.made)) << row.line;
    const auto tree = Tree(tmp_.path());
    if (!row.not_made.empty()) {
      EXPECT_EQ(std::count(tree.begin(), tree.end(), row.not_made), 0)
          << row.line;
    }
  }
  // A file where the folder should be: nothing is copied over it.
  tmp_.Write("G", "file");
  EXPECT_EQ(Run("CopyFile@.\\temp\\a.txt@.\\G\\@0@"), "");
  EXPECT_EQ(tmp_.Read("G"), "file");
}

TEST(PlatformFaultsTest, AValueBeginningWithBlanksReachesAFixedPoint) {
  for (const char* start : {"[s]\r\nk = old\r\n", "[s]\r\nk=old\r\n",
                            "[s]\r\nk =\t\told ; c\r\n"}) {
    TempDir game;
    game.Write("a.ltx", start);
    GameFolder dir(game.str());
    TIniFile(dir, "a.ltx").WriteString("s", "k", "  v");
    const std::string once = game.Read("a.ltx");
    TIniFile(dir, "a.ltx").WriteString("s", "k", "  v");
    EXPECT_EQ(game.Read("a.ltx"), once) << start;
    EXPECT_EQ(TIniFile(dir, "a.ltx").ReadString("s", "k", ""), "v") << start;
    // The blanks of the value are its own: those after '=' are not added.
    EXPECT_NE(once.find("=  v\r\n"), std::string::npos) << once;
  }
}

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

TEST(PlatformFaultsTest, PipesAreMissingFilesAndNothingBlocksOnThem) {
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
