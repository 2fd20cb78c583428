/*
 * Judges a stored record of changes against the present list of mods and answers which recorded
 * events still show in the game's files. ReadChangeRecord parses the record and compares its mods
 * with the packages on disk. ChangeIndex turns a record into two lookups by event, where its work
 * reaches and what undid it, and the free functions answer from these. Mods, files and events
 * travel as plain indexes into the record's vectors, so they mean nothing apart from that record.
 */
#include "catalogue/change_queries.h"

#include <algorithm>
#include <set>
#include <utility>

#include "catalogue/launch.h"
#include "platform/file_facts.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/text.h"

namespace mirvald {
namespace {

using Kind = ChangeRecord::Kind;

// A path as scripts write it, in one form: no '.\', '\' between elements,
// each element folded.
std::string PathKey(std::string_view path) {
  // Empty elements are dropped like ".", so doubled, leading and trailing separators do not
  // matter: ".\a//b/" gives "a\b". ".." is kept as an ordinary element and not resolved.
  std::string key;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (!element.empty() && element != ".") {
      if (!key.empty()) key += '\\';
      key += FoldedName(element);
    }
    start = end + 1;
  }
  return key;
}

std::string BaseName(std::string_view package) {
  size_t cut = package.find_last_of("\\/");
  std::string_view name =
      cut == std::string_view::npos ? package : package.substr(cut + 1);
  if (name.ends_with(".mvmd")) name.remove_suffix(5);
  return std::string(name);
}

bool SameName(std::string_view a, std::string_view b) {
  return FoldedCopy(TrimBlanks(a)) == FoldedCopy(TrimBlanks(b));
}

}  // namespace

RecordRead ReadChangeRecord(const GameFolder& dir,
                            const std::vector<std::string>& names) {
  // The state starts as kMissing, so a file that cannot be resolved or read comes back as missing;
  // only text that was read but does not parse is kDamaged.
  RecordRead read;
  std::optional<std::string> native = dir.Resolve(kChangesFile);
  std::string text;
  int error = 0;
  if (!native || !ReadWholeFile(*native, &text, &error)) return read;
  read.record = ParseChanges(text);
  if (!read.record) {
    read.state = RecordState::kDamaged;
    return read;
  }
  const std::vector<LaunchJournal::Entry> now = LaunchPackagePaths(dir, names);
  const std::vector<ChangeRecord::Mod>& then = read.record->mods;
  const size_t reached = then.size();
  // A finished launch must match the list's length exactly. One that ended early may have reached
  // fewer mods: a record of 1 mod still fits a list of 2, but not an empty one.
  if (read.record->finished ? now.size() != reached : now.size() < reached) {
    read.state = RecordState::kStale;
    read.reason = "the list of mods changed";
    return read;
  }
  for (size_t i = 0; i < reached; ++i) {
    if (now[i].name != then[i].name || now[i].package != then[i].package) {
      read.state = RecordState::kStale;
      read.reason = "the list of mods changed";
      return read;
    }
    FileFacts facts;
    std::optional<std::string> package = dir.Resolve(then[i].package);
    if (package) ReadFacts(*package, true, &facts);
    // A package that is not there counts as size 0 and time 0, as the record stores it, so one
    // absent both then and now is no change.
    const bool there = facts.kind == EntryKind::kFile;
    if ((there ? facts.size : 0) != then[i].size ||
        (there ? facts.modified_ns : 0) != then[i].modified_ns) {
      read.state = RecordState::kStale;
      read.reason = "package " + then[i].package + " changed";
      return read;
    }
  }
  read.state = RecordState::kCurrent;
  return read;
}

// Fills both tables once, using the record's indexes unchecked; ParseChanges refuses indexes out
// of range. The record must not change afterwards.
ChangeIndex::ChangeIndex(const ChangeRecord& record)
    : record_(record),
      reaches_(record.events.size()),
      undone_by_(record.events.size()) {
  for (uint32_t e = 0; e < record.events.size(); ++e) {
    for (uint32_t undone : record.events[e].ended) {
      undone_by_[undone].push_back(e);
    }
  }
  for (uint32_t f = 0; f < record.files.size(); ++f) {
    const ChangeRecord::File& file = record.files[f];
    if (!file.present) continue;
    const std::vector<uint32_t> live(file.events.begin() + file.live,
                                     file.events.end());
    // Only this file's live events count as undoing here. An event undone at one name may still
    // reach the game through a copy made earlier, so undone_by_ alone could not decide this.
    std::set<uint32_t> undone;
    for (uint32_t e : live) {
      for (uint32_t u : record.events[e].ended) undone.insert(u);
    }
    for (uint32_t e : live) {
      // Files are visited in ascending order, so a repeat of f can only be the last entry, and
      // back() is enough to keep the list free of duplicates.
      if (undone.count(e) == 0 &&
          (reaches_[e].empty() || reaches_[e].back() != f)) {
        reaches_[e].push_back(f);
      }
    }
  }
}

