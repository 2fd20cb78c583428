// A child process for tests and benchmarks: started with its arguments, its
// standard output readable line by line, stopped and waited for. Needs no
// test framework.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvald::testing {

// The null device, for Options::stdin_path.
extern const char* const kNullDevice;

class ChildProcess {
 public:
  struct Options {
    std::string working_folder;      // empty: the current one
    std::string stdin_path;          // empty: the caller's standard input
    bool capture_stdout = false;     // read with ReadLine()
    std::string stdout_path;         // without capture; empty: the caller's
    std::string stderr_path;         // empty: the caller's standard error
    std::vector<int> inherited_fds;  // POSIX: descriptors kept open
    std::vector<std::pair<std::string, std::string>> environment;  // added
  };

  // How Stop() asks the child to end: as Ctrl+C does, as a service manager
  // does (SIGTERM; on Windows Ctrl+Break), or at once.
  enum class StopBy { kInterrupt, kTerminate, kKill };

  // Starts argv[0] (a path) with argv. started() tells whether it ran.
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const;

  // The next line of the child's standard output (without the line break);
  // nullopt at its end.
  std::optional<std::string> ReadLine();

  // Asks the child to end (when it still runs) and waits for it. The exit
  // code as Wait() gives it; nullopt when there was no child.
  std::optional<int> Stop(StopBy how);

  // Waits for the child's end. Its exit code; a child ended by a POSIX
  // signal gives 128 + the signal number, as a shell reports it. nullopt
  // when there was no child.
  std::optional<int> Wait();

 private:
  // The next bytes of the captured output; empty at its end.
  std::string ReadOutput();

  struct System;
  std::unique_ptr<System> system_;
  std::string pending_;
  std::optional<int> exit_code_;
};

}  // namespace mirvald::testing
