// install, list, mark, mark-all, unmark-all, invert, remove, apply and
// launch: the local catalogue and the game launch from the command line.
// Each command runs as one session of the window would: the three folders
// are created first, and the work folder is removed at the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "catalogue/game_settings.h"
#include "catalogue/launch.h"
#include "formats/ini_file.h"
#include "formats/json.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "platform/tree_discard.h"
#include "tool/status_line.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

// Start-up's folders for the length of one command, and the close's removal
// of the work folder at its end, however it ends.
class Session {
 public:
  // The reference is kept, so the GameFolder has to outlive the Session. InSession passes ctx.dir,
  // which belongs to the caller and does.
  explicit Session(const GameFolder& dir) : dir_(dir) {
    CreateWorkFolders(dir_);
  }
  // Runs on a normal return and on a thrown Error alike. The catch is needed because a destructor
  // is noexcept by default: an Error that escaped here would end the process and lose the
  // command's exit code.
  ~Session() {
    try {
      RemoveWorkFolder(dir_);
    } catch (const Error&) {
      // Not reported, as at the close of the window.
    }
    // The deletions that went on in the background end with the command.
    WaitForDiscards();
  }
  // A copy would have a destructor of its own and remove the work folder while the other Session
  // still needs it.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  const GameFolder& dir_;
};

// Runs body inside a session; an Error becomes the error box's text on
// stderr and exit code 1.
template <typename Body>
int InSession(ToolContext& ctx, Body&& body) {
  // Asked before the Session exists, so a command run in some other folder creates nothing there.
  // The test relies on kExitDone being 0: only a refusal takes the return.
  if (int refused = RefuseOutsideGameFolder(ctx)) return refused;
  Session session(ctx.dir);
  // The try stands inside the Session's scope: the body's result or the error text is settled
  // first, and the work folder goes afterwards, when the Session is destroyed.
  try {
    return body();
  } catch (const Error& e) {
    ctx.err << ErrorBoxText(e) << '\n';
    return kExitFailure;
  }
}

// Returns a copy, not a pointer into entries: callers pass the temporary list of RefreshModList,
// which is gone once the statement ends. nullopt means that no name and no file name matched.
std::optional<ModEntry> FindEntry(const GameFolder& dir,
                                  const std::vector<ModEntry>& entries,
                                  std::string_view name) {
  std::optional<size_t> at = FindEntryIndex(dir, entries, name);
  if (!at) return std::nullopt;
  return entries[*at];
}

// Two lower-case digits per byte, high half first: 0xCE gives 12 and 14, so "ce". The cast to
// unsigned char matters where char is signed: there 0xCE would be negative, and so would the index
// into kHex.
std::string HexBytes(std::string_view bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// list --json: one object per entry, in list order, every text as the
// window shows it.
void PrintJson(ToolContext& ctx, const std::vector<ModEntry>& entries) {
  // ModEntry's name serves as the section of the mod list, in its stored bytes. DisplayUtf8 is
  // applied only to what is printed; a converted name would miss the section of a mod stored in
  // another encoding.
  TIniFile ini(ctx.dir, std::string(kModList));
  constexpr std::pair<const char*, std::string_view> kFields[] = {
      {"file_name", kFileNameKey},
      {"type", kTypeKey},
      {"author", kAuthorKey},
      {"version", kVersionKey},
      {"game_version", kGameVersionKey}};
  ctx.out << '[';
  for (size_t i = 0; i < entries.size(); ++i) {
    const ModEntry& e = entries[i];
    // The separator goes before an object, not after it, so the last one has no trailing comma.
    // Together with the closing line, an empty list prints as [] on one line.
    ctx.out << (i == 0 ? "\n" : ",\n") << "  {\"position\": " << i + 1
            << ", \"name\": " << JsonQuote(DisplayUtf8(e.name));
    // Such a name is shown converted, and the shown text no longer tells which bytes are stored.
    // The hex gives them to a script; a name that is valid UTF-8 gets no such field.
    if (!IsValidUtf8(e.name)) {
      ctx.out << ", \"name_hex\": \"" << HexBytes(e.name) << '"';
    }
    ctx.out << ", \"marked\": " << (e.marked ? "true" : "false");
    // A key missing from the list reads as the empty default, so the five fields are present in an
    // object even when they have no value.
    for (const auto& [field, key] : kFields) {
      ctx.out << ", \"" << field << "\": "
              << JsonQuote(DisplayUtf8(ini.ReadString(e.name, key, "")));
    }
    ctx.out << '}';
  }
  ctx.out << (entries.empty() ? "]\n" : "\n]\n");
}

int Install(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1)
    return UsageError(ctx, "install", "one package, please");
  return InSession(ctx, [&] {
    const std::string package = ToolPath(ctx, args[0]);
    ctx.status->Show("installing " + DisplayUtf8(NativeBaseName(package)),
                     true);
    // Taken before InstallMod, as WarnInstallProblems needs the list as it was without the new
    // package.
    const std::vector<ModEntry> before = RefreshModList(ctx.dir);
    InstallResult result = InstallMod(ctx.dir, package);
    // A package that is refused, such as one already installed, is a result and not an Error: it
    // ends with kExitRefused, while an Error ends with kExitFailure in InSession.
    if (!result.installed) {
      ctx.err << result.Shown() << '\n';
      return kExitRefused;
    }
    // Only a warning: the mod is installed by now, and the command still ends with kExitDone.
    if (result.info_cut) {
      ctx.err << "mirvald-tool install: warning: info.txt holds more than a "
                 "description of 64 KiB: the description is cut\n";
    }
    WarnInstallProblems(ctx, "install", before);
    return kExitDone;
  });
}

