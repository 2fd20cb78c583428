// modpack: a profile as one file that installs the same mods in the same
// order in another game folder (export), and such a file made into a
// profile (import).
#include <chrono>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/profiles.h"
#include "online/catalogues.h"
#include "online/modpack.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "tool/status_line.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

constexpr std::string_view kUsage =
    "modpack export [PROFILE] -o FILE, or modpack import FILE";

// A path typed on the command line: absolute as it is, relative from the
// game folder.
std::string TypedPath(const ToolContext& ctx, const std::string& typed) {
  if (IsNativeAbsolute(typed)) return typed;
  return JoinNativeElements(ctx.dir.root(), typed);
}

// --catalogue URL alone, else every configured catalogue.
std::vector<ConfiguredCatalogue> Catalogues(ToolContext& ctx) {
  // The URL serves as the name too, so messages that show a catalogue's name show its address.
  if (const std::string* url = ctx.Value("catalogue")) {
    return {{*url, *url}};
  }
  return ConfiguredCatalogues(ctx.dir);
}

// Finds the profile, checks the addresses, downloads the catalogues and collects the packages, and
// writes the file last, so that each failure before WriteModpack returns with no modpack written.
// Wrong options are turned down before the session starts.
int Export(ToolContext& ctx, const std::vector<std::string>& args) {
  const std::string* out = ctx.Value("output");
  if (out == nullptr || args.size() > 1) {
    return UsageError(ctx, "modpack", "modpack export [PROFILE] -o FILE");
  }
  if (ctx.Flag("as") || ctx.Flag("partial") || ctx.Flag("replace")) {
    return UsageError(ctx, "modpack",
                      "--as, --partial and --replace go with import");
  }
  return RunInSession(ctx, [&] {
    // profile points into this vector, which must stay unchanged until MakeModpack has read it.
    // With no name given the first profile is taken, so the list must not be empty and must have
    // the active profile in front.
    const std::vector<Profile> profiles = ListProfiles(ctx.dir);
    const Profile* profile =
        args.empty() ? &profiles.front() : FindProfile(profiles, args[0]);
    if (profile == nullptr) {
      ctx.err << "mirvald-tool modpack: no profile named '"
              << DisplayUtf8(args[0]) << "'\n";
      return kExitRefused;
    }
    const std::vector<ConfiguredCatalogue> catalogues = Catalogues(ctx);
    // All addresses are checked before the first download, so one bad address among several stops
    // the export with nothing fetched.
    for (const ConfiguredCatalogue& c : catalogues) {
      if (!UsableCatalogueUrl(c.url)) {
        return UsageError(ctx, "modpack", "'" + c.url + "' is no http URL");
      }
    }
    const std::vector<FetchedCatalogue> fetched =
        FetchCatalogues(ctx.dir, catalogues);
    for (const FetchedCatalogue& f : fetched) {
      // An unread catalogue costs only the URLs it would have given; the export goes on.
      if (!f.read) {
        ctx.err << "mirvald-tool modpack: cannot download the catalogue "
                << DisplayUtf8(f.source.name) << " (" << f.source.url
                << "); its packages get no URL\n";
      }
    }
    std::vector<std::string> missing;
    // A profile with even one package missing is not exported: pack is dropped and every missing
    // package is named, not just the first.
    const Modpack pack = MakeModpack(ctx.dir, *profile, fetched, &missing);
    if (!missing.empty()) {
      for (const std::string& m : missing) {
        ctx.err << "mirvald-tool modpack: no package in mods for " << m << '\n';
      }
      ctx.err << "mirvald-tool modpack: nothing written\n";
      return kExitFailure;
    }
    WriteModpack(ctx.dir, pack, TypedPath(ctx, *out), ctx.Flag("bundle"));
    size_t offered = 0;
    // An entry without a URL counts 0: three entries of which one has none give "3 mods (2 offered
    // by a catalogue)".
    for (const ModpackEntry& e : pack.entries) offered += e.url.empty() ? 0 : 1;
    ctx.out << "wrote " << *out << ": profile " << pack.profile << ", "
            << pack.entries.size() << " mods (" << offered
            << " offered by a catalogue)\n";
    return kExitDone;
  });
}

