// The manual pages of both programs and the tool's bash completion, made
// from the tool's command table at build time.
#pragma once

#include <string>

namespace mirvald {

// mirvald-tool(1) and mirvald(1), in the man macros of roff.
std::string ToolManPage();
std::string WindowManPage();

// A bash script that completes mirvald-tool's options, commands and the
// operands whose kind the usage line names (folders, files, commands).
std::string BashCompletion();

}  // namespace mirvald
