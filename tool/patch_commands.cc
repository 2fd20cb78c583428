// run and commands: patch scripts from the command line.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "formats/shell_ops.h"
#include "formats/string_list.h"
#include "patch/patch_engine.h"
#include "patch/script_limits.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Runs patch scripts line by line and lists the commands they can use. Run finds each script from
// the game folder's root, splits it into lines and feeds them to a single PatchEngine, while
// ScriptWarnings prefixes each warning with its place and counts it. An Error raised by a line
// ends the run at once; otherwise StrictOutcome turns the warning count into the exit code.
// Commands prints the command table in aligned columns.
std::string NativeScriptPath(const GameFolder& dir, const std::string& name) {
  return AbsoluteNativeFrom(dir.root(), name);
}

int Run(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return UsageError(ctx, "run", "no script given");
  // A nonzero result is itself the exit code, returned before any script is read.
  if (int refused = RefuseOutsideGameFolder(ctx)) return refused;
  ReplacingPrompt prompt(ctx.dir, ctx.err);
  // One engine for every script, so the LTX selection and the text buffer
  // carry from one script to the next.
  PatchEngine engine(ctx.dir, prompt);
  // The callback below reads these two by reference at the moment of a warning, so both must be
  // set before CMD is called.
  std::string_view running;
  size_t line_number = 0;
  ScriptWarnings warnings(ctx.err, [&] {
    return std::string(running) + ':' + std::to_string(line_number);
  });
  engine.set_warnings(&warnings);
  for (const std::string& script : args) {
    running = script;
    // Each script is read when its turn comes, so an earlier one may make
    // it.
    const std::string native = NativeScriptPath(ctx.dir, script);
    const std::vector<std::string> lines =
        SplitLines(ReadScript(native, script));
    for (size_t i = 0; i < lines.size(); ++i) {
      line_number = i + 1;
      // Only CMD is covered, so a script that cannot be read raises past this handler and gets no
      // SCRIPT:LINE prefix. What earlier lines changed stays changed.
      try {
        engine.CMD(lines[i]);
      } catch (const Error& e) {
        ctx.err << script << ':' << i + 1 << ": " << e.message() << '\n';
        if (!e.reason().empty()) ctx.err << e.reason() << '\n';
        return kExitFailure;
      }
    }
  }
  return StrictOutcome(ctx, warnings);
}

// Characters of UTF-8 text, for lining up columns.
size_t DisplayWidth(std::string_view s) {
  size_t n = 0;
  for (char c : s) {
    // UTF-8 continuation bytes look like 10xxxxxx. Skipping them counts the two bytes C3 A9 as one
    // character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

int Commands(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) {
    return UsageError(ctx, "commands", "takes no arguments");
  }
  // A first pass builds all the forms, because the column width must be known before the first row
  // is printed; forms[i] belongs to table[i].
  std::vector<std::string> forms;
  size_t width = 0;
  for (const CommandInfo& c : CommandTable()) {
    std::string form = std::string(c.name) + "@";
    for (std::string_view field : c.fields) {
      form.append(field);
      form.push_back('@');
    }
    width = std::max(width, DisplayWidth(form));
    forms.push_back(std::move(form));
  }
  std::span<const CommandInfo> table = CommandTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // A heading is printed where the family differs from the row before, so commands of one family
    // must be adjacent in the table or their heading repeats.
    if (i == 0 || table[i].family != table[i - 1].family) {
      if (i != 0) ctx.out << '\n';
      switch (table[i].family) {
        case CommandFamily::kFile:
          ctx.out << "Files and folders:\n";
          break;
        case CommandFamily::kLtx:
          ctx.out << "LTX files:\n";
          break;
        case CommandFamily::kText:
          ctx.out << "Text files:\n";
          break;
      }
    }
    // Pads to two spaces past the longest form: with a width of 20, a form of 12 gets 10 spaces.
    ctx.out << "  " << forms[i]
            << std::string(width + 2 - DisplayWidth(forms[i]), ' ')
            << table[i].about << '\n';
  }
  return kExitDone;
}

constexpr ToolOption kRunOptions[] = {kStrictOption};

constexpr ToolCommand kPatchCommands[] = {
    {"run", "SCRIPT...", "run patch scripts, in order, on the game folder", Run,
     kRunOptions},
    {"commands", "", "list the patch-script commands and their fields",
     Commands},
};

}  // namespace

void ScriptWarnings::Warn(std::string_view message) {
  err_ << where_() << ": warning: " << message << '\n';
  ++count_;
}

// The count matters only here, after all lines have run: --strict changes the exit code, not what
// the scripts do.
int StrictOutcome(ToolContext& ctx, const ScriptWarnings& warnings) {
  if (!ctx.Flag("strict") || warnings.count() == 0) return kExitDone;
  ctx.err << "mirvald-tool: " << warnings.count()
          << (warnings.count() == 1 ? " warning" : " warnings")
          << " under --strict\n";
  return kExitFailure;
}

std::span<const ToolCommand> PatchToolCommands() { return kPatchCommands; }

}  // namespace mirvald
