// install, list, mark, mark-all, unmark-all, invert, remove, apply and
// launch: the local catalogue and the game launch from the command line.
// Each command runs as one session of the window would: the three folders
// are created first, and the work folder is removed at the end.
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/shell_ops.h"
#include "platform/text.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Start-up's folders for the length of one command, and the close's removal
// of the work folder at its end, however it ends.
class Session {
 public:
  explicit Session(const GameFolder& dir) : dir_(dir) {
    CreateWorkFolders(dir_);
  }
  ~Session() {
    try {
      RemoveWorkFolder(dir_);
    } catch (const Error&) {
      // Not reported, as at the close of the window.
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  const GameFolder& dir_;
};

// Runs body inside a session; an Error becomes the error box's text on
// stderr and exit code 1.
template <typename Body>
int InSession(ToolContext& ctx, Body&& body) {
  Session session(ctx.dir);
  try {
    return body();
  } catch (const Error& e) {
    ctx.err << ErrorBoxText(e.message()) << '\n';
    return kExitFailure;
  }
}

// The list entry a name given on the command line means: the one with
// exactly these bytes, else the first that matches without regard to case,
// else the first whose displayed form (a Windows-1251 name as UTF-8) is the
// name as typed on a UTF-8 terminal.
std::optional<ModEntry> FindEntry(const std::vector<ModEntry>& entries,
                                  std::string_view name) {
  for (const ModEntry& e : entries) {
    if (e.name == name) return e;
  }
  for (const ModEntry& e : entries) {
    if (EqualsNoCase(e.name, name)) return e;
  }
  for (const ModEntry& e : entries) {
    if (DisplayUtf8(e.name) == name) return e;
  }
  return std::nullopt;
}

int NoSuchMod(ToolContext& ctx, std::string_view name) {
  ctx.err << "mirvald-tool: no installed mod named '" << name << "'\n";
  return kExitRefused;
}

int Install(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1)
    return UsageError(ctx, "install", "one package, please");
  return InSession(ctx, [&] {
    // A path typed by the user is the user's own: one above the game
    // folder is taken as the system writes it.
    std::string package = args[0];
    if (GameFolder::LeavesFolder(package)) {
      package = ctx.dir.root() + "/" + package;
    }
    InstallResult result = InstallMod(ctx.dir, package);
    if (!result.installed) {
      ctx.err << result.report << '\n';
      return kExitRefused;
    }
    return kExitDone;
  });
}

int List(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "list", "takes no arguments");
  return InSession(ctx, [&] {
    for (const ModEntry& e : RefreshModList(ctx.dir)) {
      ctx.out << (e.marked ? "[x] " : "[ ] ") << e.name << '\n';
    }
    return kExitDone;
  });
}

int Mark(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
    return UsageError(ctx, "mark", "a mod name and on or off, please");
  }
  return InSession(ctx, [&] {
    std::optional<ModEntry> entry = FindEntry(RefreshModList(ctx.dir), args[0]);
    if (!entry) return NoSuchMod(ctx, args[0]);
    StoreMark(ctx.dir, entry->name, args[1] == "on");
    return kExitDone;
  });
}

template <bool kMarked>
int MarkEvery(ToolContext& ctx, const std::vector<std::string>& args) {
  std::string_view name = kMarked ? "mark-all" : "unmark-all";
  if (!args.empty()) return UsageError(ctx, name, "takes no arguments");
  return InSession(ctx, [&] {
    MarkAll(ctx.dir, RefreshModList(ctx.dir), kMarked);
    return kExitDone;
  });
}

int Invert(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "invert", "takes no arguments");
  return InSession(ctx, [&] {
    InvertMarks(ctx.dir, RefreshModList(ctx.dir));
    return kExitDone;
  });
}

int Remove(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1)
    return UsageError(ctx, "remove", "one mod name, please");
  return InSession(ctx, [&] {
    std::optional<ModEntry> entry = FindEntry(RefreshModList(ctx.dir), args[0]);
    if (!entry) return NoSuchMod(ctx, args[0]);
    EraseMod(ctx.dir, entry->name);
    return kExitDone;
  });
}

// Rebuilds gamedata from every listed mod; on failure says where before the
// message.
int RunLaunch(ToolContext& ctx, bool start_game) {
  return InSession(ctx, [&] {
    std::vector<std::string> names;
    for (ModEntry& e : RefreshModList(ctx.dir)) names.push_back(e.name);
    ReplacingPrompt prompt(ctx.dir, ctx.err);
    PatchEngine engine(ctx.dir, prompt);
    LaunchPosition at;
    ScriptWarnings warnings(ctx.err, [&] {
      return DisplayUtf8(at.name) + "/main.patch:" + std::to_string(at.line);
    });
    engine.set_warnings(&warnings);
    try {
      ApplyMods(ctx.dir, names, engine, &at);
    } catch (const Error&) {
      ctx.err << "mirvald-tool: mod '" << at.name << "', ";
      if (at.line > 0) {
        ctx.err << "main.patch line " << at.line << ":\n";
      } else {
        ctx.err << "its package:\n";
      }
      throw;
    }
    if (!start_game) return kExitDone;
    if (!StartGame(ctx.dir)) {
      ctx.err << kGameMissing << '\n';
      return kExitRefused;
    }
    return kExitDone;
  });
}

int Apply(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "apply", "takes no arguments");
  return RunLaunch(ctx, false);
}

int Launch(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "launch", "takes no arguments");
  return RunLaunch(ctx, true);
}

constexpr ToolCommand kCatalogueCommands[] = {
    {"install", "PACKAGE", "install a package (.mvmd) into the local catalogue",
     Install},
    {"list", "", "list the installed mods: [x] marked, [ ] unmarked", List},
    {"mark", "NAME on|off", "store the mark of one installed mod", Mark},
    {"mark-all", "", "mark every installed mod", MarkEvery<true>},
    {"unmark-all", "", "unmark every installed mod", MarkEvery<false>},
    {"invert", "", "invert the mark of every installed mod", Invert},
    {"remove", "NAME", "remove a mod from the catalogue (its files stay)",
     Remove},
    {"apply", "",
     "delete gamedata and run every installed mod's script, in list order",
     Apply},
    {"launch", "", "apply, then start bin\\XR_3DA.exe", Launch},
};

}  // namespace

std::span<const ToolCommand> CatalogueToolCommands() {
  return kCatalogueCommands;
}

}  // namespace mirvald
