// catalogue: the online catalogues that outdated, update, modpack import and
// the window's download page read, listed, added and removed.
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "online/catalogues.h"
#include "platform/text.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Turns the outcome of an add or a remove into an exit code: kDone gives kExitDone with nothing
// printed, and the other values print one line on ctx.err and give kExitRefused. The caller picks
// the text to be quoted, since a refusal may be about the name or about the address.
int Refused(ToolContext& ctx, CatalogueRefusal refusal,
            std::string_view given) {
  if (refusal == CatalogueRefusal::kDone) return kExitDone;
  const std::string shown = DisplayUtf8(given);
  ctx.err << "mirvald-tool catalogue: ";
  switch (refusal) {
    // Returned already above; the case is here so that the switch names this enumerator too and
    // needs no default.
    case CatalogueRefusal::kDone:
      break;
    case CatalogueRefusal::kBadUrl:
      ctx.err << "'" << shown
              << "' is no catalogue address (http:// or https:// and a "
                 "host, please)\n";
      break;
    case CatalogueRefusal::kBadName:
      ctx.err << "'" << shown
              << "' is no catalogue name (no '=', no control characters, "
                 "not starting with ';' or '[')\n";
      break;
    case CatalogueRefusal::kNameTaken:
      ctx.err << "a catalogue named '" << shown << "' is there already\n";
      break;
    case CatalogueRefusal::kUrlTaken:
      ctx.err << "the catalogue " << shown << " is there already\n";
      break;
    case CatalogueRefusal::kMissing:
      ctx.err << "no catalogue named or at '" << shown << "'\n";
      break;
    case CatalogueRefusal::kBuiltIn:
      ctx.err << "'" << shown
              << "' is the built-in catalogue, used while no other is set\n";
      break;
  }
  return kExitRefused;
}

int CatalogueCommand(ToolContext& ctx, const std::vector<std::string>& args) {
  const std::string verb = args.empty() ? "" : args[0];
  // An empty string given as the one argument fails here as well, so an empty verb below means
  // that there were no arguments, and args[1] exists for add and remove.
  const bool fits =
      args.empty() || ((verb == "add" || verb == "remove") && args.size() == 2);
  if (!fits) {
    return UsageError(ctx, "catalogue",
                      "catalogue, or catalogue add URL [--name NAME], or "
                      "catalogue remove NAME|URL");
  }
  const std::string* name = ctx.Value("name");
  if (name != nullptr && verb != "add") {
    return UsageError(ctx, "catalogue", "--name goes with catalogue add");
  }
  return RunInSession(ctx, [&] {
    if (verb.empty()) {
      for (const ConfiguredCatalogue& c : ConfiguredCatalogues(ctx.dir)) {
        ctx.out << DisplayUtf8(c.name) << " = " << c.url << '\n';
      }
      return kExitDone;
    }
    if (verb == "add") {
      const CatalogueRefusal refusal =
          AddCatalogue(ctx.dir, args[1], name != nullptr ? *name : "");
      // A refused name is quoted as the name that was tried: the one from --name, or else the host
      // taken from the address. The other refusals quote the address as typed. Refused reads the
      // text during the call, so a temporary will do.
      return Refused(ctx, refusal,
                     refusal == CatalogueRefusal::kBadName ||
                             refusal == CatalogueRefusal::kNameTaken
                         ? (name != nullptr ? *name : CatalogueHost(args[1]))
                         : args[1]);
    }
    // The argument may be a name or an address, and is quoted as typed in either case.
    return Refused(ctx, RemoveCatalogue(ctx.dir, args[1]), args[1]);
  });
}

constexpr ToolOption kCatalogueOptions[] = {
    {"--name", "NAME", "with add: the catalogue's name (its host by default)"},
};

constexpr ToolCommand kCommands[] = {
    {"catalogue", "[add URL|remove NAME|URL]",
     "list the online catalogues (NAME = URL of the catalogue file), add one "
     "(http or https) or remove one; the built-in one when none is set",
     &CatalogueCommand, kCatalogueOptions},
};

}  // namespace

std::span<const ToolCommand> CatalogueListToolCommands() { return kCommands; }

}  // namespace mirvald
