/*
 * Turns a LaunchJournal into sealed text made of lines, hashes what a script found under a name,
 * and lists the entries of a folder tree. A list comes from a walk of the whole tree, shared among
 * threads, or from an earlier list: LookAgain reads the changed places from disk, and PutTogether
 * merges them in without touching the disk. Both search the earlier list by WalkOrder, so it has
 * to be in that order already. The same text form of a file's facts goes into the journal and into
 * the hashed text.
 */
#include "catalogue/launch_journal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "catalogue/record_fields.h"
#include "platform/content_hash.h"
#include "platform/game_folder.h"
#include "platform/helper_threads.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added later. The return after it covers a value outside the enum.
char KindLetter(EntryKind kind) {
  switch (kind) {
    case EntryKind::kMissing:
      return 'm';
    case EntryKind::kFile:
      return 'f';
    case EntryKind::kFolder:
      return 'd';
    case EntryKind::kLink:
      return 'l';
    case EntryKind::kOther:
      return 'o';
  }
  return 'o';
}

template <typename T>
void AppendNumber(std::string* out, T value) {
  // A 64-bit integer takes at most 20 characters, sign included. to_chars writes no terminator, so
  // the pointer it returns marks the end.
  char digits[24];
  out->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A read-only file of 12 bytes with modified_ns -5, device 3 and id 99 becomes "f 12 -5 3 99 1".
// Fingerprint hashes this text too, so changing its form makes fingerprints in older journals stop
// matching.
void AppendFacts(std::string* out, const FileFacts& f) {
  *out += KindLetter(f.kind);
  *out += ' ';
  AppendNumber(out, f.size);
  *out += ' ';
  AppendNumber(out, f.modified_ns);
  *out += ' ';
  AppendNumber(out, f.device);
  *out += ' ';
  AppendNumber(out, f.id);
  *out += f.read_only ? " 1" : " 0";
}

std::string FactsText(const FileFacts& f) {
  std::string text;
  AppendFacts(&text, f);
  return text;
}

}  // namespace

// Each record is one line: a leading word, then fields parted by single spaces. Names, paths and
// buffer lines are escaped, since a space or line break in them would split a field or a record.
std::string FormatJournal(const LaunchJournal& j) {
  std::string text(kJournalHeader);
  text += '\n';
  auto flag = [](bool b) { return b ? " 1" : " 0"; };
  // Each flag brings its own leading space: with only work_was_empty and gamedata_plain false the
  // line is "flags 1 0 1 1 0". UnfinishedJournal counts on header, flags and mode being the first
  // three lines.
  text += std::string("flags") + flag(j.fresh_start) + flag(j.work_was_empty) +
          flag(j.wrote_outside) + flag(j.gamedata_exists) +
          flag(j.gamedata_plain) + '\n';
  text += j.marked_only ? "mode marked\n" : "mode all\n";
  if (!j.finished) text += "unfinished\n";
  for (const auto& e : j.entries) {
    text +=
        "entry " + EscapeField(e.name) + ' ' + EscapeField(e.package) + '\n';
  }
  for (const auto& p : j.packages) {
    text += "package " + EscapeField(p.path) + ' ' + HashText(p.hash) + ' ' +
            FactsText(p.facts) + '\n';
  }
  for (const auto& r : j.reads) {
    text += std::string("read ") + (r.tree ? 't' : 'f') + ' ' +
            EscapeField(r.name) + ' ' + HashText(r.fingerprint) + '\n';
  }
  // About the bytes of the bulk: a line for each file and work entry.
  text.reserve(text.size() + j.gamedata.size() * 80 + j.work.size() * 24);
  for (const auto& f : j.gamedata) {
    text += "file ";
    AppendEscaped(&text, f.path);
    text += ' ';
    AppendFacts(&text, f.facts);
    text += '\n';
  }
  // The work entries are written only together with an engine state; without one, j.work is left
  // out. The engine line ends with the number of "text" lines that follow it.
  if (j.engine) {
    const EngineState& e = *j.engine;
    text += "engine " + EscapeField(e.ltx_file) + ' ' +
            EscapeField(e.ltx_section) + flag(e.ltx_section_chosen) +
            flag(e.text.loaded) + flag(e.text.lines_hold_no_breaks) + ' ' +
            EscapeField(e.text.file_name) + ' ' +
            std::to_string(e.text.lines.size()) + '\n';
    for (const std::string& line : e.text.lines) {
      text += "text " + EscapeField(line) + '\n';
    }
    for (const auto& w : j.work) {
      text += w.folder ? "work d" : "work f";
      text += flag(w.read_only);
      text += ' ';
      AppendEscaped(&text, w.name);
      text += '\n';
    }
  }
  return Sealed(std::move(text));
}

