// profile: the named mod lists of a game folder, listed, made, switched,
// renamed and deleted. A refusal changes nothing and exits with 2.
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/profiles.h"
#include "platform/text.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Turns the words of the profile command into one call on the profile functions, and the result
// into a message and an exit code. ProfileCommand checks the words and --copy before it enters
// RunInSession, so wrong usage is answered outside the session. Inside it the bare command lists
// the profiles, while a verb runs its operation and hands the outcome to Refused, which also
// covers success. The table at the end ties the name, the option and the handler together for
// ProfileToolCommands to hand out.
constexpr std::string_view kUsage =
    "profile, or profile new NAME [--copy], switch NAME, rename OLD NEW, "
    "delete NAME";

int Refused(ToolContext& ctx, ProfileRefusal refusal, std::string_view name) {
  if (refusal == ProfileRefusal::kDone) return kExitDone;
  // The name is trimmed for display, so blanks typed around it do not show between the quotes.
  const std::string shown = DisplayUtf8(TrimBlanks(name));
  ctx.err << "mirvald-tool profile: ";
  switch (refusal) {
    case ProfileRefusal::kDone:
      break;
    case ProfileRefusal::kBadName:
      ctx.err << "'" << shown << "' is no profile name (UTF-8 text of at most "
              << kMaxProfileName << " bytes, no control characters)\n";
      break;
    case ProfileRefusal::kExists:
      ctx.err << "a profile named '" << shown << "' is there already\n";
      break;
    case ProfileRefusal::kMissing:
      ctx.err << "no profile named '" << shown << "'\n";
      break;
    case ProfileRefusal::kIsActive:
      ctx.err << "'" << shown
              << "' is the active profile; switch to another one first\n";
      break;
  }
  return kExitRefused;
}

int ListAll(ToolContext& ctx) {
  for (const Profile& p : ListProfiles(ctx.dir)) {
    ctx.out << (p.active ? "* " : "  ") << DisplayUtf8(p.name) << '\n';
  }
  return kExitDone;
}

int ProfileCommand(ToolContext& ctx, const std::vector<std::string>& args) {
  const std::string verb = args.empty() ? "" : args[0];
  const size_t operands = args.empty() ? 0 : args.size() - 1;
  // An empty word given as an argument also makes verb empty, so args.empty() is needed to tell it
  // from the bare command. "rename A" has one operand and fits no case.
  const bool fits = (verb.empty() && args.empty()) ||
                    ((verb == "new" || verb == "switch" || verb == "delete") &&
                     operands == 1) ||
                    (verb == "rename" && operands == 2);
  if (!fits) return UsageError(ctx, "profile", kUsage);
  if (ctx.Flag("copy") && verb != "new") {
    return UsageError(ctx, "profile", "--copy goes with profile new");
  }
  return RunInSession(ctx, [&] {
    ProfileRefusal refusal = ProfileRefusal::kDone;
    std::string_view named;
    if (operands > 0) named = args[1];
    if (verb.empty()) return ListAll(ctx);
    if (verb == "new") {
      refusal = CreateProfile(ctx.dir, args[1], ctx.Flag("copy"));
    } else if (verb == "switch") {
      refusal = SwitchProfile(ctx.dir, args[1]);
    } else if (verb == "delete") {
      refusal = DeleteProfile(ctx.dir, args[1]);
    } else {
      refusal = RenameProfile(ctx.dir, args[1], args[2]);
      // A bad or taken name can only be the new one here, so the message must quote args[2]. A
      // missing profile is the old one and keeps args[1]: renaming Копия to a taken 'Empty / 2'
      // reports 'Empty / 2'.
      if (refusal == ProfileRefusal::kBadName ||
          refusal == ProfileRefusal::kExists) {
        named = args[2];
      }
    }
    return Refused(ctx, refusal, named);
  });
}

constexpr ToolOption kProfileOptions[] = {
    {"--copy", "", "with new: start as a copy of the active profile's list"},
};

constexpr ToolCommand kCommands[] = {
    {"profile", "[new NAME|switch NAME|rename OLD NEW|delete NAME]",
     "list the profiles (named mod lists; * the active one, which is "
     "modlist.ini), or make a new empty one, switch to one, rename or delete "
     "one (not the active one)",
     &ProfileCommand, kProfileOptions},
};

}  // namespace

std::span<const ToolCommand> ProfileToolCommands() { return kCommands; }

}  // namespace mirvald
