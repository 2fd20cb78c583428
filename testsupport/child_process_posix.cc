// Child processes through fork and exec.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "testsupport/child_process.h"

namespace mirvald::testing {

const char* const kNullDevice = "/dev/null";

// pid is above 0 only from a successful fork until Wait() has reaped the child. out_fd is the read
// end of the output pipe, or -1 without one.
struct ChildProcess::System {
  pid_t pid = -1;
  int out_fd = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const Options& options)
    : system_(std::make_unique<System>()) {
  int out[2] = {-1, -1};
  // Descriptors are opened close-on-exec here, so that another child started meanwhile does not
  // keep them. The copies made by dup2 below do not carry the flag and survive execve.
  if (options.capture_stdout && pipe2(out, O_CLOEXEC) != 0) return;
  int in = -1;
  if (!options.stdin_path.empty()) {
    in = open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  int out_file = -1;
  if (!options.capture_stdout && !options.stdout_path.empty()) {
    out_file = open(options.stdout_path.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  int err = -1;
  if (!options.stderr_path.empty()) {
    err = open(options.stderr_path.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  // Everything the child needs is prepared before fork.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : options.environment) {
    env_text.push_back(name + "=" + value);
  }
  std::vector<char*> env;
  // Pointers are taken only once env_text is complete, since its growth could move the strings.
  for (std::string& e : env_text) env.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    // The '=' must follow the name directly: for PATH, "PATH=/bin" is dropped, while "PATHEXT=x"
    // has 'E' at index 4 and is kept.
    for (const auto& [name, value] : options.environment) {
      std::string_view entry(*e);
      replaced =
          replaced || (entry.starts_with(name) && entry.size() > name.size() &&
                       entry[name.size()] == '=');
    }
    if (!replaced) env.push_back(*e);
  }
  env.push_back(nullptr);
  // Only async-signal-safe calls between fork and exec: the test process
  // has other threads.
  pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (options.capture_stdout) dup2(out[1], STDOUT_FILENO);
    if (out_file >= 0) dup2(out_file, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    for (int fd : options.inherited_fds) {
      int flags = fcntl(fd, F_GETFD);
      if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    if (!options.working_folder.empty() &&
        chdir(options.working_folder.c_str()) != 0) {
      _exit(127);
    }
    execve(args[0], args.data(), env.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which sees 127 from Wait().
    _exit(127);
  }
  system_->pid = pid;
  if (in >= 0) close(in);
  if (out_file >= 0) close(out_file);
  if (err >= 0) close(err);
  if (options.capture_stdout) {
    // The parent must drop its own write end, or read would not report the end of output after the
    // child exits.
    close(out[1]);
    if (pid > 0) {
      system_->out_fd = out[0];
    } else {
      close(out[0]);
    }
  }
}

ChildProcess::~ChildProcess() {
  Stop(StopBy::kKill);
  if (system_->out_fd >= 0) close(system_->out_fd);
}

bool ChildProcess::started() const { return system_->pid > 0; }

// ReadLine() takes an empty result as the end of output, so end of file, a read error and a
// missing pipe all give one; an interrupted read is retried.
std::string ChildProcess::ReadOutput() {
  char buffer[4096];
  for (;;) {
    ssize_t n =
        system_->out_fd < 0 ? 0 : read(system_->out_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    return std::string(buffer, static_cast<size_t>(n));
  }
}

std::optional<int> ChildProcess::Stop(StopBy how) {
  // Once reaped, the pid may belong to another process, so no signal is sent and the stored exit
  // code is returned.
  if (system_->pid <= 0) return exit_code_;
  const int signal_number = how == StopBy::kInterrupt   ? SIGINT
                            : how == StopBy::kTerminate ? SIGTERM
                                                        : SIGKILL;
  kill(system_->pid, signal_number);
  return Wait();
}

std::optional<int> ChildProcess::Wait() {
  if (system_->pid <= 0) return exit_code_;
  int status = 0;
  while (waitpid(system_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  system_->pid = -1;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  exit_code_ = WIFEXITED(status)     ? WEXITSTATUS(status)
               : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                     : -1;
  return exit_code_;
}

}  // namespace mirvald::testing
