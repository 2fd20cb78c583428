// changes, conflicts and why: what the record of the last launch
// (mirvald.changes) says about each mod's files and LTX keys.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/change_queries.h"
#include "catalogue/change_record.h"
#include "formats/json.h"
#include "platform/text.h"
#include "platform/tree_discard.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

using Event = ChangeRecord::Event;
using Kind = ChangeRecord::Kind;
using LtxOp = ChangeRecord::LtxOp;

// The entries a launch applies now, in order.
std::vector<std::string> LaunchNames(const GameFolder& dir) {
  // The order is kept, since ReadChangeRecord is given these names to hold against the record; a
  // list in another order makes the record stale.
  std::vector<std::string> names;
  for (ModEntry& e : RefreshModList(dir)) names.push_back(std::move(e.name));
  return names;
}

// The record, rebuilt first with --refresh; nullopt (the reason said) when
// there is none to read.
std::optional<ChangeRecord> Record(ToolContext& ctx, std::string_view command,
                                   int* exit_code, bool* stale) {
  // On nullopt, *exit_code is the command's result and *stale is left alone; otherwise both are
  // set and the caller goes on. The rebuild comes before the list and the record are read, so that
  // both are read as apply left them. A failed apply ends the query with apply's own exit code.
  if (ctx.Flag("refresh")) {
    const int applied = ApplyGamedata(ctx, /*need_changes=*/true);
    if (applied != kExitDone) {
      *exit_code = applied;
      return std::nullopt;
    }
  }
  WaitForDiscards();  // a record still being written
  RecordRead read = ReadChangeRecord(ctx.dir, LaunchNames(ctx.dir));
  const std::string tool = "mirvald-tool " + std::string(command) + ": ";
  // A missing or damaged record refuses the command. A stale one still answers, with a warning on
  // ctx.err, so that the answer on ctx.out stays the same and JSON stays readable.
  switch (read.state) {
    case RecordState::kMissing:
    case RecordState::kDamaged:
      ctx.err << tool
              << (read.state == RecordState::kMissing
                      ? "there is no record of changes (a launch that "
                        "rebuilds gamedata writes it)"
                      : "the record of changes is damaged and was ignored")
              << "; --refresh rebuilds gamedata first, as apply does\n";
      *exit_code = kExitRefused;
      return std::nullopt;
    case RecordState::kStale:
      ctx.err << tool << "the record of changes is older than the list ("
              << read.reason
              << "); it tells of the last launch, --refresh rebuilds "
                 "gamedata first\n";
      break;
    case RecordState::kCurrent:
      break;
  }
  *stale = read.state == RecordState::kStale;
  const ChangeRecord& r = *read.record;
  // Asked before finished, so a stopped launch gets this message whatever finished says. In both
  // messages failed_mod must be an index into r.mods.
  if (r.stopped) {
    ctx.err << tool << "the last launch was stopped after mod '"
            << DisplayUtf8(r.mods[r.failed_mod].name)
            << "'; the record tells what was done until then\n";
  } else if (!r.finished) {
    ctx.err << tool << "the last launch ended early, at mod '"
            << DisplayUtf8(r.mods[r.failed_mod].name) << "' "
            << (r.failed_line > 0 ? "line " + std::to_string(r.failed_line)
                                  : std::string("(its package)"))
            << " (" << DisplayUtf8(r.failure)
            << "); the record tells what was done until then\n";
  }
  *exit_code = kExitDone;
  // r refers into read.record, so this has to be the last use of it. The move is spelled out
  // because a member is not moved from by a plain return.
  return std::move(read.record);
}

// Names and values go through DisplayUtf8 before they are printed; paths of the record are printed
// as they are.
std::string Quote(std::string_view bytes) {
  return "'" + DisplayUtf8(bytes) + "'";
}

std::string ModName(const ChangeRecord& r, uint32_t mod) {
  return Quote(r.mods[mod].name);
}

std::string Path(const ChangeRecord& r, uint32_t path) { return r.paths[path]; }

// "gamedata\a.ltx" or "gamedata\a.ltx [section] key".
std::string Subject(const ChangeRecord& r, const Event& e) {
  std::string text = Path(r, e.at);
  if (e.kind != Kind::kLtx) return text;
  text += " [" + DisplayUtf8(e.section) + "]";
  if (e.op != LtxOp::kDeleteSection) text += " " + DisplayUtf8(e.key);
  return text;
}

