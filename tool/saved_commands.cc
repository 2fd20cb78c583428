// saved: the folders of gamedata.saved, where launches put the files of
// gamedata that mirvald did not make.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/saved_files.h"
#include "platform/text.h"
#include "tool/terminal.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// The singular is used for exactly one file, so an empty folder reads "0 files".
std::string Line(const SavedFolder& f) {
  return DisplayUtf8(f.name) + "  " + std::to_string(f.files) +
         (f.files == 1 ? " file  " : " files  ") + SizeText(f.bytes, "B");
}

int Saved(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "saved", "takes no arguments");
  const std::string* prune = ctx.Value("prune");
  std::optional<size_t> keep;
  // keep stays empty when --prune was not given, which later selects listing. "--prune 0" is valid
  // and holds the value 0, so the test must be on the optional and not on the number: it removes
  // every dated folder.
  if (prune != nullptr && !(keep = DecimalNumber(*prune))) {
    return UsageError(ctx, "saved",
                      "--prune needs a number of folders to keep");
  }
  // Arguments are checked before this point, so a usage error returns before the session creates
  // its folders.
  return RunInSession(ctx, [&] {
    std::vector<SavedFolder> folders = ListSavedFolders(ctx.dir);
    if (!keep) {
      for (const SavedFolder& f : folders) ctx.out << Line(f) << '\n';
      return kExitDone;
    }
    // Only the launches' own folders are pruned, oldest first.
    std::vector<SavedFolder> dated;
    for (const SavedFolder& f : folders) {
      if (f.dated) dated.push_back(f);
    }
    // The sizes are unsigned, so the comparison must come before the subtraction: 5 dated folders
    // with KEEP 2 give 3 to remove, while KEEP 9 gives 0 instead of a wrapped, huge count.
    const size_t remove = dated.size() > *keep ? dated.size() - *keep : 0;
    const bool terminal = StderrIsTerminal();
    int outcome = kExitDone;
    // Removal runs from the front, so keeping the newest depends on ListSavedFolders returning the
    // oldest first.
    for (size_t i = 0; i < remove; ++i) {
      if (terminal) ctx.err << "removing " << Line(dated[i]) << '\n';
      if (!RemoveSavedFolder(ctx.dir, dated[i].name)) {
        ctx.err << "mirvald-tool saved: cannot remove all of "
                << DisplayUtf8(dated[i].name) << '\n';
        // A failure is remembered but does not end the loop; the remaining folders are still
        // tried.
        outcome = kExitFailure;
      }
    }
    return outcome;
  });
}

constexpr ToolOption kSavedOptions[] = {
    {"--prune", "KEEP",
     "remove all but the newest KEEP folders (those a launch named), saying "
     "which on a terminal"},
};

constexpr ToolCommand kSavedCommands[] = {
    {"saved", "",
     "list the folders of gamedata.saved (files of gamedata that mirvald did "
     "not make, moved there by launches): date and time, files, size, oldest "
     "first",
     Saved, kSavedOptions},
};

}  // namespace

std::span<const ToolCommand> SavedToolCommands() { return kSavedCommands; }

}  // namespace mirvald
