// move: the load order from the command line.
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/load_order.h"
#include "platform/text.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Turns a move command line into one change of the load order. Move checks the form of the
// arguments before a session starts; inside RunInSession it refreshes the list, finds the mod by
// name, turns the wanted place into an index and passes old and new index to MoveMod. The table
// below ties the command's name, help and options to Move, and OrderToolCommands hands that table
// out.
constexpr std::string_view kMoveUsage =
    "a mod name and up, down, top, bottom or a position, or --before or "
    "--after another mod, please";

int Move(ToolContext& ctx, const std::vector<std::string>& args) {
  const std::string* before = ctx.Value("before");
  const std::string* after = ctx.Value("after");
  const bool relative = before != nullptr || after != nullptr;
  // The mod is args[0] and, without an option, args[1] is the place: "move Alpha up" has two
  // arguments, "move Alpha --before Gamma" just one.
  if ((before != nullptr && after != nullptr) ||
      args.size() != (relative ? 1u : 2u)) {
    return UsageError(ctx, "move", kMoveUsage);
  }
  MoveKind kind = MoveKind::kTo;
  // Stays empty for the four words, which is how the session code below tells a numbered place
  // from them.
  std::optional<size_t> position;
  if (!relative) {
    const std::string& where = args[1];
    if (where == "up") {
      kind = MoveKind::kUp;
    } else if (where == "down") {
      kind = MoveKind::kDown;
    } else if (where == "top") {
      kind = MoveKind::kTop;
    } else if (where == "bottom") {
      kind = MoveKind::kBottom;
    } else if (!(position = DecimalNumber(where))) {
      return UsageError(
          ctx, "move",
          "'" + where + "' is no place: " + std::string(kMoveUsage));
    }
  }
  return RunInSession(ctx, [&] {
    std::vector<ModEntry> entries = RefreshModList(ctx.dir);
    std::optional<size_t> from = FindEntryIndex(ctx.dir, entries, args[0]);
    if (!from) return NoSuchMod(ctx, args[0]);
    size_t other = 0;
    if (relative) {
      kind = before != nullptr ? MoveKind::kBefore : MoveKind::kAfter;
      const std::string& other_name = before != nullptr ? *before : *after;
      std::optional<size_t> at = FindEntryIndex(ctx.dir, entries, other_name);
      if (!at) return NoSuchMod(ctx, other_name);
      other = *at;
    } else if (position) {
      // The range check must come before the subtraction, as 0 - 1 would wrap to a huge size_t. In
      // a list of four, positions 1 to 4 become indexes 0 to 3.
      if (*position < 1 || *position > entries.size()) {
        ctx.err << "mirvald-tool move: position " << args[1]
                << " is out of range (1 to " << entries.size() << ")\n";
        return kExitRefused;
      }
      other = *position - 1;
    }
    std::optional<size_t> to =
        MoveDestination(entries.size(), *from, kind, other);
    // With no destination, or the mod already there, MoveMod is skipped and the command still
    // succeeds.
    if (to && *to != *from) MoveMod(ctx.dir, entries[*from].name, *from, *to);
    return kExitDone;
  });
}

constexpr ToolOption kMoveOptions[] = {
    {"--before", "OTHER", "move NAME to just before the mod OTHER"},
    {"--after", "OTHER", "move NAME to just after the mod OTHER"},
};

constexpr ToolCommand kOrderCommands[] = {
    {"move", "NAME up|down|top|bottom|N",
     "change the load order: move one installed mod one place up or down, "
     "to the top or bottom, or to position N (from 1, as list -n shows); "
     "NAME and OTHER: a mod's name or file name",
     Move, kMoveOptions},
};

}  // namespace

std::span<const ToolCommand> OrderToolCommands() { return kOrderCommands; }

}  // namespace mirvald
