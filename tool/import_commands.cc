// import: a mod that is no package (a plain archive or a folder holding a
// gamedata) made into a package and installed.
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/mod_import.h"
#include "platform/game_folder.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "tool/status_line.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;

// Makes a package out of one archive or folder and, unless --no-install is given, installs it into
// the game folder. The arguments are checked first, so a wrong call ends in a usage error before
// RunInSession is entered. Inside the session the package's path is chosen, MakeImportPackage does
// the work, and its outcome decides whether to stop with kExitRefused or go on. The tables at the
// end bind the function to its command name and options, and ImportToolCommands hands them out.
int Import(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return UsageError(ctx, "import", "one archive or folder, please");
  }
  ImportRequest request;
  request.source_native = ToolPath(ctx, args[0]);
  if (!EntryExists(request.source_native)) {
    return UsageError(ctx, "import", "'" + args[0] + "' does not exist");
  }
  // An option that is not given leaves the request's field as it was constructed.
  if (const std::string* name = ctx.Value("name")) request.name = *name;
  if (const std::string* version = ctx.Value("version")) {
    request.version = *version;
  }
  // The order given is kept in the request because it decides which folder's file wins when two
  // hold the same path.
  request.options = ctx.Values("option");
  const bool install = !ctx.Flag("no-install");
  // An installing run deletes its package afterwards, so a path chosen with -o would have nothing
  // to show.
  if (install && ctx.Value("output") != nullptr) {
    return UsageError(ctx, "import", "-o goes with --no-install");
  }
  return RunInSession(ctx, [&] {
    ctx.status->Show("importing " + DisplayUtf8(NativeBaseName(args[0])), true);
    std::string package;
    if (install) {
      // The package is only a stepping stone here, so it goes into temp under a unique name, or
      // into the game folder's root if temp does not resolve.
      std::optional<std::string> work = ctx.dir.Resolve(".\\temp");
      package = JoinNative(work.value_or(ctx.dir.root()),
                           "imported-" + UniqueNamePart() + ".mvmd");
    } else if (const std::string* out = ctx.Value("output")) {
      package = ToolPath(ctx, *out);
    } else {
      package =
          ToolPath(ctx, PackageFileName(NativeBaseName(request.source_native)) +
                            ".mvmd");
    }
    const ImportResult result = MakeImportPackage(ctx.dir, request, package);
    // Printed before the outcome is looked at, so warnings also accompany a refusal.
    for (const std::string& w : result.warnings) {
      ctx.err << "mirvald-tool import: warning: " << DisplayUtf8(w) << '\n';
    }
    switch (result.outcome) {
      case ImportResult::Outcome::kRefused:
        ctx.err << "mirvald-tool import: " << DisplayUtf8(result.message)
                << '\n';
        // An empty path is shown as "." because it would otherwise be a blank line.
        if (!result.options.empty()) {
          ctx.err << "the gamedata folders are:\n";
          for (const std::string& o : result.options) {
            ctx.err << "  " << DisplayUtf8(o.empty() ? "." : o) << '\n';
          }
        }
        return kExitRefused;
      case ImportResult::Outcome::kChoose:
        ctx.err << "mirvald-tool import: " << DisplayUtf8(result.message)
                << ", in order, with --option (once for each):\n";
        // The candidates go to standard output and the explanation to standard error, so a script
        // can read the bare list.
        for (const std::string& o : result.options) {
          ctx.out << DisplayUtf8(o.empty() ? "." : o) << '\n';
        }
        return kExitRefused;
      case ImportResult::Outcome::kWritten:
        break;
    }
    const std::string files =
        std::to_string(result.files) + (result.files == 1 ? " file" : " files");
    if (!install) {
      ctx.out << "wrote " << DisplayUtf8(package) << " (" << files << ")\n";
      return kExitDone;
    }
    // Has to be read before InstallMod changes the list, since WarnInstallProblems is given the
    // earlier state.
    const std::vector<ModEntry> before = RefreshModList(ctx.dir);
    const InstallResult installed = InstallMod(ctx.dir, package);
    // Removed before the result is checked, so a refused install leaves no package behind either.
    RemoveFile(package);
    if (!installed.installed) {
      ctx.err << installed.Shown() << '\n';
      return kExitRefused;
    }
    ctx.out << "installed " << DisplayUtf8(result.mod_name) << " (" << files
            << " into gamedata)\n";
    WarnInstallProblems(ctx, "import", before);
    return kExitDone;
  });
}

// Import looks these up by their long names without dashes. --option is the one read with Values,
// as it may be given several times; the others hold a single value or a flag.
constexpr ToolOption kImportOptions[] = {
    {"--name", "NAME", "the mod's name (default: the archive's or folder's)"},
    {"--version", "V",
     "the mod's version (default: a version number in the archive's name)"},
    {"--option", "PATH",
     "a gamedata folder to use where there are several, in order: a later "
     "one's files replace an earlier one's",
     true},
    {"--no-install", "", "only write the package"},
    {"-o,--output", "FILE",
     "with --no-install: the package to write (default: the file name in "
     "the game folder)"},
    kQuietOption,
};

constexpr ToolCommand kImportCommands[] = {
    {"import", "ARCHIVE|FOLDER",
     "make a package of a mod that is none (a zip, 7z, rar or tar archive or "
     "a folder holding a gamedata folder, or gamedata's own folders such as "
     "config and textures) and install it; several gamedata folders are "
     "listed (exit 2) unless --option chooses",
     Import, kImportOptions},
};

}  // namespace

// The span points at a constant array of static lifetime, so callers may keep it.
std::span<const ToolCommand> ImportToolCommands() { return kImportCommands; }

}  // namespace mirvald