std::string Value(const std::optional<std::string>& value) {
  return value ? Quote(*value) : "not there";
}

// What the event did.
std::string Action(const ChangeRecord& r, const Event& e) {
  std::string text;
  switch (e.kind) {
    case Kind::kPackage:
      // An empty package is unequal to a mod number, so it ends in the last branch, the work
      // folder. The middle case is a file that an earlier mod's package left there: in the tests B
      // copies t*.dds and takes t1.dds, which came with A.
      if (e.package == e.mod) {
        text = "from its package (" + Path(r, *e.other) + ")";
      } else if (e.package) {
        text = "from the package of " + ModName(r, *e.package) + " (" +
               Path(r, *e.other) + ", left in the work folder)";
      } else {
        text = "from the work folder (" + Path(r, *e.other) + ")";
      }
      break;
    case Kind::kCopy:
      text = "copied from " + Path(r, *e.other);
      break;
    case Kind::kMove:
      text = "moved from " + Path(r, *e.other);
      break;
    case Kind::kLtx:
      switch (e.op) {
        case LtxOp::kSet:
          // The value before is what the script found, not what the file first had: with k = 1, A
          // sets 5 and B adds 2, so B's event reads set to '7' (was '5').
          text = "set to " + Value(e.after) + " (was " + Value(e.before) + ")";
          break;
        case LtxOp::kDeleteKey:
          text = "key deleted (was " + Value(e.before) + ")";
          break;
        case LtxOp::kDeleteSection:
          text = "section erased";
          break;
      }
      break;
    case Kind::kText:
      text = "text edit";
      break;
    case Kind::kDelete:
      text = "deleted";
      break;
    case Kind::kMovedAway:
      text = "moved to " + Path(r, *e.other);
      break;
  }
  if (e.replaced) text += ", replacing the file there";
  return text;
}

// "'Mod B' line 4".
std::string Who(const ChangeRecord& r, const Event& e) {
  return ModName(r, e.mod) + " line " + std::to_string(e.line);
}

// What an undoing event did to the one it undid.
std::string Undoing(const ChangeRecord& r, const Event& undone,
                    const Event& by) {
  // The words depend on the undoing event, not on the undone one. A kind that is neither a delete
  // nor an LTX edit counts as a replacement.
  std::string what;
  if (by.kind == Kind::kDelete) {
    what = "deleted";
  } else if (by.kind != Kind::kLtx) {
    what = "replaced";
  } else if (by.op == LtxOp::kSet) {
    what = "set again to " + Value(by.after);
  } else if (by.op == LtxOp::kDeleteKey) {
    what = "deleted";
  } else {
    what = "erased with its section";
  }
  what += " by " + Who(r, by);
  // A moved file may be undone at its new place; the path is added then, since the line already
  // starts with the old one.
  if (by.at != undone.at) what += " at " + Path(r, by.at);
  return what;
}

std::string FateText(const ChangeRecord& r, const Event& e, const Fate& fate) {
  std::string text;
  switch (fate.kind) {
    case FateKind::kReaches:
      text = "reaches the game";
      // The event's own path is left out, as the line names it already. A file copied to
      // gamedata\a\x.txt and moved on by a later mod gives "reaches the game as gamedata\b\x.txt".
      for (uint32_t f : fate.files) {
        if (r.files[f].path != e.at) {
          text += " as " + Path(r, r.files[f].path);
        }
      }
      if (!fate.later.empty()) {
        text += "; edited later by";
        for (size_t i = 0; i < fate.later.size(); ++i) {
          text += (i > 0 ? ", " : " ") + Who(r, r.events[fate.later[i]]);
        }
      }
      break;
    case FateKind::kUndone:
      for (size_t i = 0; i < fate.by.size(); ++i) {
        text += (i > 0 ? "; " : "") + Undoing(r, e, r.events[fate.by[i]]);
      }
      break;
    case FateKind::kGone:
      text = "does not reach the game";
      break;
    case FateKind::kStaysDeleted:
      text = "reaches the game (the file is not there)";
      break;
    case FateKind::kMadeAgain:
      text = "made again by " + Who(r, r.events[fate.by[0]]);
      break;
  }
  return text;
}

// Looked up by the number of the FateKind, so the order here has to follow that enum, and a new
// enumerator needs a name here. These words are part of the JSON output; kGone is written as lost.
constexpr std::string_view kFateNames[] = {"reaches", "undone", "lost",
                                           "stays-deleted", "made-again"};

