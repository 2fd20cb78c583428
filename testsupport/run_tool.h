// Running the real mirvald-tool in a folder of a test, its output
// captured. Needs MIRVALD_TOOL_PATH, the path of the built tool.
#pragma once

#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace mirvald::testing {

struct ToolRun {
  int exit_code = -1;  // -1: it did not start, or ended by a signal
  std::string out;
  std::string err;
};

// Runs the tool with args in the folder cwd, standard input empty, and
// waits for its end; both output streams are captured byte for byte.
inline ToolRun RunTool(const std::filesystem::path& cwd,
                       const std::vector<std::string>& args) {
  TempDir streams;
  std::vector<std::string> argv = {MIRVALD_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.working_folder = cwd.string();
  options.stdin_path = "/dev/null";
  options.stdout_path = (streams / "out").string();
  options.stderr_path = (streams / "err").string();
  ChildProcess tool(argv, options);
  ToolRun run;
  if (!tool.started()) {
    ADD_FAILURE() << "cannot start " << MIRVALD_TOOL_PATH;
    return run;
  }
  std::optional<int> status = tool.Wait();
  if (status && WIFEXITED(*status)) run.exit_code = WEXITSTATUS(*status);
  run.out = ReadBytes(streams / "out");
  run.err = ReadBytes(streams / "err");
  return run;
}

}  // namespace mirvald::testing
