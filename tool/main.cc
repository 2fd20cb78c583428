// mirvald-tool: the core's operations from the command line, on the current
// folder (or -C DIR) as the game folder.
#include <iostream>
#include <string>
#include <vector>

#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "tool/command_line.h"
#include "tool/terminal.h"

int main(int argc, char** argv) {
  mirvald::PrepareStandardStreams();
  return mirvald::ToolMain(mirvald::ProgramArguments(argc, argv), std::cout,
                           std::cerr, mirvald::StderrIsTerminal());
}