// Edits the text without parsing it: the seal comes off, the line goes in, and a new seal is made
// for the changed bytes. Where Unsealed gives nothing, the body is empty and no line is added.
std::string UnfinishedJournal(std::string_view text) {
  std::string body(Unsealed(text).value_or(std::string_view()));
  // After the header, the flags and the mode.
  size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) {
    at = body.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  // The 11 characters are "unfinished" and its line break. A journal already marked stays as it
  // is, so marking twice adds one line only.
  if (at != std::string::npos && body.compare(at, 11, "unfinished\n") != 0) {
    body.insert(at, "unfinished\n");
  }
  return Sealed(std::move(body));
}

uint64_t Fingerprint(const GameFolder& dir, std::string_view name, bool tree) {
  std::string text;
  // The error code is part of the text, so a failed read differs from a good one with the same
  // facts. Callers ask with follow false and then true, which covers a link as well as what it
  // leads to.
  auto add_facts = [&text](const std::string& path, bool follow) {
    FileFacts f;
    int error = ReadFacts(path, follow, &f);
    text += FactsText(f) + ' ' + std::to_string(error) + '\n';
  };
  const SplitName split = SplitLast(name);
  // The pattern itself is not applied: for "*.ogg" a new .txt file in the folder changes the
  // fingerprint as well. That can cause a needless rebuild but misses no matching file.
  if (tree && HasWildcard(split.last)) {
    std::optional<std::string> folder =
        split.folder.empty() ? std::optional<std::string>(dir.root())
                             : dir.Resolve(split.folder);
    text += "wildcard\n";
    if (folder) {
      text += *folder + '\n';
      add_facts(*folder, true);
      for (const std::string& entry : ListFolder(*folder)) {
        text += entry + '\n';
        add_facts(JoinNative(*folder, entry), false);
        add_facts(JoinNative(*folder, entry), true);
      }
    }
    return HashBytes(text);
  }
  std::optional<std::string> native = dir.Resolve(name);
  // A name with no native path gets a fixed hash, so it matches for as long as it stays that way.
  if (!native) return HashBytes("none");
  text += *native + '\n';
  add_facts(*native, false);
  add_facts(*native, true);
  if (tree && IsFolder(*native)) {
    WalkTree(*native, [&](const std::string& relative, const FileFacts& f) {
      text += relative + ' ' + FactsText(f) + '\n';
    });
  }
  return HashBytes(text);
}

namespace {

// A piece of the walk of a tree: an entry, and for a folder that is not
// split further, everything below it.
struct WalkPart {
  LaunchJournal::File entry;
  bool walk = false;  // its facts and what is below are still to be read
  std::vector<LaunchJournal::File> below;
  bool readable = true;
};

// The parts of the folder at native (relative names after prefix), its
// folders split down to `levels` more levels, in the order of one walk.
// False when a folder could not be listed.
bool SplitWalk(const std::string& native, const std::string& prefix, int levels,
               std::vector<WalkPart>* parts) {
  bool readable = true;
  for (ListedEntry& e : ListFolderKinds(native, &readable)) {
    WalkPart part;
    part.entry.path = prefix + e.name;
    // SnapshotTree starts with levels 1: "config" is split here, while "config/weapons", reached
    // with levels 0, becomes one part that a thread walks whole.
    if (levels == 0 || e.kind != EntryKind::kFolder) {
      part.walk = true;
      parts->push_back(std::move(part));
      continue;
    }
    const std::string path = JoinNative(native, e.name);
    // Folders compare by their kind alone.
    part.entry.facts.kind = EntryKind::kFolder;
    const std::string relative = part.entry.path + "/";
    // An index, not a reference, because the recursion appends to the same vector and may move its
    // elements. The assignment evaluates its right side first, so the element is looked up after
    // the recursion.
    const size_t at = parts->size();
    parts->push_back(std::move(part));
    (*parts)[at].readable = SplitWalk(path, relative, levels - 1, parts);
  }
  return readable;
}

}  // namespace