std::string KindName(const Event& e) {
  switch (e.kind) {
    case Kind::kPackage:
      return "package";
    case Kind::kCopy:
      return "copy";
    case Kind::kMove:
      return "move";
    case Kind::kLtx:
      return e.op == LtxOp::kSet         ? "ltx-set"
             : e.op == LtxOp::kDeleteKey ? "ltx-delete-key"
                                         : "ltx-erase-section";
    case Kind::kText:
      return "text";
    case Kind::kDelete:
      return "delete";
    case Kind::kMovedAway:
      return "moved-away";
  }
  return "";
}

// null stands without quotes for a key that was not there; a value that is the text null comes out
// as a quoted string.
std::string JsonValue(const std::optional<std::string>& value) {
  return value ? JsonQuote(DisplayUtf8(*value)) : "null";
}

// The fields every event has in JSON: mod, line, kind, path and the rest.
std::string JsonEvent(const ChangeRecord& r, const Event& e) {
  // The object is left open: the caller adds the closing brace, as JsonEvents does, or more fields
  // first, as Changes does with the fate.
  std::string text = "{\"mod\": " + JsonQuote(DisplayUtf8(r.mods[e.mod].name)) +
                     ", \"line\": " + std::to_string(e.line) +
                     ", \"kind\": " + JsonQuote(KindName(e)) +
                     ", \"path\": " + JsonQuote(Path(r, e.at));
  // Fields that do not apply are left out, not written as null, so a reader has to expect other,
  // package_of, section and key to be missing.
  if (e.other) text += ", \"other\": " + JsonQuote(Path(r, *e.other));
  if (e.package) {
    text +=
        ", \"package_of\": " + JsonQuote(DisplayUtf8(r.mods[*e.package].name));
  }
  if (e.kind == Kind::kLtx) {
    text += ", \"section\": " + JsonQuote(DisplayUtf8(e.section));
    if (e.op != LtxOp::kDeleteSection) {
      text += ", \"key\": " + JsonQuote(DisplayUtf8(e.key)) +
              ", \"before\": " + JsonValue(e.before) +
              ", \"after\": " + JsonValue(e.after);
    }
  }
  text += std::string(", \"replacing\": ") + (e.replaced ? "true" : "false");
  return text;
}

std::string JsonEvents(const ChangeRecord& r,
                       const std::vector<uint32_t>& events) {
  // The numbers are positions in r.events; JsonEvent leaves the brace for this loop to close.
  std::string text = "[";
  for (size_t i = 0; i < events.size(); ++i) {
    text += (i > 0 ? ", " : "") + JsonEvent(r, r.events[events[i]]) + "}";
  }
  return text + "]";
}

std::string JsonPaths(const ChangeRecord& r,
                      const std::vector<uint32_t>& files) {
  std::string text = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    text += (i > 0 ? ", " : "") + JsonQuote(Path(r, r.files[files[i]].path));
  }
  return text + "]";
}

std::string JsonHeader(const ChangeRecord& r, bool stale) {
  // Ends in a comma, so the caller must write another field after it.
  return std::string("  \"current\": ") + (stale ? "false" : "true") +
         ",\n  \"finished\": " + (r.finished ? "true" : "false") + ",\n";
}

