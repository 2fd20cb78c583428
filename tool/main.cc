// mirvald-tool: the core's operations from the command line, on the current
// folder (or -C DIR) as the game folder.
#include <iostream>
#include <string>
#include <vector>

#include "tool/command_line.h"
#include "tool/terminal.h"

int main(int argc, char** argv) {
  mirvald::PrepareStandardStreams();
  return mirvald::ToolMain(std::vector<std::string>(argv + 1, argv + argc),
                           std::cout, std::cerr, mirvald::StderrIsTerminal());
}
