#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"
#include "platform/posix_fd.h"
#include "platform/process.h"

namespace mirvald {
namespace {

// The limit of open files that the process started with, once
// OpenFilesAllowed has raised it (rlim_max 0 until then).
struct rlimit& OriginalOpenFiles() {
  static struct rlimit limit = {0, 0};
  return limit;
}

// True when the file begins with "MZ", the mark of a Windows program.
bool IsWindowsProgram(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  char head[2] = {0, 0};
  ssize_t n;
  do {
    n = read(fd.get(), head, sizeof head);
  } while (n < 0 && errno == EINTR);
  return n == 2 && head[0] == 'M' && head[1] == 'Z';
}

// The first executable file of that name in the folders of PATH.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty element stands for the current folder.
    std::string folder =
        end > start ? folders.substr(start, end - start) : std::string(".");
    std::string candidate = JoinNative(folder, name);
    if (access(candidate.c_str(), X_OK) == 0) return AbsoluteNative(candidate);
    start = end + 1;
  }
  return "";
}

// Sends an errno value through the report pipe (async-signal-safe).
void ReportError(int report_fd, int error) {
  WriteAll(report_fd, std::string_view(reinterpret_cast<const char*>(&error),
                                       sizeof error));
}

// In the grandchild: only async-signal-safe calls until exec. A failure
// sends errno through the pipe.
[[noreturn]] void ExecGrandchild(const char* folder, const char* program,
                                 char* const* argv, int report_fd,
                                 const struct rlimit& original_files) {
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) close(null_fd);
  }
  // Nothing of ours stays open in the game (the report pipe closes at exec
  // already).
  close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  if (original_files.rlim_max != 0) setrlimit(RLIMIT_NOFILE, &original_files);
  int error = 0;
  if (chdir(folder) != 0) {
    error = errno;
  } else {
    execv(program, argv);
    error = errno;
  }
  ReportError(report_fd, error);
  _exit(127);
}

}  // namespace

std::string ProgramFileName() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      return NativeBaseName(
          std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool StartDetached(const std::string& executable_native,
                   const std::string& working_folder_native) {
  std::string executable = AbsoluteNative(executable_native);
  std::vector<std::string> args;
  std::string program;
  if (IsWindowsProgram(executable)) {
    program = FindOnPath("wine");
    if (program.empty()) return false;
    args = {"wine", executable};
  } else {
    program = executable;
    args = {executable};
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const struct rlimit original_files = OriginalOpenFiles();

  // Double fork: the game is the child of a process that ends at once, so
  // it never becomes our zombie and we never wait for it.
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    pid_t grandchild = fork();
    if (grandchild < 0) {
      int error = errno;
      ReportError(report[1], error);
      _exit(127);
    }
    if (grandchild == 0) {
      ExecGrandchild(working_folder_native.c_str(), program.c_str(),
                     argv.data(), report[1], original_files);
    }
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without data when exec succeeded.
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  return n == 0;
}

unsigned OpenFilesAllowed() {
  static const unsigned allowed = [] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY) {
      return 1024u;
    }
    // The soft limit is raised as far as the hard one allows (the system's
    // own default of 1024 is kept for programs that cannot take more; the
    // game started gets it back).
    OriginalOpenFiles() = limit;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 1u << 20);
    if (wanted > limit.rlim_cur) {
      struct rlimit raised = limit;
      raised.rlim_cur = wanted;
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 20));
  }();
  return allowed;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

// 30 to 45 measured on Linux.
unsigned ThreadStartMicros() { return 50; }

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace mirvald
