// Mods that need other mods from the command line: the warnings of install
// and launch, and sort.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/requirements.h"
#include "platform/text.h"
#include "tool/tool.h"

namespace mirvald {

// Reports unmet requirements and conflicts between installed mods, and reorders the list so that
// requirements come first. WarnInstallProblems checks only mods whose names are not in before, so
// that list must be read ahead of the install. CheckLaunchProblems prints its findings and tells
// the caller by its exit code whether to go on. Sort gets the new order, works out which entries
// count as moved, and writes last, so a circle, an order already right or --dry-run ends it with
// the list untouched.
void WarnInstallProblems(ToolContext& ctx, std::string_view command,
                         const std::vector<ModEntry>& before) {
  std::vector<InstalledMod> mods = ReadInstalledMods(ctx.dir);
  for (const InstalledMod& m : mods) {
    bool known = false;
    for (const ModEntry& e : before) known = known || e.name == m.name;
    if (known) continue;
    for (const std::string& p : InstallProblems(mods, m.name)) {
      ctx.err << "mirvald-tool " << command << ": warning: " << p << '\n';
    }
  }
}

int CheckLaunchProblems(ToolContext& ctx, std::string_view command,
                        bool marked_only) {
  const std::vector<std::string> problems =
      LaunchProblems(ReadInstalledMods(ctx.dir), marked_only);
  const bool strict = ctx.Flag("strict");
  for (const std::string& p : problems) {
    ctx.err << "mirvald-tool " << command
            << (strict ? ": error: " : ": warning: ") << p << '\n';
  }
  // Without --strict the problems stay warnings and the result is kExitDone; with it a single
  // problem is enough for kExitFailure.
  if (!strict || problems.empty()) return kExitDone;
  ctx.err << "mirvald-tool " << command
          << ": the mods' requirements are not met; under --strict nothing "
             "is done\n";
  return kExitFailure;
}

namespace {

int Sort(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "sort", "takes no arguments");
  return RunInSession(ctx, [&] {
    const std::vector<InstalledMod> mods = ReadInstalledMods(ctx.dir);
    std::string cycle;
    std::optional<std::vector<size_t>> order = RequirementOrder(mods, &cycle);
    if (!order) {
      ctx.err << "mirvald-tool sort: the requirements go round in a circle: "
              << cycle << '\n';
      return kExitRefused;
    }
    // The entries that left the order of the others: those not on a
    // longest run of the new order that keeps the old one.
    const size_t n = order->size();
    // order[i] is the old index of the entry at new place i. run[i] is the length of the longest
    // rising run of old indexes ending at i, and back[i] the place before it in that run, n for
    // none. For the order 6 7 5 1 2 3 4 0, run is 1 2 1 1 2 3 4 1, so places 3 to 6 are kept and
    // four entries move.
    std::vector<size_t> run(n, 1), back(n, n);
    size_t best = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if ((*order)[j] < (*order)[i] && run[j] + 1 > run[i]) {
          run[i] = run[j] + 1;
          back[i] = j;
        }
      }
      if (run[i] > run[best]) best = i;
    }
    std::vector<bool> kept(n, false);
    for (size_t i = best; n > 0 && i < n; i = back[i]) kept[i] = true;
    size_t moved = 0;
    for (size_t i = 0; i < n; ++i) {
      if (kept[i]) continue;
      ++moved;
      ctx.out << "moved " << DisplayUtf8(mods[(*order)[i]].name) << " to "
              << (i + 1) << '\n';
    }
    if (moved == 0) {
      ctx.err << "mirvald-tool sort: every requirement comes before the mods "
                 "that need it already\n";
      return kExitDone;
    }
    // This comes after the report, so a dry run prints the same lines as a real one.
    if (ctx.Flag("dry-run")) return kExitDone;
    // The order holds indexes into the list as read above; in a changed list they could point at
    // other entries.
    if (!ReorderModList(ctx.dir, *order)) {
      ctx.err << "mirvald-tool sort: modlist.ini changed meanwhile; nothing "
                 "was moved\n";
      return kExitFailure;
    }
    return kExitDone;
  });
}

constexpr ToolOption kSortOptions[] = {
    {"-n,--dry-run", "", "only say what would move"},
};

constexpr ToolCommand kRelationCommands[] = {
    {"sort", "",
     "reorder the list so that every mod comes after the mods it requires "
     "(requires.txt), moving as few as possible and keeping the others in "
     "their order; a circle of requirements is refused",
     Sort, kSortOptions},
};

}  // namespace

std::span<const ToolCommand> RelationToolCommands() {
  return kRelationCommands;
}

}  // namespace mirvald
