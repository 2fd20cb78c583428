// A child process for tests and benchmarks: started with fork and exec, its
// standard output readable line by line, stopped with a signal and waited
// for. Needs no test framework.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvald::testing {

class ChildProcess {
 public:
  struct Options {
    std::string working_folder;      // empty: the current one
    std::string stdin_path;          // empty: the caller's standard input
    bool capture_stdout = false;     // read with ReadLine()
    std::string stdout_path;         // without capture; empty: the caller's
    std::string stderr_path;         // empty: the caller's standard error
    std::vector<int> inherited_fds;  // kept open in the child
    std::vector<std::pair<std::string, std::string>> environment;  // added
  };

  // Starts argv[0] (a path) with argv. started() tells whether it ran.
  ChildProcess(const std::vector<std::string>& argv, const Options& options) {
    int out[2] = {-1, -1};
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
    for (std::string& e : env_text) env.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) {
      bool replaced = false;
      for (const auto& [name, value] : options.environment) {
        std::string_view entry(*e);
        replaced = replaced ||
                   (entry.starts_with(name) && entry.size() > name.size() &&
                    entry[name.size()] == '=');
      }
      if (!replaced) env.push_back(*e);
    }
    env.push_back(nullptr);
    // Only async-signal-safe calls between fork and exec: the test process
    // has other threads.
    pid_ = fork();
    if (pid_ == 0) {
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
      _exit(127);
    }
    if (in >= 0) close(in);
    if (out_file >= 0) close(out_file);
    if (err >= 0) close(err);
    if (options.capture_stdout) {
      close(out[1]);
      if (pid_ > 0) {
        out_fd_ = out[0];
      } else {
        close(out[0]);
      }
    }
  }
  ~ChildProcess() {
    Stop(SIGKILL);
    if (out_fd_ >= 0) close(out_fd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of the child's standard output (without the line break);
  // nullopt at its end.
  std::optional<std::string> ReadLine() {
    for (;;) {
      size_t eol = pending_.find('\n');
      if (eol != std::string::npos) {
        std::string line = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        return line;
      }
      char buffer[4096];
      ssize_t n = out_fd_ < 0 ? 0 : read(out_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (pending_.empty()) return std::nullopt;
        std::string line = std::move(pending_);
        pending_.clear();
        return line;
      }
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

  // Sends the signal (when the child still runs) and waits for its end.
  // Returns the wait status, or nullopt when there was no child.
  std::optional<int> Stop(int signal_number) {
    if (pid_ <= 0) return exit_status_;
    kill(pid_, signal_number);
    return Wait();
  }

  // Waits for the child's end; the wait status.
  std::optional<int> Wait() {
    if (pid_ <= 0) return exit_status_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exit_status_ = status;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;
  std::optional<int> exit_status_;
};

}  // namespace mirvald::testing
