// The tool's command line: options before the command, the command, its
// options and operands; the help that the command table gives.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/tool.h"

namespace mirvald {

// The options that come before the command.
std::span<const ToolOption> GlobalToolOptions();

// Every command, in the order of the help.
std::vector<const ToolCommand*> AllToolCommands();
const ToolCommand* FindToolCommand(std::string_view name);
// The command that a mistyped name most likely meant; nullptr when none is
// near enough to be a likely slip.
const ToolCommand* NearestToolCommand(std::string_view name);

struct ExitCodeInfo {
  int code;
  std::string_view meaning;
};
// The exit codes of every command, for the help and the manual page.
std::span<const ExitCodeInfo> ToolExitCodes();

// The names of an option as written on the command line ("-q", "--quiet").
std::vector<std::string> OptionNames(const ToolOption& option);
// "-q, --quiet" or "--port N", as the help lists an option.
std::string OptionForm(const ToolOption& option);
// "mirvald-tool serve [--port N] DIR", without a blank at the end for a
// command that takes nothing.
std::string UsageLine(const ToolCommand& command);

// What "mirvald-tool --help" prints.
std::string ToolHelpText();
// What "mirvald-tool COMMAND --help" prints.
std::string CommandHelpText(const ToolCommand& command);

// Runs the tool on its arguments (those after the program's name) and
// returns the exit code. The game folder is -C DIR, else the current folder.
// err_is_terminal: progress may be shown on err.
int ToolMain(const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, bool err_is_terminal = false);

}  // namespace mirvald
