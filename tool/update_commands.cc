// outdated and update: installed mods that the online catalogue offers in
// another version, listed and installed in their place.
#include <chrono>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "online/download.h"
#include "online/online_catalogue.h"
#include "online/updates.h"
#include "platform/text.h"
#include "tool/status_line.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

constexpr ToolOption kCatalogueOption = {
    "--catalogue", "URL",
    "the online catalogue's address (the window's by default)"};

// Fetches the online catalogue into the work folder, as the download page
// does. False (with a line on err) when it cannot.
bool FetchCatalogue(ToolContext& ctx, std::string_view command) {
  const std::string* given = ctx.Value("catalogue");
  const std::string url = given != nullptr ? *given : CatalogueUrl();
  const DownloadOutcome outcome = DownloadFile(ctx.dir, url, kInetModList);
  if (outcome) return true;
  ctx.err << "mirvald-tool " << command << ": cannot download the catalogue "
          << url << '\n'
          << outcome.reason << '\n';
  return false;
}

std::string Shown(std::string_view bytes) { return DisplayUtf8(bytes); }

int Outdated(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "outdated", "takes no arguments");
  return RunInSession(ctx, [&] {
    if (!FetchCatalogue(ctx, "outdated")) return kExitRefused;
    for (const OfferedUpdate& u : FindUpdates(ctx.dir, kInetModList)) {
      ctx.out << Shown(u.name) << ": installed " << Shown(u.installed)
              << ", offered " << Shown(u.offered) << '\n';
    }
    return kExitDone;
  });
}

// The offered update a name given on the command line means: exactly these
// bytes, else the same name without regard to letter case in either
// encoding, as mark and remove take a name.
const OfferedUpdate* FindOffered(const std::vector<OfferedUpdate>& updates,
                                 std::string_view name) {
  for (const OfferedUpdate& u : updates) {
    if (u.name == name) return &u;
  }
  const std::string key = FoldedName(name);
  for (const OfferedUpdate& u : updates) {
    if (FoldedName(u.name) == key) return &u;
  }
  return nullptr;
}

// Installs one offered update; false (with a line on err) when it fails.
bool InstallOne(ToolContext& ctx, const OfferedUpdate& update) {
  const std::string name = Shown(update.name);
  DownloadProgress progress;
  if (ctx.status->enabled()) {
    const auto start = std::chrono::steady_clock::now();
    progress = [&ctx, &name, start](uint64_t received, uint64_t total) {
      ctx.status->Show(DownloadStatus(
          name, received, total, std::chrono::steady_clock::now() - start));
      return true;
    };
  }
  UpdateResult result =
      InstallOffered(ctx.dir, kInetModList, update.name, progress);
  ctx.status->Clear();
  std::string reason;
  switch (result.outcome) {
    case UpdateOutcome::kUpdated:
      ctx.out << "updated " << name << " from " << Shown(update.installed)
              << " to " << Shown(update.offered) << '\n';
      return true;
    case UpdateOutcome::kNotOffered:
      reason = "the catalogue gives no usable package address, size or hash";
      break;
    case UpdateOutcome::kDownloadFailed:
      reason = "cannot download its package: " + result.reason;
      break;
    case UpdateOutcome::kCancelled:
      reason = "its download was cancelled";
      break;
    case UpdateOutcome::kWrongSize:
      reason = "its package is not the size the catalogue gives";
      break;
    case UpdateOutcome::kWrongHash:
      reason = "its package does not have the SHA-256 the catalogue gives";
      break;
    case UpdateOutcome::kRefused:
      reason =
          Shown(result.reason.empty() ? result.report
                                      : result.report + " " + result.reason);
      break;
  }
  ctx.err << "mirvald-tool update: " << name << ": " << reason
          << "; nothing installed\n";
  return false;
}

int Update(ToolContext& ctx, const std::vector<std::string>& args) {
  const bool all = ctx.Flag("all");
  if (all == (args.size() == 1) || args.size() > 1) {
    return UsageError(ctx, "update", "one mod name or --all, please");
  }
  return RunInSession(ctx, [&] {
    if (!FetchCatalogue(ctx, "update")) return kExitRefused;
    const std::vector<OfferedUpdate> updates =
        FindUpdates(ctx.dir, kInetModList);
    std::vector<const OfferedUpdate*> chosen;
    if (all) {
      for (const OfferedUpdate& u : updates) chosen.push_back(&u);
    } else if (const OfferedUpdate* u = FindOffered(updates, args[0])) {
      chosen.push_back(u);
    } else {
      ctx.err << "mirvald-tool update: no update offered for '" << args[0]
              << "'\n";
      return kExitRefused;
    }
    bool failed = false;
    for (const OfferedUpdate* u : chosen) failed |= !InstallOne(ctx, *u);
    return failed ? kExitRefused : kExitDone;
  });
}

constexpr ToolOption kOutdatedOptions[] = {kCatalogueOption};
constexpr ToolOption kUpdateOptions[] = {
    kCatalogueOption,
    {"--all", "", "update every mod that is offered in another version"},
    kQuietOption,
};

constexpr ToolCommand kCommands[] = {
    {"outdated", "",
     "list the installed mods that the online catalogue offers in another "
     "version",
     &Outdated, kOutdatedOptions},
    {"update", "[NAME]",
     "install the online catalogue's version of an installed mod (or of "
     "every one, with --all) in its place, keeping its mark",
     &Update, kUpdateOptions},
};

}  // namespace

std::span<const ToolCommand> UpdateToolCommands() { return kCommands; }

}  // namespace mirvald