std::vector<uint32_t> ChangeIndex::LaterEdits(uint32_t event,
                                              uint32_t file) const {
  std::vector<uint32_t> later;
  const ChangeRecord::File& f = record_.files[file];
  const uint32_t mod = record_.events[event].mod;
  // A key's later values undo it or concern other keys.
  if (record_.events[event].kind == Kind::kLtx) return later;
  // Nothing is collected until the event itself has been passed in the live part; if it is not
  // there, the result stays empty.
  bool after = false;
  for (size_t i = f.live; i < f.events.size(); ++i) {
    const uint32_t e = f.events[i];
    if (e == event) {
      after = true;
      continue;
    }
    const Kind kind = record_.events[e].kind;
    if (!after || record_.events[e].mod == mod ||
        (kind != Kind::kLtx && kind != Kind::kText)) {
      continue;
    }
    const std::vector<uint32_t>& at = reaches_[e];
    if (std::find(at.begin(), at.end(), file) != at.end()) later.push_back(e);
  }
  return later;
}

std::optional<uint32_t> ChangeIndex::FindMod(std::string_view name) const {
  const std::vector<ChangeRecord::Mod>& mods = record_.mods;
  // Each pass covers the whole list before a looser one starts, so with mods "hd" and "HD" the
  // name "HD" finds the second. Within a pass the first match wins.
  const std::string key = FoldedName(name);
  for (uint32_t i = 0; i < mods.size(); ++i) {
    if (mods[i].name == name) return i;
  }
  for (uint32_t i = 0; i < mods.size(); ++i) {
    if (FoldedName(mods[i].name) == key) return i;
  }
  for (uint32_t i = 0; i < mods.size(); ++i) {
    if (BaseName(mods[i].package) == name) return i;
  }
  for (uint32_t i = 0; i < mods.size(); ++i) {
    if (FoldedName(BaseName(mods[i].package)) == key) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> ChangeIndex::FindFile(std::string_view path) const {
  const std::string key = PathKey(path);
  if (key.empty()) return std::nullopt;
  for (uint32_t f = 0; f < record_.files.size(); ++f) {
    if (PathKey(record_.paths[record_.files[f].path]) == key) return f;
  }
  return std::nullopt;
}

std::vector<uint32_t> ChangesOf(const ChangeIndex& index, uint32_t mod) {
  std::vector<uint32_t> changes;
  const ChangeRecord& r = index.record();
  for (uint32_t e = 0; e < r.events.size(); ++e) {
    if (r.events[e].mod == mod && r.events[e].kind != Kind::kMovedAway) {
      changes.push_back(e);
    }
  }
  return changes;
}

namespace {

// The later placement or edit at a name that a deletion emptied.
std::optional<uint32_t> MadeAgain(const ChangeRecord& r, uint32_t deletion) {
  for (const ChangeRecord::File& f : r.files) {
    // A name that was filled again and then emptied once more has no present file, so the first
    // deletion also gives nullopt.
    if (f.path != r.events[deletion].at || !f.present) continue;
    return f.events[f.live];
  }
  return std::nullopt;
}

}  // namespace

bool Stands(const ChangeIndex& index, uint32_t event) {
  const ChangeRecord& r = index.record();
  // A deletion leaves no file for its work to reach, so it is judged by whether its name is still
  // empty at the end.
  if (r.events[event].kind == Kind::kDelete) return !MadeAgain(r, event);
  return !index.ReachesAt(event).empty();
}

Fate FateOf(const ChangeIndex& index, uint32_t event) {
  const ChangeRecord& r = index.record();
  Fate fate;
  if (r.events[event].kind == Kind::kDelete) {
    if (std::optional<uint32_t> again = MadeAgain(r, event)) {
      fate.kind = FateKind::kMadeAgain;
      fate.by.push_back(*again);
    } else {
      fate.kind = FateKind::kStaysDeleted;
    }
    return fate;
  }
  fate.files = index.ReachesAt(event);
  // Reaching the game somewhere goes before being undone elsewhere: an event replaced at one name
  // but alive in a copy is kReaches, and by stays empty.
  if (!fate.files.empty()) {
    fate.kind = FateKind::kReaches;
    for (uint32_t f : fate.files) {
      for (uint32_t e : index.LaterEdits(event, f)) fate.later.push_back(e);
    }
    return fate;
  }
  fate.by = index.UndoneBy(event);
  fate.kind = fate.by.empty() ? FateKind::kGone : FateKind::kUndone;
  return fate;
}

std::vector<Conflict> Conflicts(const ChangeIndex& index) {
  std::vector<Conflict> conflicts;
  const ChangeRecord& r = index.record();
  for (uint32_t w = 0; w < r.events.size(); ++w) {
    // One pair of mods once per event.
    std::set<uint32_t> losers;
    for (uint32_t l : r.events[w].ended) {
      if (r.events[l].mod == r.events[w].mod) continue;
      // A key that an earlier mod only deleted is no loss of its work.
      if (r.events[w].kind == Kind::kLtx &&
          r.events[l].op != ChangeRecord::LtxOp::kSet) {
        // This skip comes before the insert below, so a key the mod only deleted does not use up
        // its place, and a key it set can still be reported.
        continue;
      }
      // Only the first loser of each mod is kept. If event 3 of mod 1 ended event 0 of mod 0 and
      // events 1 and 2 of mod 2, the pairs are {3, 0} and {3, 1}.
      if (losers.insert(r.events[l].mod).second) conflicts.push_back({w, l});
    }
  }
  return conflicts;
}

std::vector<uint32_t> OverriddenBy(const ChangeIndex& index, uint32_t mod) {
  // The ordered set drops repeats and yields list order. Conflicts walks the whole record on each
  // call, so asking mod by mod repeats that work.
  std::set<uint32_t> mods;
  for (const Conflict& c : Conflicts(index)) {
    if (index.record().events[c.winner].mod == mod) {
      mods.insert(index.record().events[c.loser].mod);
    }
  }
  return {mods.begin(), mods.end()};
}

std::vector<uint32_t> Overriding(const ChangeIndex& index, uint32_t mod) {
  std::set<uint32_t> mods;
  for (const Conflict& c : Conflicts(index)) {
    if (index.record().events[c.loser].mod == mod) {
      mods.insert(index.record().events[c.winner].mod);
    }
  }
  return {mods.begin(), mods.end()};
}

std::vector<SharedFile> SharedFiles(const ChangeIndex& index) {
  std::vector<SharedFile> shared;
  const ChangeRecord& r = index.record();
  for (uint32_t f = 0; f < r.files.size(); ++f) {
    const ChangeRecord::File& file = r.files[f];
    if (!file.present) continue;
    std::set<uint32_t> mods;
    for (size_t i = file.live; i < file.events.size(); ++i) {
      const uint32_t e = file.events[i];
      // What made the file, and the edits; copies and moves on the way only
      // brought it here.
      const Kind kind = r.events[e].kind;
      if (i != file.live && kind != Kind::kLtx && kind != Kind::kText) {
        continue;
      }
      // An edit in the live part may have been undone by a later one, so it counts only if it
      // reaches this very file.
      const std::vector<uint32_t>& at = index.ReachesAt(e);
      if (std::find(at.begin(), at.end(), f) != at.end()) {
        mods.insert(r.events[e].mod);
      }
    }
    if (mods.size() > 1) shared.push_back({f, {mods.begin(), mods.end()}});
  }
  return shared;
}

std::vector<uint32_t> History(const ChangeIndex& index, uint32_t file,
                              std::optional<std::string_view> section,
                              std::optional<std::string_view> key) {
  std::vector<uint32_t> history;
  const ChangeRecord& r = index.record();
  for (uint32_t e : r.files[file].events) {
    const ChangeRecord::Event& event = r.events[e];
    // A key given without a section has no effect, since it is looked at only in here.
    if (section) {
      if (event.kind != Kind::kLtx || !SameName(event.section, *section)) {
        continue;
      }
      // Erasing a section takes its keys along, so that event belongs to the key's history and its
      // own key is not compared.
      if (key && event.op != ChangeRecord::LtxOp::kDeleteSection &&
          !SameName(event.key, *key)) {
        continue;
      }
    }
    history.push_back(e);
  }
  return history;
}

}  // namespace mirvald