// Gathers the options, leaves the work to ImportModpack and turns its result into messages and an
// exit code. Warnings go to stderr whatever the outcome; the two outcomes that count as done
// report on stdout.
int Import(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return UsageError(ctx, "modpack", "modpack import FILE, please");
  }
  if (ctx.Flag("output") || ctx.Flag("bundle")) {
    return UsageError(ctx, "modpack", "-o and --bundle go with export");
  }
  return RunInSession(ctx, [&] {
    ModpackImportOptions options;
    // Without --as the field keeps its default and the name comes from the file.
    if (const std::string* as = ctx.Value("as")) options.as = *as;
    options.partial = ctx.Flag("partial");
    options.replace = ctx.Flag("replace");
    options.catalogues = Catalogues(ctx);
    if (ctx.status->enabled()) {
      const auto start = std::chrono::steady_clock::now();
      // start is copied because the callback outlives this block; ctx is held by reference and
      // lasts through the import.
      options.progress = [&ctx, start](uint64_t received, uint64_t total) {
        ctx.status->Show(
            DownloadStatus("package", received, total,
                           std::chrono::steady_clock::now() - start));
        return true;
      };
    }
    const ModpackImport result =
        ImportModpack(ctx.dir, TypedPath(ctx, args[0]), options);
    // Cleared before any message, so that none is written onto a leftover status line.
    ctx.status->Clear();
    const std::string shown = DisplayUtf8(result.profile);
    for (const std::string& name : result.unreadable_catalogues) {
      ctx.err << "mirvald-tool modpack: cannot download the catalogue "
              << DisplayUtf8(name) << '\n';
    }
    // missing and missing_reasons run in parallel: reason i belongs to package i, so both must
    // have the same length. This comes before the switch, so a --partial import that succeeds
    // still names what it left out.
    for (size_t i = 0; i < result.missing.size(); ++i) {
      ctx.err << "mirvald-tool modpack: missing " << result.missing[i] << ": "
              << result.missing_reasons[i] << '\n';
    }
    // Each case returns, so the line after the switch is reached only by an outcome without a case
    // here and counts as a failure. A bad file or a taken name exits with kExitRefused, packages
    // not found or another failure with kExitFailure, so that a script can tell them apart.
    switch (result.outcome) {
      case ModpackOutcome::kImported:
        ctx.out << "imported profile " << shown << ": "
                << result.reused + result.bundled + result.downloaded
                << " mods (" << result.reused << " already here, "
                << result.bundled << " from the bundle, " << result.downloaded
                << " downloaded)\n";
        return kExitDone;
      case ModpackOutcome::kUnchanged:
        ctx.out << "profile " << shown
                << " holds this modpack already; nothing changed\n";
        return kExitDone;
      case ModpackOutcome::kBadFile:
        ctx.err << "mirvald-tool modpack: " << args[0]
                << " is no modpack that can be imported: " << result.report
                << '\n';
        return kExitRefused;
      case ModpackOutcome::kExists:
        ctx.err << "mirvald-tool modpack: a profile named '" << shown
                << "' holds other mods; --as NAME or --replace, please\n";
        return kExitRefused;
      case ModpackOutcome::kMissing:
        ctx.err << "mirvald-tool modpack: " << result.missing.size()
                << " packages not found; nothing installed (--partial "
                   "installs the others)\n";
        return kExitFailure;
      case ModpackOutcome::kFailed:
        ctx.err << "mirvald-tool modpack: " << DisplayUtf8(result.report)
                << '\n';
        return kExitFailure;
    }
    return kExitFailure;
  });
}

// args[0] picks the half and is cut off before the rest is passed on. The test for empty has to
// come first, since args[0] of an empty vector is undefined.
int ModpackCommand(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "export") {
    return Export(ctx, {args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "import") {
    return Import(ctx, {args.begin() + 1, args.end()});
  }
  return UsageError(ctx, "modpack", kUsage);
}

// One table serves both halves, so the option parser cannot tell that --bundle is wrong for import
// or --as for export; Export and Import refuse these themselves. A new option for one half needs
// such a check in the other.
constexpr ToolOption kModpackOptions[] = {
    {"-o,--output", "FILE", "with export: the file to write (.mvpack)"},
    {"--bundle", "",
     "with export: write the packages into the file too (a zip archive), to "
     "share without a server"},
    {"--as", "NAME", "with import: the new profile's name (else the file's)"},
    {"--partial", "",
     "with import: install the packages that were found even when others "
     "were not"},
    {"--replace", "",
     "with import: replace the list of a profile of that name"},
    {"--catalogue", "URL",
     "look at this online catalogue only (every configured one by default)"},
    kQuietOption,
};

constexpr ToolCommand kCommands[] = {
    {"modpack", "export [PROFILE] | import FILE",
     "write a profile (the active one by default) as a modpack: its mods in "
     "order with their marks, each package's SHA-256, size and catalogue "
     "URL; or make a new profile from one, every package found and checked "
     "first (from mods, the bundle, its URL or any catalogue) or nothing "
     "installed",
     &ModpackCommand, kModpackOptions},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const ToolCommand> ModpackToolCommands() { return kCommands; }

}  // namespace mirvald