int List(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "list", "takes no arguments");
  return InSession(ctx, [&] {
    std::vector<ModEntry> entries = RefreshModList(ctx.dir);
    // Tested first, so --json wins when --numbers is given as well; the position is in the objects
    // anyway.
    if (ctx.Flag("json")) {
      PrintJson(ctx, entries);
      return kExitDone;
    }
    const bool numbered = ctx.Flag("numbers");
    for (size_t i = 0; i < entries.size(); ++i) {
      const ModEntry& e = entries[i];
      if (numbered) ctx.out << i + 1 << ". ";
      ctx.out << (e.marked ? "[x] " : "[ ] ") << DisplayUtf8(e.name) << '\n';
    }
    return kExitDone;
  });
}

int Mark(ToolContext& ctx, const std::vector<std::string>& args) {
  // Checked before the session starts, so a mistyped command creates no folders. It also leaves
  // only two values for args[1], which is why comparing it with "on" is enough below.
  if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
    return UsageError(ctx, "mark", "a mod name and on or off, please");
  }
  return InSession(ctx, [&] {
    std::optional<ModEntry> entry =
        FindEntry(ctx.dir, RefreshModList(ctx.dir), args[0]);
    if (!entry) return NoSuchMod(ctx, args[0]);
    // Stores under entry->name, not under args[0]: the user may have typed the file name, other
    // letter case or another encoding, and none of these need be the stored name.
    StoreMark(ctx.dir, entry->name, args[1] == "on");
    return kExitDone;
  });
}

// The template argument makes two plain functions with the signature the command table wants, so
// mark-all and unmark-all share one body without a further parameter.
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
    std::optional<ModEntry> entry =
        FindEntry(ctx.dir, RefreshModList(ctx.dir), args[0]);
    if (!entry) return NoSuchMod(ctx, args[0]);
    // As in Mark, the stored name is passed on, not the typed one.
    EraseMod(ctx.dir, entry->name);
    return kExitDone;
  });
}

