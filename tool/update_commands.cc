// outdated and update: installed mods that the online catalogue offers in
// another version, listed and installed in their place.
#include <chrono>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "online/catalogues.h"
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
    "look at this online catalogue only (every configured one by default)"};

// An update offered by one of the catalogues read.
struct Offer {
  OfferedUpdate update;
  const FetchedCatalogue* catalogue;
};

// Fetches the catalogues (--catalogue alone, else every configured one)
// into the work folder, as the download page does; one that cannot be read
// is named on err and hides none of the others.
std::vector<FetchedCatalogue> FetchAll(ToolContext& ctx,
                                       std::string_view command) {
  std::vector<ConfiguredCatalogue> catalogues;
  if (const std::string* given = ctx.Value("catalogue")) {
    catalogues.push_back({*given, *given});
  } else {
    catalogues = ConfiguredCatalogues(ctx.dir);
  }
  std::vector<FetchedCatalogue> fetched = FetchCatalogues(ctx.dir, catalogues);
  for (const FetchedCatalogue& f : fetched) {
    if (!f.read) {
      ctx.err << "mirvald-tool " << command
              << ": cannot download the catalogue " << f.source.url;
      if (f.source.name != f.source.url) {
        ctx.err << " (" << f.source.name << ")";
      }
      ctx.err << '\n' << f.reason << '\n';
    }
  }
  return fetched;
}

bool AnyUnread(const std::vector<FetchedCatalogue>& fetched) {
  for (const FetchedCatalogue& f : fetched) {
    if (!f.read) return true;
  }
  return false;
}

// Every offered update, in catalogue order; a mod offered by several
// catalogues comes once, from the first.
std::vector<Offer> AllOffers(const ToolContext& ctx,
                             const std::vector<FetchedCatalogue>& fetched) {
  std::vector<Offer> offers;
  for (const FetchedCatalogue& f : fetched) {
    if (!f.read) continue;
    for (OfferedUpdate& u : FindUpdates(ctx.dir, f.file)) {
      bool seen = false;
      for (const Offer& o : offers) seen |= o.update.name == u.name;
      if (!seen) offers.push_back({std::move(u), &f});
    }
  }
  return offers;
}

// For output only. Lookups and installs keep the raw bytes, since a converted name might no longer
// match the one in the lists.
std::string Shown(std::string_view bytes) { return DisplayUtf8(bytes); }

int Outdated(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "outdated", "takes no arguments");
  return RunInSession(ctx, [&] {
    const std::vector<FetchedCatalogue> fetched = FetchAll(ctx, "outdated");
    for (const Offer& o : AllOffers(ctx, fetched)) {
      ctx.out << Shown(o.update.name) << ": installed "
              << Shown(o.update.installed) << ", offered "
              << Shown(o.update.offered);
      if (fetched.size() > 1) {
        ctx.out << " (" << Shown(o.catalogue->source.name) << ")";
      }
      ctx.out << '\n';
    }
    return AnyUnread(fetched) ? kExitRefused : kExitDone;
  });
}

// The offered update a name given on the command line means: exactly these
// bytes, else the same name without regard to letter case in either
// encoding, as mark and remove take a name.
const Offer* FindOffered(const std::vector<Offer>& offers,
                         std::string_view name) {
  for (const Offer& o : offers) {
    if (o.update.name == name) return &o;
  }
  const std::string key = FoldedName(name);
  for (const Offer& o : offers) {
    if (FoldedName(o.update.name) == key) return &o;
  }
  return nullptr;
}

// Installs one offered update; false (with a line on err) when it fails.
bool InstallOne(ToolContext& ctx, const Offer& offer) {
  const OfferedUpdate& update = offer.update;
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
      InstallOffered(ctx.dir, offer.catalogue->file, update.name, progress);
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
    const std::vector<FetchedCatalogue> fetched = FetchAll(ctx, "update");
    const std::vector<Offer> offers = AllOffers(ctx, fetched);
    std::vector<const Offer*> chosen;
    if (all) {
      for (const Offer& o : offers) chosen.push_back(&o);
    } else if (const Offer* o = FindOffered(offers, args[0])) {
      chosen.push_back(o);
    } else {
      ctx.err << "mirvald-tool update: no update offered for '" << args[0]
              << "'\n";
      return kExitRefused;
    }
    bool failed = false;
    for (const Offer* o : chosen) failed |= !InstallOne(ctx, *o);
    return failed || AnyUnread(fetched) ? kExitRefused : kExitDone;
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

// The span refers to a static table, so it stays valid after the call.
std::span<const ToolCommand> UpdateToolCommands() { return kCommands; }

}  // namespace mirvald