// A missing folder gives an empty list with plain true. plain turns false for a link, but also for
// an entry of another odd kind and for a folder or facts that could not be read.
std::vector<LaunchJournal::File> SnapshotTree(const std::string& native,
                                              bool* plain) {
  std::vector<LaunchJournal::File> files;
  *plain = true;
  if (!IsFolder(native)) return files;
  // The folders of the first two levels are walked side by side, then put
  // together in the order one walk would give.
  std::vector<WalkPart> parts;
  // Two levels: deeper, the pieces cost more than they share out (under
  // Wine, whose server takes every request in turn, three levels cost three
  // times two).
  if (!SplitWalk(native, "", 1, &parts)) *plain = false;
  std::atomic<size_t> next{0};
  auto work = [&] {
    // fetch_add hands each index to one thread, and a thread writes only to the part it took. The
    // vector itself does not change size meanwhile, so no lock is needed.
    for (size_t i; (i = next.fetch_add(1)) < parts.size();) {
      WalkPart& part = parts[i];
      if (!part.walk) continue;
      const std::string path = JoinNativeElements(native, part.entry.path);
      if (ReadFacts(path, false, &part.entry.facts) != 0) {
        part.readable = false;
        continue;
      }
      if (part.entry.facts.kind != EntryKind::kFolder) continue;
      part.readable =
          WalkTree(path, [&](const std::string& relative, const FileFacts& f) {
            part.below.push_back({part.entry.path + "/" + relative, f});
          });
    }
  };
  {
    // The calling thread runs work too, so the parts get done even where no helper starts. The
    // parts are joined only after this block has ended the helpers.
    HelperThreads helpers(
        std::min<unsigned>(UsableCores(), static_cast<unsigned>(parts.size())),
        work);
    work();
  }
  size_t count = 0;
  for (const WalkPart& part : parts) count += 1 + part.below.size();
  files.reserve(count);
  for (WalkPart& part : parts) {
    if (!part.readable) *plain = false;
    if (part.entry.facts.kind == EntryKind::kMissing) continue;
    files.push_back(std::move(part.entry));
    for (LaunchJournal::File& f : part.below) files.push_back(std::move(f));
  }
  for (const LaunchJournal::File& f : files) {
    if (f.facts.kind != EntryKind::kFile && f.facts.kind != EntryKind::kFolder)
      *plain = false;
  }
  return files;
}

// Names are folded once each instead of at each comparison. The stable sort leaves equal keys in
// their old order, so the first entry of a folded name is the one kept.
void SortWork(std::vector<LaunchJournal::WorkEntry>* entries) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    keys.emplace_back(FoldedName((*entries)[i].name), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.first < b.first;
  });
  std::vector<LaunchJournal::WorkEntry> sorted;
  sorted.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && keys[k].first == keys[k - 1].first) continue;
    sorted.push_back(std::move((*entries)[keys[k].second]));
  }
  *entries = std::move(sorted);
}

// '/' counts as 0, below the other bytes, so a folder's contents follow it directly: "config",
// "config/a.ltx", "config!x". By plain bytes '!' would come before '/' and tear the folder from
// its contents.
bool WalkOrder(std::string_view a, std::string_view b) {
  // Up to the first byte that differs, eight at a time.
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  const unsigned char x = a[i] == '/' ? 0 : static_cast<unsigned char>(a[i]);
  const unsigned char y = b[i] == '/' ? 0 : static_cast<unsigned char>(b[i]);
  return x < y;
}