// Rebuilds gamedata from every listed mod; on failure says where before the
// message.
int RunLaunch(ToolContext& ctx, bool start_game, bool need_changes = false) {
  // The body of apply, launch and ApplyGamedata. The steps run in a fixed order: options, session,
  // check of the mods, ApplyMods, the --strict verdict, and only then the game.
  LaunchOptions options;
  options.need_changes = need_changes;
  // Warnings come from running the scripts: under --strict they run even
  // when gamedata is up to date.
  const bool strict_only = ctx.Flag("strict") && !ctx.Flag("full");
  options.full = ctx.Flag("full") || ctx.Flag("strict");
  if (ctx.Flag("marked-only") && ctx.Flag("all")) {
    return UsageError(ctx, start_game ? "launch" : "apply",
                      "--marked-only or --all, not both");
  }
  return InSession(ctx, [&] {
    // A flag beats the config, and the config is read only when neither flag is given. With --all
    // the first test is false and the second stops at the flag, so marked_only is false whatever
    // MarkedOnly would say.
    options.marked_only =
        ctx.Flag("marked-only") || (!ctx.Flag("all") && MarkedOnly(ctx.dir));
    // Comes before anything touches gamedata, so a refusal here leaves it as it was.
    if (int refused = CheckLaunchProblems(ctx, start_game ? "launch" : "apply",
                                          options.marked_only);
        refused != kExitDone) {
      return refused;
    }
    std::vector<std::string> names =
        LaunchNames(RefreshModList(ctx.dir), options.marked_only);
    ReplacingPrompt prompt(ctx.dir, ctx.err);
    PatchEngine engine(ctx.dir, prompt);
    // Shared state: ApplyMods writes the current mod and script line through &at, and both the
    // warnings' prefix and the catch block read it. It is declared outside the try so that it
    // still holds the failing place there.
    LaunchPosition at;
    ScriptWarnings warnings(ctx.err, [&] {
      return DisplayUtf8(at.name) + "/main.patch:" + std::to_string(at.line);
    });
    // The engine is given a pointer, so warnings has to live until ApplyMods has returned.
    engine.set_warnings(&warnings);
    LaunchReport report;
    // Which of the two it is, and where the user's own files went: said
    // once, before the first package when there is one; again where adding
    // mods gives way to a rebuild.
    bool told = false;
    bool told_adding = false;
    // Reads report at the time of the call, as ApplyMods fills it. Say one mod is added: the first
    // call prints "adding 1 mod" and sets told_adding. If ApplyMods then rebuilds instead,
    // appended is 0 and the next call speaks once more; that clears told_adding, so later calls
    // are silent.
    auto tell = [&] {
      if (told && !(told_adding && report.appended == 0)) return;
      told = true;
      told_adding = report.appended > 0;
      if (!report.rebuilt) {
        ctx.err << "gamedata is up to date\n";
        return;
      }
      if (report.appended > 0) {
        ctx.err << "adding " << report.appended
                << (report.appended == 1 ? " mod" : " mods")
                << " to gamedata\n";
      } else if (!report.reason.empty()) {
        // Under --strict alone the reason in the report would speak of a full rebuild that the
        // user did not ask for by name.
        ctx.err << "rebuilding gamedata: "
                << (strict_only ? "--strict runs every script" : report.reason)
                << '\n';
      }
      if (!report.saved.empty()) {
        ctx.err << "files of gamedata that mirvald did not make were moved "
                   "to "
                << report.saved << '\n';
      }
    };
    LaunchProgress progress = [&](const LaunchStep& step) {
      // Called ahead of the check of the status line, so the message about the rebuild is printed
      // even when no progress is shown.
      tell();
      if (!ctx.status->enabled()) return true;
      std::string text = "package " + std::to_string(step.index) + " of " +
                         std::to_string(step.count) + ": " +
                         DisplayUtf8(step.name);
      if (step.line > 0) text += ", line " + std::to_string(step.line);
      ctx.status->Show(text, step.line == 0);
      return true;
    };
    try {
      ApplyMods(ctx.dir, names, engine, &at, progress, options, &report);
      // Covers a run in which progress was never called, such as one with nothing to do. After an
      // earlier message it prints nothing.
      tell();
    } catch (const Error&) {
      // A failure may come before the first progress call; the user still reads what was being
      // done before reading what went wrong.
      tell();
      ctx.err << "mirvald-tool: mod '" << DisplayUtf8(at.name) << "', ";
      if (at.line > 0) {
        ctx.err << "main.patch line " << at.line << ":\n";
      } else {
        ctx.err << "its package:\n";
      }
      // InSession prints the error's text and returns the exit code, so the text follows directly
      // on the place named above.
      throw;
    }
    // Judged after all scripts have run, so the warnings are complete, and before StartGame, so a
    // failed --strict starts no game.
    if (int outcome = StrictOutcome(ctx, warnings); outcome != kExitDone) {
      return outcome;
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

// The code asks for an option by its long name without the dashes: -n and --numbers are both
// ctx.Flag("numbers").
constexpr ToolOption kListOptions[] = {
    {"--json", "",
     "print a JSON array of objects: position (from 1, the load order), name, "
     "name_hex (the stored bytes, where they are no UTF-8), marked, "
     "file_name, type, author, version, game_version"},
    {"-n,--numbers", "", "print each entry's position first: N. [x] Name"},
};

constexpr ToolOption kQuiet[] = {kQuietOption};

// Shared by apply and launch, as both end in RunLaunch, which reads these flags.
constexpr ToolOption kLaunchOptions[] = {
    kQuietOption,
    {"--strict", "",
     "warnings fail the command (exit 1) once every script has run (they run "
     "even when gamedata is up to date); launch then starts no game; "
     "requirements of the mods that are not met fail it before anything is "
     "done"},
    {"--full", "", "rebuild gamedata even when it is up to date"},
    {"--marked-only", "",
     "apply only the marked mods this time, whatever config says"},
    {"--all", "", "apply every listed mod this time, whatever config says"},
};

// The dispatch table. A row holds the name, the arguments for the usage line, the help text, the
// handler and, where there are some, the options. The name must agree with the one the handler
// passes to UsageError.
constexpr ToolCommand kCatalogueCommands[] = {
    {"install", "PACKAGE", "install a package (.mvmd) into the local catalogue",
     Install, kQuiet},
    {"list", "",
     "list the installed mods in load order: [x] marked, [ ] unmarked", List,
     kListOptions},
    {"mark", "NAME on|off",
     "store the mark of one installed mod (NAME: its name or file name)", Mark},
    {"mark-all", "", "mark every installed mod", MarkEvery<true>},
    {"unmark-all", "", "unmark every installed mod", MarkEvery<false>},
    {"invert", "", "invert the mark of every installed mod", Invert},
    {"remove", "NAME",
     "remove a mod from the catalogue (its files stay; NAME: its name or file "
     "name)",
     Remove},
    {"apply", "",
     "rebuild gamedata: run every installed mod's script (only the marked "
     "ones under config marked-only on), in list order, after moving the "
     "files of gamedata that mirvald did not make to gamedata.saved "
     "(skipped when nothing changed since the last launch)",
     Apply, kLaunchOptions},
    {"launch", "", "apply, then start bin\\XR_3DA.exe", Launch, kLaunchOptions},
};

}  // namespace

// Goes through the same path as apply, so the flags --strict, --full, --marked-only and --all
// count here too where ctx has them. It never starts the game.
int ApplyGamedata(ToolContext& ctx, bool need_changes) {
  return RunLaunch(ctx, false, need_changes);
}

// Four passes from the best kind of match to the weakest: exact name, folded name, exact file
// name, folded file name. Each goes through the whole list before the next begins, so a better
// match further down beats a weaker one higher up. Within a pass the first entry in list order
// wins.
std::optional<size_t> FindEntryIndex(const GameFolder& dir,
                                     const std::vector<ModEntry>& entries,
                                     std::string_view name) {
  const std::string key = FoldedName(name);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return i;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (FoldedName(entries[i].name) == key) return i;
  }
  // The file names are read from the list only when no mod name matched.
  TIniFile ini(dir, std::string(kModList));
  std::vector<std::string> file_names;
  for (const ModEntry& e : entries) {
    file_names.push_back(ini.ReadString(e.name, kFileNameKey, ""));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    // A mod with no file name is passed over; otherwise an empty argument would pick it.
    if (!file_names[i].empty() && file_names[i] == name) return i;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!file_names[i].empty() && FoldedName(file_names[i]) == key) return i;
  }
  return std::nullopt;
}

int NoSuchMod(ToolContext& ctx, std::string_view name) {
  ctx.err << "mirvald-tool: no installed mod named '" << name << "'\n";
  return kExitRefused;
}

// The span refers to a constexpr array at namespace scope, so it stays valid for the whole run.
std::span<const ToolCommand> CatalogueToolCommands() {
  return kCatalogueCommands;
}

// Returns kExitDone when the folder will do, so callers can use the result directly as a
// condition.
int RefuseOutsideGameFolder(ToolContext& ctx) {
  if (LooksLikeGameFolder(ctx.dir)) return kExitDone;
  ctx.err << "mirvald-tool: " << ctx.dir.root()
          << " does not look like a game folder (it has no bin\\XR_3DA.exe, "
             "no modlist.ini and no mods\\); run the command in the game "
             "folder, or name it: mirvald-tool -C GAME_FOLDER ...\n";
  return kExitRefused;
}

// InSession is a template local to this file; this wrapper with a std::function lets other files
// run their commands under the same rules.
int RunInSession(ToolContext& ctx, const std::function<int()>& body) {
  return InSession(ctx, body);
}

}  // namespace mirvald
