/*
 * Starts real scripts through StartDetached and judges it by what they report, since the call does
 * not wait for the program. A script writes its report into a temporary folder, and the test picks
 * it up with AwaitFile and compares the lines. PATH is process-wide, so tests that change it do so
 * through a guard that puts it back.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::AwaitFile;
using testing::TempDir;

void WriteScript(const fs::path& path, const std::string& body) {
  // The stream is a temporary, closed at the end of this statement: Linux refuses to execute a
  // file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::others_read);
}

// A script body that reports its working folder, arguments and parent.
std::string Reporter(const fs::path& out) {
  // Written under another name and then renamed, so a reader never finds half a report.
  std::string tmp = out.string() + ".tmp";
  return "{ pwd; echo \"$*\"; echo \"$PPID\"; } > '" + tmp + "' && mv '" + tmp +
         "' '" + out.string() + "'\n";
}

// Empty lines count, but a final newline adds none: "a\n\nb\n" gives three.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// No child of ours is left, running or as a zombie.
void ExpectNoChildren() {
  errno = 0;
  // With no child, waitpid fails with ECHILD; a running child would give 0 and a zombie its
  // process number.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

class PathGuard {
 public:
  explicit PathGuard(const std::string& value) {
    const char* old = std::getenv("PATH");
    // Tells an unset PATH from an empty one, which the destructor must restore differently.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathGuard() {
    if (had_) {
      setenv("PATH", old_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(StartDetachedTest, NativeProgramRunsInItsWorkingFolder) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  fs::path out = dir / "report.txt";
  // Despite its name the file begins with "#!", not "MZ", so it is started directly.
  WriteScript(dir / "bin" / "XR_3DA.exe", Reporter(out));
  ASSERT_TRUE(StartDetached((dir / "bin" / "XR_3DA.exe").string(),
                            (dir / "bin").string()));
  ExpectNoChildren();
  std::vector<std::string> lines = Lines(AwaitFile(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(dir / "bin"));
  EXPECT_EQ(lines[1], "");
  // The script's parent is the short-lived middle process or whichever process adopted it, never
  // this one.
  EXPECT_NE(lines[2], std::to_string(getpid()));
}

TEST(StartDetachedTest, WindowsProgramGoesThroughWine) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "tools");
  fs::path out = dir / "report.txt";
  WriteScript(dir / "tools" / "wine", Reporter(out));
  std::ofstream(dir / "bin" / "XR_3DA.exe") << "MZ\x90";
  // The missing first folder makes the search go on; tools comes before the system folders, so
  // this wine wins over an installed one, while the script still finds mv.
  PathGuard path("/nonexistent:" + (dir / "tools").string() + ":/usr/bin:/bin");
  ASSERT_TRUE(StartDetached((dir / "bin" / "XR_3DA.exe").string(),
                            (dir / "bin").string()));
  ExpectNoChildren();
  std::vector<std::string> lines = Lines(AwaitFile(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(dir / "bin"));
  EXPECT_EQ(lines[1], (dir / "bin" / "XR_3DA.exe").string());
}

TEST(StartDetachedTest, FailuresToStartReturnFalse) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  std::ofstream(dir / "bin" / "windows.exe") << "MZ";
  std::ofstream(dir / "bin" / "plain.exe") << "#!/bin/sh\nexit 0\n";
  // Can be started, so only the missing working folder makes its case fail.
  WriteScript(dir / "bin" / "ok.exe", "exit 0\n");
  struct Case {
    const char* name;
    std::string executable;
    std::string folder;
  };
  const Case cases[] = {
      {"missing file", (dir / "bin" / "none.exe").string(),
       (dir / "bin").string()},
      {"not executable", (dir / "bin" / "plain.exe").string(),
       (dir / "bin").string()},
      {"no wine on the path", (dir / "bin" / "windows.exe").string(),
       (dir / "bin").string()},
      {"missing working folder", (dir / "bin" / "ok.exe").string(),
       (dir / "gone").string()},
      {"a folder", (dir / "bin").string(), (dir / "bin").string()},
  };
  // This folder holds no wine, so windows.exe fails before any fork; the other cases fail in the
  // grandchild, whose errno comes back through the pipe.
  PathGuard path((dir / "bin").string());
  for (const Case& c : cases) {
    EXPECT_FALSE(StartDetached(c.executable, c.folder)) << c.name;
    ExpectNoChildren();
  }
}

// The limit of open files, raised for this process, is the one the process
// started with for the game. Run in a process of its own, which starts
// with a low soft limit.
TEST(StartDetachedTest, TheGameGetsTheLimitOfOpenFilesTheProcessStartedWith) {
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1024) {
    GTEST_SKIP() << "the hard limit of open files is too low to raise";
  }
  TempDir dir;
  fs::path out = dir / "limit.txt";
  WriteScript(dir / "game", "ulimit -Sn > '" + out.string() + ".tmp' && mv '" +
                                out.string() + ".tmp' '" + out.string() +
                                "'\n");
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The threadsafe style runs the test binary afresh, so OpenFilesAllowed, which computes its
  // result once per process, first runs after the limit is lowered to 256. Each exit code from 2
  // to 6 names the step that failed.
  EXPECT_EXIT(
      {
        struct rlimit low = limit;
        low.rlim_cur = 256;
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) std::_Exit(2);
        if (OpenFilesAllowed() <= 256) std::_Exit(3);
        struct rlimit now;
        if (getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur <= 256) {
          // The limit in force must have risen too, or the script's 256 would not show that it was
          // put back.
          std::_Exit(4);
        }
        if (!StartDetached((dir / "game").string(), dir.str())) std::_Exit(5);
        std::_Exit(
            Lines(AwaitFile(out)) == std::vector<std::string>{"256"} ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mirvald
