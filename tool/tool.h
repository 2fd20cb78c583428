// The command-line front end: one table of commands, read from three files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_ops.h"

namespace mirvald {

class GameFolder;

// Exit codes of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;  // an error, its message on stderr
inline constexpr int kExitRefused = 2;  // usage error or refusal/report

struct ToolContext {
  const GameFolder& dir;  // the current folder, as the game folder
  std::ostream& out;
  std::ostream& err;
};

struct ToolCommand {
  std::string_view name;
  std::string_view usage;    // arguments, e.g. "SCRIPT..."
  std::string_view summary;  // one line
  // args: the arguments after the command name. Returns the exit code.
  int (*run)(ToolContext& ctx, const std::vector<std::string>& args);
};

// run, commands (tool/patch_commands.cc)
std::span<const ToolCommand> PatchToolCommands();
// install, list, mark, mark-all, unmark-all, invert, remove, apply, launch
// (tool/catalogue_commands.cc)
std::span<const ToolCommand> CatalogueToolCommands();
// download, serve, make-catalogue (tool/online_commands.cc)
std::span<const ToolCommand> OnlineToolCommands();

// The tool's answer to the shell's questions: every existing file is
// replaced, with one line "replacing PATH" on err (PATH relative to the game
// folder where it lies in it).
class ReplacingPrompt : public ShellPrompt {
 public:
  ReplacingPrompt(const GameFolder& dir, std::ostream& err)
      : dir_(dir), err_(err) {}
  ReplaceAnswer AskReplace(const std::string& target_native) override;
  bool Progress(uint64_t, uint64_t) override { return true; }

 private:
  const GameFolder& dir_;
  std::ostream& err_;
};

// Prints "mirvald-tool: NAME: REASON" and the usage line on ctx.err and
// returns kExitRefused.
int UsageError(ToolContext& ctx, std::string_view command,
               std::string_view reason);

}  // namespace mirvald