// The byte after root must be '/': "config!x" starts with "config" but does not lie below it.
bool AtOrBelow(std::string_view path, std::string_view root) {
  return path.size() >= root.size() && path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// A folder's time moves whenever an entry is made or removed in it, and SnapshotTree fills in only
// the kind for folders it splits, so their other facts can't be compared.
bool SameEntry(const LaunchJournal::File& a, const LaunchJournal::File& b) {
  if (a.path != b.path) return false;
  if (a.facts.kind == EntryKind::kFolder) return b.facts.kind == a.facts.kind;
  return a.facts == b.facts;
}

std::optional<LookedAgain> LookAgain(
    const std::string& native, const std::vector<LaunchJournal::File>& before,
    const std::vector<std::string>& changed) {
  LookedAgain looked;
  // The changed places, relative and '/'-separated, outermost only.
  std::vector<std::string> roots;
  for (const std::string& path : changed) {
    // The first argument is the inner path: this asks whether the tree lies within the changed
    // place, and the next line asks the reverse.
    if (IsWithinNative(native, path)) return std::nullopt;
    if (!IsWithinNative(path, native)) continue;  // elsewhere
    // native must come without a closing separator. With "/g/gamedata", the path
    // "/g/gamedata/config/a.ltx" leaves "config/a.ltx".
    std::string relative = path.substr(native.size() + 1);
    for (char& c : relative) {
      if (IsNativeSeparator(c)) c = '/';
    }
    roots.push_back(std::move(relative));
  }
  // In this order a root comes right before all that lies below it, so comparing with the last one
  // kept is enough. Repeated paths drop out the same way.
  std::sort(roots.begin(), roots.end(), WalkOrder);
  for (std::string& r : roots) {
    if (looked.outer.empty() || !AtOrBelow(r, looked.outer.back())) {
      looked.outer.push_back(std::move(r));
    }
  }
  std::vector<LaunchJournal::File>& fresh = looked.fresh;
  auto look = [&](const std::string& relative) {
    LaunchJournal::File f;
    f.path = relative;
    const std::string path = JoinNativeElements(native, relative);
    if (ReadFacts(path, false, &f.facts) != 0) looked.plain = false;
    // A removed place adds nothing to fresh, but it stays in outer, which makes PutTogether drop
    // its old entries.
    if (f.facts.kind == EntryKind::kMissing) return;
    fresh.push_back(f);
    if (f.facts.kind == EntryKind::kFolder &&
        !WalkTree(path, [&](const std::string& below, const FileFacts& facts) {
          fresh.push_back({relative + "/" + below, facts});
        })) {
      looked.plain = false;
    }
  };
  std::set<std::string> above;
  for (const std::string& r : looked.outer) {
    look(r);
    // "new/deep/x.ltx" yields "new" and "new/deep"; the set keeps a folder shared by several
    // places once.
    for (size_t at = r.find('/'); at != std::string::npos;
         at = r.find('/', at + 1)) {
      above.insert(r.substr(0, at));
    }
  }
  auto by_path = [](const LaunchJournal::File& f, const std::string& p) {
    return WalkOrder(f.path, p);
  };
  // Folders above a changed place that were not there before.
  for (const std::string& a : above) {
    auto it = std::lower_bound(before.begin(), before.end(), a, by_path);
    if (it != before.end() && it->path == a) continue;
    LaunchJournal::File f;
    f.path = a;
    if (ReadFacts(JoinNativeElements(native, a), false, &f.facts) != 0) {
      looked.plain = false;
    }
    if (f.facts.kind != EntryKind::kMissing) fresh.push_back(std::move(f));
  }
  return looked;
}

std::vector<LaunchJournal::File> PutTogether(
    std::vector<LaunchJournal::File> before, LookedAgain looked, bool* plain) {
  *plain = looked.plain;
  auto by_path = [](const LaunchJournal::File& f, const std::string& p) {
    return WalkOrder(f.path, p);
  };
  // What stays of before: all but the entries at and below a root (each
  // such run is one stretch of the walk's order).
  std::vector<bool> gone(before.size());
  for (const std::string& r : looked.outer) {
    auto it = std::lower_bound(before.begin(), before.end(), r, by_path);
    for (; it != before.end() && AtOrBelow(it->path, r); ++it) {
      gone[static_cast<size_t>(it - before.begin())] = true;
    }
  }
  std::vector<LaunchJournal::File>& fresh = looked.fresh;
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
    return WalkOrder(a.path, b.path);
  });
  std::vector<LaunchJournal::File> files;
  files.reserve(before.size() + fresh.size());
  size_t i = 0, k = 0;
  // Merges two sorted lists. From before {config, config/a.ltx (gone), top.txt} and fresh
  // {config/a.ltx, new} come config, the fresh config/a.ltx, new, top.txt.
  while (i < before.size() || k < fresh.size()) {
    if (i < before.size() && gone[i]) {
      ++i;
    } else if (k < fresh.size() &&
               (i == before.size() ||
                !WalkOrder(before[i].path, fresh[k].path))) {
      // An entry looked at again takes the place of the one before.
      if (i < before.size() && before[i].path == fresh[k].path) ++i;
      if (files.empty() || files.back().path != fresh[k].path) {
        files.push_back(std::move(fresh[k]));
      }
      ++k;
    } else {
      files.push_back(std::move(before[i++]));
    }
  }
  // looked.plain tells only of failed reads; links and other odd kinds, among the kept entries
  // too, are found here.
  for (const LaunchJournal::File& f : files) {
    if (f.facts.kind != EntryKind::kFile && f.facts.kind != EntryKind::kFolder)
      *plain = false;
  }
  return files;
}

// before must be in WalkOrder's order, as SnapshotTree gives it. On nullopt *plain is left
// untouched.
std::optional<std::vector<LaunchJournal::File>> SnapshotAfter(
    const std::string& native, std::vector<LaunchJournal::File> before,
    const std::vector<std::string>& changed, bool* plain) {
  std::optional<LookedAgain> looked = LookAgain(native, before, changed);
  if (!looked) return std::nullopt;
  return PutTogether(std::move(before), std::move(*looked), plain);
}

}  // namespace mirvald
