// mirvald-tool: the core's operations from the command line, on the current
// folder as the game folder.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

std::vector<const ToolCommand*> AllCommands() {
  std::vector<const ToolCommand*> all;
  for (auto table :
       {PatchToolCommands(), CatalogueToolCommands(), OnlineToolCommands()}) {
    for (const ToolCommand& c : table) all.push_back(&c);
  }
  return all;
}

const ToolCommand* FindCommand(std::string_view name) {
  for (const ToolCommand* c : AllCommands()) {
    if (c->name == name) return c;
  }
  return nullptr;
}

// "mirvald-tool NAME ARGS", without a blank at the end for a command that
// takes no arguments.
std::string UsageLine(const ToolCommand& c) {
  std::string line = "mirvald-tool " + std::string(c.name);
  if (!c.usage.empty()) line += " " + std::string(c.usage);
  return line;
}

void PrintHelp(std::ostream& out) {
  out << "usage: mirvald-tool COMMAND [ARGS...]\n"
         "Works in the current folder as the game folder.\n\ncommands:\n";
  for (const ToolCommand* c : AllCommands()) {
    std::string head = std::string(c->name) + " " + std::string(c->usage);
    out << "  " << head;
    for (size_t i = head.size(); i < 34; ++i) out << ' ';
    out << ' ' << c->summary << '\n';
  }
  out << "\n'mirvald-tool COMMAND --help' describes one command.\n";
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "mirvald-tool: no command given\n";
    PrintHelp(std::cerr);
    return kExitRefused;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(std::cout);
    return kExitDone;
  }
  const ToolCommand* command = FindCommand(args[0]);
  if (command == nullptr) {
    std::cerr << "mirvald-tool: unknown command '" << args[0] << "'\n";
    return kExitRefused;
  }
  args.erase(args.begin());
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << "usage: " << UsageLine(*command) << '\n'
                << command->summary << '\n';
      return kExitDone;
    }
  }
  int error_number = 0;
  std::optional<std::string> cwd = CurrentFolder(&error_number);
  if (!cwd) {
    std::cerr << "mirvald-tool: cannot read the current folder: "
              << SystemReason(error_number) << '\n';
    return kExitFailure;
  }
  GameFolder dir(*cwd);
  ToolContext ctx{dir, std::cout, std::cerr};
  try {
    return command->run(ctx, args);
  } catch (const Error& e) {
    std::cerr << e.message() << '\n';
    return kExitFailure;
  }
}

}  // namespace

ReplaceAnswer ReplacingPrompt::AskReplace(const std::string& target_native) {
  std::string shown = target_native;
  const std::string prefix = JoinNative(dir_.root(), "");
  if (shown.starts_with(prefix)) shown.erase(0, prefix.size());
  err_ << "replacing " << shown << '\n';
  return ReplaceAnswer::kReplace;
}

int UsageError(ToolContext& ctx, std::string_view command,
               std::string_view reason) {
  const ToolCommand* c = FindCommand(command);
  ctx.err << "mirvald-tool " << command << ": " << reason << '\n';
  if (c != nullptr) {
    ctx.err << "usage: " << UsageLine(*c) << '\n';
  }
  return kExitRefused;
}

}  // namespace mirvald

int main(int argc, char** argv) { return mirvald::Main(argc, argv); }
