// Running a program under strace, for tests that kill it at the Nth call of
// a system call (strace's fault injection).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace mirvald::testing {

inline constexpr char kStrace[] = "/usr/bin/strace";

// Runs argv under strace in cwd; the exit code (128 + signal when killed).
inline int Traced(const std::filesystem::path& cwd,
                  const std::vector<std::string>& args) {
  TempDir streams;
  std::vector<std::string> argv = {kStrace, "-f", "-qq", "-o", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.working_folder = cwd.string();
  options.stdin_path = kNullDevice;
  options.stdout_path = (streams / "out").string();
  options.stderr_path = (streams / "err").string();
  ChildProcess child(argv, options);
  if (!child.started()) return -1;
  return child.Wait().value_or(-1);
}

inline bool StraceWorks() {
  if (!std::filesystem::exists(kStrace)) return false;
  TempDir cwd;
  return Traced(cwd.path(), {"/bin/true"}) == 0;
}

// The strace arguments that kill the traced program with SIGKILL at the nth
// call of `call`.
inline std::vector<std::string> KillAt(const std::string& call, int n) {
  return {"-e", "trace=" + call, "-e",
          "inject=" + call + ":signal=KILL:when=" + std::to_string(n)};
}

// The system calls that put a replaced file in place or flush it.
inline const std::vector<std::string>& RenameAndFlushCalls() {
  static const std::vector<std::string> calls = {
      "rename", "renameat", "renameat2", "fsync", "fdatasync"};
  return calls;
}

}  // namespace mirvald::testing
