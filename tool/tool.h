// The command-line front end: one table of commands, read from three files.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"

namespace mirvald {

class GameFolder;
class StatusLine;

// Exit codes of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;  // an error, its message on stderr
inline constexpr int kExitRefused = 2;  // usage error or refusal/report

// One option of a command, or of the tool before the command.
struct ToolOption {
  std::string_view names;       // "-q,--quiet" or "--port": short, long
  std::string_view value_name;  // "N" for "--port N"; empty for a flag
  std::string_view summary;     // one line
  bool repeatable = false;      // may be given several times
};

// The options given to a command, by long name without the dashes
// ("port"): a flag maps to "", an option to its value.
using ToolOptionValues = std::map<std::string, std::string, std::less<>>;

struct ToolContext {
  const GameFolder& dir;  // -C DIR, else the current folder
  std::ostream& out;      // only what the command produces
  std::ostream& err;      // refusals, errors, warnings
  ToolOptionValues options = {};
  // Progress on a terminal's stderr (tool/status_line.h); it shows nothing
  // when stderr is no terminal or the command was given --quiet.
  StatusLine* status = nullptr;

  bool Flag(std::string_view long_name) const {
    return options.find(long_name) != options.end();
  }
  // The value of an option that was given, else nullptr.
  const std::string* Value(std::string_view long_name) const {
    auto it = options.find(long_name);
    return it == options.end() ? nullptr : &it->second;
  }
  // Every value of a repeatable option, in command-line order.
  std::vector<std::string> Values(std::string_view long_name) const;
};

struct ToolCommand {
  std::string_view name;
  std::string_view usage;    // operands, e.g. "SCRIPT..."
  std::string_view summary;  // one line
  // args: the operands after the command name, options taken out (all
  // that follows "--" is an operand). Returns the exit code.
  int (*run)(ToolContext& ctx, const std::vector<std::string>& args);
  std::span<const ToolOption> options = {};
};

// The option that turns progress off, for the commands that show it.
inline constexpr ToolOption kQuietOption = {"-q,--quiet", "",
                                            "show no progress"};

// run, commands (tool/patch_commands.cc)
std::span<const ToolCommand> PatchToolCommands();
// install, list, mark, mark-all, unmark-all, invert, remove, apply, launch
// (tool/catalogue_commands.cc)
std::span<const ToolCommand> CatalogueToolCommands();
// download, serve, make-catalogue (tool/online_commands.cc)
std::span<const ToolCommand> OnlineToolCommands();
// outdated, update (tool/update_commands.cc)
std::span<const ToolCommand> UpdateToolCommands();

// The list entry a name given on the command line means: the first whose
// mod name has exactly these bytes, else the first whose mod name matches
// without regard to letter case in either encoding (a Windows-1251 name
// typed in UTF-8 on a terminal, or the other way round), else the same two
// tests on the file name (ModFName). nullopt when none does
// (tool/catalogue_commands.cc).
std::optional<size_t> FindEntryIndex(const GameFolder& dir,
                                     const std::vector<ModEntry>& entries,
                                     std::string_view name);
// Prints "mirvald-tool: no installed mod named 'NAME'" and returns
// kExitRefused.
int NoSuchMod(ToolContext& ctx, std::string_view name);

// changes, conflicts, why (tool/change_commands.cc)
std::span<const ToolCommand> ChangeToolCommands();

// apply: rebuilds gamedata as the command of that name does, with its
// messages; need_changes: also when it is up to date but there is no whole
// record of changes. Returns its exit code (tool/catalogue_commands.cc).
int ApplyGamedata(ToolContext& ctx, bool need_changes = false);

// Runs body as one session of the window would (the three folders created
// first, the work folder removed at the end); an Error becomes the error
// box's text on err and kExitFailure (tool/catalogue_commands.cc). Refused
// first (RefuseOutsideGameFolder) outside a game folder.
int RunInSession(ToolContext& ctx, const std::function<int()>& body);
// For a command that changes the game folder: kExitRefused, with a line on
// err that says how to name the game folder, when the folder does not look
// like one (LooksLikeGameFolder); else kExitDone.
int RefuseOutsideGameFolder(ToolContext& ctx);
// pack, check (tool/author_commands.cc)
std::span<const ToolCommand> AuthorToolCommands();
// move (tool/order_commands.cc)
std::span<const ToolCommand> OrderToolCommands();
// config (tool/config_commands.cc)
std::span<const ToolCommand> ConfigToolCommands();
// saved (tool/saved_commands.cc)
std::span<const ToolCommand> SavedToolCommands();

// profile (tool/profile_commands.cc)
std::span<const ToolCommand> ProfileToolCommands();
// modpack (tool/modpack_commands.cc)
std::span<const ToolCommand> ModpackToolCommands();
// catalogue (tool/catalogue_list_commands.cc)
std::span<const ToolCommand> CatalogueListToolCommands();
// import (tool/import_commands.cc)
std::span<const ToolCommand> ImportToolCommands();

// sort (tool/relation_commands.cc)
std::span<const ToolCommand> RelationToolCommands();

struct ModEntry;
// What the mods that install added (those not among before) lack and
// clash with, as warnings on err (tool/relation_commands.cc).
void WarnInstallProblems(ToolContext& ctx, std::string_view command,
                         const std::vector<ModEntry>& before);
// What a launch of the list would get wrong (LaunchProblems), as warnings
// on err; under --strict as errors, and kExitFailure. Else kExitDone.
int CheckLaunchProblems(ToolContext& ctx, std::string_view command,
                        bool marked_only);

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

// The engine's warnings as lines "WHERE: warning: MESSAGE" on err, WHERE
// being what where() says when the warning comes ("SCRIPT:LINE").
class ScriptWarnings : public PatchWarnings {
 public:
  ScriptWarnings(std::ostream& err, std::function<std::string()> where)
      : err_(err), where_(std::move(where)) {}
  void Warn(std::string_view message) override;
  int count() const { return count_; }

 private:
  std::ostream& err_;
  std::function<std::string()> where_;
  int count_ = 0;
};

inline constexpr ToolOption kStrictOption = {
    "--strict", "",
    "warnings fail the command (exit 1) once every script has run; launch "
    "then starts no game"};

// Under --strict, warnings end the command as a failure: prints the count
// and returns kExitFailure; otherwise returns kExitDone.
int StrictOutcome(ToolContext& ctx, const ScriptWarnings& warnings);

// A file path typed on the command line, as the core takes package and
// target paths: a name of the game folder stays as typed (the core finds
// it there, letter case aside); one that the game folder cannot name (its
// '..' climbs out, it has a root or drive of its own) becomes the system's
// absolute path, taken from the game folder.
std::string ToolPath(const ToolContext& ctx, const std::string& arg);

// A number typed as decimal digits only (at most nine: no sign, no blanks);
// nullopt for anything else.
std::optional<size_t> DecimalNumber(std::string_view text);

// Prints "mirvald-tool NAME: REASON" and the usage line on ctx.err and
// returns kExitRefused.
int UsageError(ToolContext& ctx, std::string_view command,
               std::string_view reason);

}  // namespace mirvald