int Changes(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError(ctx, "changes", "one mod, please");
  int code = kExitDone;
  bool stale = false;
  std::optional<ChangeRecord> record = Record(ctx, "changes", &code, &stale);
  if (!record) return code;
  const ChangeRecord& r = *record;
  ChangeIndex index(r);
  // A mod the record lacks is refused, also when it is in the list now, because the answers come
  // from the last launch. The name is matched without regard to case: the tests find B by b.
  std::optional<uint32_t> mod = index.FindMod(args[0]);
  if (!mod) {
    ctx.err << "mirvald-tool changes: the record has no mod '"
            << DisplayUtf8(args[0]) << "'\n";
    return kExitRefused;
  }
  const std::vector<uint32_t> changes = ChangesOf(index, *mod);
  if (ctx.Flag("json")) {
    ctx.out << "{\n  \"mod\": " << JsonQuote(DisplayUtf8(r.mods[*mod].name))
            << ",\n  \"package\": " << JsonQuote(r.mods[*mod].package) << ",\n"
            << JsonHeader(r, stale) << "  \"changes\": [";
    for (size_t i = 0; i < changes.size(); ++i) {
      const Fate fate = FateOf(index, changes[i]);
      ctx.out << (i > 0 ? ",\n    " : "\n    ")
              << JsonEvent(r, r.events[changes[i]]) << ", \"fate\": "
              << JsonQuote(kFateNames[static_cast<int>(fate.kind)])
              << ", \"reaches\": " << JsonPaths(r, fate.files)
              << ", \"by\": " << JsonEvents(r, fate.by)
              << ", \"edited_later_by\": " << JsonEvents(r, fate.later) << "}";
    }
    // The items bring their own leading newline, so an empty list closes on the same line as its
    // bracket.
    ctx.out << (changes.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return kExitDone;
  }
  if (changes.empty()) {
    ctx.out << "mod " << ModName(r, *mod) << " changed nothing\n";
  }
  for (uint32_t c : changes) {
    const Event& e = r.events[c];
    ctx.out << Subject(r, e) << ": line " << e.line << ": " << Action(r, e)
            << ": " << FateText(r, e, FateOf(index, c)) << '\n';
  }
  return kExitDone;
}

int Conflicts(ToolContext& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError(ctx, "conflicts", "takes no arguments");
  int code = kExitDone;
  bool stale = false;
  std::optional<ChangeRecord> record = Record(ctx, "conflicts", &code, &stale);
  if (!record) return code;
  const ChangeRecord& r = *record;
  ChangeIndex index(r);
  // The argument's type picks the query over a ChangeIndex here, not this command, which has the
  // same name.
  const std::vector<Conflict> conflicts = Conflicts(index);
  // Kept apart from the conflicts; a file can be in both lists, as when two mods set the same key
  // of an LTX file.
  const std::vector<SharedFile> shared = SharedFiles(index);
  if (ctx.Flag("json")) {
    ctx.out << "{\n" << JsonHeader(r, stale) << "  \"conflicts\": [";
    for (size_t i = 0; i < conflicts.size(); ++i) {
      // Both events are written open by JsonEvent, so the text that follows each one starts with
      // its closing brace.
      const Event& w = r.events[conflicts[i].winner];
      const Event& l = r.events[conflicts[i].loser];
      ctx.out << (i > 0 ? ",\n    " : "\n    ")
              << "{\"winner\": " << JsonEvent(r, w)
              << "}, \"loser\": " << JsonEvent(r, l)
              << "}, \"winner_reaches\": "
              << (Stands(index, conflicts[i].winner) ? "true" : "false") << "}";
    }
    ctx.out << (conflicts.empty() ? "],\n" : "\n  ],\n")
            << "  \"both_applied\": [";
    for (size_t i = 0; i < shared.size(); ++i) {
      ctx.out << (i > 0 ? ",\n    " : "\n    ") << "{\"path\": "
              << JsonQuote(Path(r, r.files[shared[i].file].path))
              << ", \"mods\": [";
      for (size_t m = 0; m < shared[i].mods.size(); ++m) {
        ctx.out << (m > 0 ? ", " : "")
                << JsonQuote(DisplayUtf8(r.mods[shared[i].mods[m]].name));
      }
      ctx.out << "]}";
    }
    ctx.out << (shared.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return kExitDone;
  }
  if (conflicts.empty()) ctx.out << "no conflicts\n";
  for (const Conflict& c : conflicts) {
    const Event& w = r.events[c.winner];
    const Event& l = r.events[c.loser];
    // A key's conflict names the key, also where a section went.
    ctx.out << Subject(r, w.kind == Kind::kLtx ? l : w) << ": " << Who(r, w)
            << " (" << Action(r, w) << ") over " << Who(r, l) << " ("
            << Action(r, l) << ")";
    // The winner undid the loser but may have been undone itself by a later event.
    if (!Stands(index, c.winner)) ctx.out << "; undone later as well";
    ctx.out << '\n';
  }
  for (const SharedFile& s : shared) {
    ctx.out << Path(r, r.files[s.file].path) << ": both applied:";
    for (size_t m = 0; m < s.mods.size(); ++m) {
      ctx.out << (m > 0 ? ", " : " ") << ModName(r, s.mods[m]);
    }
    ctx.out << '\n';
  }
  return kExitDone;
}

int Why(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 3) {
    return UsageError(ctx, "why", "a path, and a section and key if you like");
  }
  int code = kExitDone;
  bool stale = false;
  std::optional<ChangeRecord> record = Record(ctx, "why", &code, &stale);
  if (!record) return code;
  const ChangeRecord& r = *record;
  ChangeIndex index(r);
  std::optional<uint32_t> file = index.FindFile(args[0]);
  // Not a refusal: that no mod touched the path is an answer, so it goes to ctx.out and the exit
  // code is kExitDone.
  if (!file) {
    ctx.out << DisplayUtf8(args[0])
            << ": no mod made, changed or deleted it in the last launch\n";
    return kExitDone;
  }
  std::optional<std::string_view> section, key;
  if (args.size() > 1) section = args[1];
  if (args.size() > 2) key = args[2];
  // With a section and key the history holds the edits of that key and the deletes of its section;
  // the copy that brought the file is left out. With just a path the copy is there too.
  const std::vector<uint32_t> history = History(index, *file, section, key);
  const ChangeRecord::File& f = r.files[*file];
  ctx.out << Path(r, f.path)
          << (f.present ? " (in the game)" : " (not there at the end)");
  if (section) {
    ctx.out << " [" << DisplayUtf8(*section) << "]";
    if (key) ctx.out << " " << DisplayUtf8(*key);
  }
  ctx.out << '\n';
  if (history.empty()) ctx.out << "  no mod changed it\n";
  // known tells a value no event spoke of from a key that is told to be gone: both leave reads
  // empty.
  std::optional<std::string> reads;
  bool known = false;
  for (uint32_t h : history) {
    const Event& e = r.events[h];
    ctx.out << "  " << Who(r, e) << ": ";
    // A moved file keeps the history from its earlier path, and those events say where they took
    // place.
    if (e.at != f.path) ctx.out << "at " << Path(r, e.at) << ": ";
    // The heading names the key when both were given; otherwise each LTX line has to say which key
    // it is about.
    if (e.kind == Kind::kLtx && !(section && key)) {
      ctx.out << "[" << DisplayUtf8(e.section) << "]"
              << (e.op == LtxOp::kDeleteSection ? "" : " " + DisplayUtf8(e.key))
              << " ";
    }
    const Fate fate = FateOf(index, h);
    ctx.out << Action(r, e) << ": " << FateText(r, e, fate) << '\n';
    // The last reaching event decides. If A sets k to 5 and B then sets 7, A's event is undone and
    // reads becomes 7; if B erases the section, reads is empty and the last line says no such key.
    if (key && fate.kind == FateKind::kReaches) {
      reads = e.op == LtxOp::kSet ? e.after : std::nullopt;
      known = true;
    }
  }
  // Left out when the file is gone or no event told the value, as for a key no mod changed.
  if (key && f.present && known) {
    ctx.out << "the game reads: "
            << (reads ? Quote(*reads) : std::string("no such key")) << '\n';
  }
  return kExitDone;
}

constexpr ToolOption kRefresh = {
    "--refresh", "",
    "rebuild gamedata first, as apply does (without starting the game)"};
constexpr ToolOption kChangesOptions[] = {
    kRefresh,
    {"--json", "",
     "print a JSON object: mod, package, current, finished, changes (each "
     "with mod, line, kind, path, other, package_of, section, key, before, "
     "after, replacing, fate, reaches, by, edited_later_by)"},
};
constexpr ToolOption kConflictsOptions[] = {
    kRefresh,
    {"--json", "",
     "print a JSON object: current, finished, conflicts (winner, loser, "
     "winner_reaches), both_applied (path, mods)"},
};
constexpr ToolOption kWhyOptions[] = {kRefresh};

constexpr ToolCommand kChangeCommands[] = {
    {"changes", "NAME",
     "every file and LTX key that a mod changed in the last launch, and "
     "whether that reaches the game or what undid it",
     Changes, kChangesOptions},
    {"conflicts", "",
     "every change of a mod that a later mod undid (a file replaced or "
     "deleted, a key set again or deleted), and the files where several "
     "mods' changes are both applied",
     Conflicts, kConflictsOptions},
    {"why", "PATH [SECTION [KEY]]",
     "the history of a file (or one LTX section or key) through the last "
     "launch, with the values",
     Why, kWhyOptions},
};

}  // namespace

std::span<const ToolCommand> ChangeToolCommands() { return kChangeCommands; }

}  // namespace mirvald
