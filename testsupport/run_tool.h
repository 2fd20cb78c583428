// Running the real mirvald-tool in a folder of a test, its output
// captured. Needs MIRVALD_TOOL_PATH, the path of the built tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/pseudo_terminal.h"
#include "testsupport/temp_dir.h"

namespace mirvald::testing {

// A temporary folder that looks like a game folder (it holds mods\), as
// the commands that change a game folder require.
class TempGameDir : public TempDir {
 public:
  TempGameDir() { std::filesystem::create_directory(path() / "mods"); }
};

struct ToolRun {
  int exit_code = -1;  // -1: it did not start; 128 + N: ended by signal N
  std::string out;
  std::string err;
};

// Runs the tool with args in the folder cwd, standard input empty, and
// waits for its end; both output streams are captured byte for byte. The
// tool is started by the program and words of launcher where it is given
// (such as a shell that sets a limit first).
inline ToolRun RunTool(const std::filesystem::path& cwd,
                       const std::vector<std::string>& args,
                       const std::vector<std::string>& launcher = {}) {
  TempDir streams;
  std::vector<std::string> argv = launcher;
  argv.push_back(MIRVALD_TOOL_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.working_folder = Utf8(cwd);
  options.stdin_path = kNullDevice;
  options.stdout_path = Utf8(streams / "out");
  options.stderr_path = Utf8(streams / "err");
  ChildProcess tool(argv, options);
  ToolRun run;
  if (!tool.started()) {
    ADD_FAILURE() << "cannot start " << argv.front();
    return run;
  }
  run.exit_code = tool.Wait().value_or(-1);
  run.out = ReadBytes(streams / "out");
  run.err = ReadBytes(streams / "err");
  return run;
}

// As RunTool, but standard error is a terminal (PseudoTerminal); err is all
// that reached it. Only where PseudoTerminal::Available().
inline ToolRun RunToolOnTerminal(const std::filesystem::path& cwd,
                                 const std::vector<std::string>& args) {
  ToolRun run;
  PseudoTerminal terminal;
  if (!terminal.ok()) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  TempDir streams;
  std::vector<std::string> argv = {MIRVALD_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.working_folder = Utf8(cwd);
  options.stdin_path = kNullDevice;
  options.stdout_path = Utf8(streams / "out");
  options.stderr_path = terminal.path();
  {
    ChildProcess tool(argv, options);
    terminal.CloseOwnEnd();
    if (!tool.started()) {
      ADD_FAILURE() << "cannot start " << MIRVALD_TOOL_PATH;
    } else {
      run.exit_code = tool.Wait().value_or(-1);
    }
  }
  run.err = terminal.Output();
  run.out = ReadBytes(streams / "out");
  return run;
}

}  // namespace mirvald::testing
