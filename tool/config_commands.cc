// config: the settings of the game folder (.\mirvald.ini) from the command
// line.
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/game_settings.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Shows the setting when there are no arguments, else stores it. Arguments are checked before
// RunInSession, so a usage error opens no session and writes nothing.
int Config(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    return RunInSession(ctx, [&] {
      ctx.out << "marked-only " << (MarkedOnly(ctx.dir) ? "on" : "off") << '\n';
      return kExitDone;
    });
  }
  if (args[0] != "marked-only") {
    return UsageError(ctx, "config", "unknown setting '" + args[0] + "'");
  }
  // The size is tested first: "config marked-only" has no args[1] to read.
  if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
    return UsageError(ctx, "config", "marked-only on or off, please");
  }
  return RunInSession(ctx, [&] {
    // Only "on" and "off" get this far, so anything but "on" means off.
    SetMarkedOnly(ctx.dir, args[1] == "on");
    return kExitDone;
  });
}

constexpr ToolCommand kConfigCommands[] = {
    {"config", "[marked-only on|off]",
     "show the settings of the game folder (mirvald.ini), or set one: "
     "marked-only on makes apply and launch take only the marked mods",
     Config},
};

}  // namespace

// The span points into a constexpr array of static lifetime, so it stays valid.
std::span<const ToolCommand> ConfigToolCommands() { return kConfigCommands; }

}  // namespace mirvald
