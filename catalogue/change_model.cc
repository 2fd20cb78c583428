/*
 * Keeps a node per native path whose event history is split in two: events before `live` belong to
 * what the name held earlier, those from `live` on account for what is there now. At sets the mod
 * and line that are stamped on the events reported after it. Placing, editing and removing append
 * to one event list and refer to events by index, so a copied file can share its source's history.
 * Finish uses the model up: it looks for source packages and turns paths and nodes into the
 * finished record.
 */
#include "catalogue/change_model.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "catalogue/catalogue.h"
#include "formats/zip.h"
#include "platform/file_facts.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {

using Kind = ChangeRecord::Kind;
using Event = ChangeRecord::Event;

// dir is kept by reference and has to outlive the model.
ChangeModel::ChangeModel(const GameFolder& dir, std::string work,
                         ChangeRecord record)
    : dir_(dir), work_(std::move(work)), record_(std::move(record)) {
  if (!record_.events.empty() || !record_.files.empty()) TakeUp();
}

void ChangeModel::TakeUp() {
  // Paths go through PathId again in stored order, so distinct ones get their old index back and
  // the path numbers inside the stored events still fit.
  std::vector<std::string> paths = std::move(record_.paths);
  std::vector<ChangeRecord::File> files = std::move(record_.files);
  record_.paths.clear();
  record_.files.clear();
  for (std::string relative : paths) {
    for (char& c : relative) {
      if (c == '\\') c = kNativeSeparator;
    }
    PathId(JoinNative(dir_.root(), relative));
  }
  for (const ChangeRecord::File& f : files) {
    if (f.path >= natives_.size()) continue;
    const uint32_t n = NodeAt(natives_[f.path]);
    Node& node = nodes_[n];
    node.events = f.events;
    // Clamped because later slices start at events.begin() + live, which must not pass the end.
    node.live = std::min<uint32_t>(f.live, node.events.size());
    node.present = f.present;
    // The keys its live LTX events set and nothing undid since, as Edit
    // left them.
    for (size_t i = node.live; i < node.events.size(); ++i) {
      const uint32_t id = node.events[i];
      if (id >= record_.events.size()) continue;
      const Event& e = record_.events[id];
      if (e.kind != Kind::kLtx) continue;
      std::string section = FoldedCopy(TrimBlanks(e.section));
      std::string key = FoldedCopy(TrimBlanks(e.key));
      const bool whole = e.op == ChangeRecord::LtxOp::kDeleteSection;
      // Replays Edit's rule: if events 0, 1 and 2 set x, y and x again in one section, keys ends
      // as {1, 2}.
      std::erase_if(node.keys, [&](uint32_t k) {
        const auto& [s, name] = folded_[k];
        return s == section && (whole || name == key);
      });
      node.keys.push_back(id);
      folded_[id] = {std::move(section), std::move(key)};
    }
  }
}

// Equal facts mean the recorded file is still there and its history stays live. Otherwise no event
// is added, but a later Placed from this name finds no present source and records kPackage.
void ChangeModel::Extracted(const std::string& native, const FileFacts& facts) {
  auto it = nodes_by_path_.find(native);
  if (it == nodes_by_path_.end()) return;
  Node& node = nodes_[it->second];
  if (!node.present || facts == node.facts) return;
  // Another file came out of the package: nothing recorded made it.
  node.present = false;
  node.live = static_cast<uint32_t>(node.events.size());
  node.keys.clear();
}

// An id is the path's position in natives_, which Finish writes out in the same order; entries are
// therefore never removed or reordered.
uint32_t ChangeModel::PathId(const std::string& native) {
  auto [it, added] =
      path_ids_.emplace(native, static_cast<uint32_t>(natives_.size()));
  if (added) natives_.push_back(native);
  return it->second;
}

// Can grow nodes_ and so invalidate Node references; callers hold the index across this call and
// look the node up afterwards.
uint32_t ChangeModel::NodeAt(const std::string& native) {
  auto [it, added] =
      nodes_by_path_.emplace(native, static_cast<uint32_t>(nodes_.size()));
  if (added) {
    nodes_.emplace_back();
    nodes_.back().path = PathId(native);
  }
  return it->second;
}

// The size test keeps the work folder itself from counting as one of its own files.
bool ChangeModel::InWork(const std::string& native) const {
  return !work_.empty() && native.size() > work_.size() &&
         IsWithinNative(native, work_);
}

// The returned id is the event's index, which stays valid because events are only appended.
uint32_t ChangeModel::Add(Event e) {
  e.mod = mod_;
  e.line = line_;
  record_.events.push_back(std::move(e));
  return static_cast<uint32_t>(record_.events.size() - 1);
}

void ChangeModel::Identify(Node& node, const FileFacts* facts) {
  if (facts != nullptr) node.facts = *facts;
}

// With events {0, 3}, live 0 and a new delete event 7, ended becomes {0, 3}, events {0, 3, 7} and
// live 3, so nothing is live any more.
void ChangeModel::Gone(Node& node, Kind kind, std::optional<uint32_t> to) {
  Event e;
  e.kind = kind;
  e.at = node.path;
  e.other = to;
  // What a move takes along goes on elsewhere.
  if (kind == Kind::kDelete) {
    e.ended.assign(node.events.begin() + node.live, node.events.end());
  }
  node.events.push_back(Add(std::move(e)));
  node.present = false;
  node.live = static_cast<uint32_t>(node.events.size());
  node.keys.clear();
}

void ChangeModel::Placed(const std::string& from, const std::string& to,
                         bool moved, const FileFacts* facts) {
  const bool from_work = InWork(from);
  std::optional<uint32_t> source;
  if (auto it = nodes_by_path_.find(from); it != nodes_by_path_.end()) {
    Node& node = nodes_[it->second];
    if (node.present) source = it->second;
  }
  // Copied out before NodeAt(to), which may reallocate nodes_ and leave a reference to the source
  // dangling.
  std::vector<uint32_t> chain, keys;
  if (source) {
    const Node& s = nodes_[*source];
    chain.assign(s.events.begin() + s.live, s.events.end());
    keys = s.keys;
  }
  const uint32_t d = NodeAt(to);
  Event e;
  // Straight out of a package, or made by the scripts.
  e.kind = from_work && !source ? Kind::kPackage
           : moved              ? Kind::kMove
                                : Kind::kCopy;
  e.at = nodes_[d].path;
  e.other = PathId(from);
  e.replaced = nodes_[d].present;
  if (e.replaced) {
    e.ended.assign(nodes_[d].events.begin() + nodes_[d].live,
                   nodes_[d].events.end());
  }
  const uint32_t id = Add(std::move(e));
  Node& dst = nodes_[d];
  // The old history stays in front. If the target held {4}, the source's live events are {1, 2}
  // and this placement is 5, events becomes {4, 1, 2, 5} with live 1, and ended holds 4.
  dst.live = static_cast<uint32_t>(dst.events.size());
  dst.events.insert(dst.events.end(), chain.begin(), chain.end());
  dst.events.push_back(id);
  dst.present = true;
  dst.keys = std::move(keys);
  Identify(dst, facts);
  if (moved && source) Gone(nodes_[*source], Kind::kMovedAway, dst.path);
}

// Takes a file or a folder: the name itself and the present names below it each get their own
// delete event.
void ChangeModel::Removed(const std::string& path) {
  bool any = false;
  auto gone = [&](uint32_t n) {
    if (!nodes_[n].present) return;
    Gone(nodes_[n], Kind::kDelete, std::nullopt);
    any = true;
  };
  if (auto it = nodes_by_path_.find(path); it != nodes_by_path_.end()) {
    gone(it->second);
  }
  const std::string below = JoinNative(path, "");
  // The map is sorted, so names starting with the prefix form one run. Gone leaves the map alone,
  // which keeps the iterator valid.
  for (auto it = nodes_by_path_.lower_bound(below);
       it != nodes_by_path_.end() && it->first.starts_with(below); ++it) {
    gone(it->second);
  }
  // Something that was there before the launch (gamedata held nothing).
  if (!any && !InWork(path) && !InGamedata(path)) {
    const uint32_t n = NodeAt(path);
    Event e;
    e.kind = Kind::kDelete;
    e.at = nodes_[n].path;
    nodes_[n].events.push_back(Add(std::move(e)));
    nodes_[n].live = static_cast<uint32_t>(nodes_[n].events.size());
  }
}

bool ChangeModel::InGamedata(const std::string& native) const {
  std::optional<std::string> gamedata = dir_.Resolve(".\\gamedata");
  return gamedata && IsWithinNative(native, *gamedata);
}

// A name not present starts afresh, its older events falling before live. Only LTX edits touch
// keys; a text save leaves them as they are.
uint32_t ChangeModel::Edit(uint32_t n, Event e) {
  e.at = nodes_[n].path;
  Node& node = nodes_[n];
  if (!node.present) {
    node.live = static_cast<uint32_t>(node.events.size());
    node.present = true;
    node.keys.clear();
  }
  if (e.kind == Kind::kLtx) {
    // A key undoes the earlier values of that key; an erased section every
    // key of it.
    std::string section = FoldedCopy(TrimBlanks(e.section));
    std::string key = FoldedCopy(TrimBlanks(e.key));
    const bool whole = e.op == ChangeRecord::LtxOp::kDeleteSection;
    // With keys 2 ([a] x), 3 ([a] y) and 4 ([b] x), deleting section a as event 5 gives ended {2,
    // 3} and keys {4, 5}. The undone events remain in node.events.
    std::vector<uint32_t> kept;
    for (uint32_t k : node.keys) {
      const auto& [s, name] = folded_[k];
      if (s == section && (whole || name == key)) {
        e.ended.push_back(k);
      } else {
        kept.push_back(k);
      }
    }
    const uint32_t id = Add(std::move(e));
    kept.push_back(id);
    node.keys = std::move(kept);
    folded_[id] = {std::move(section), std::move(key)};
    node.events.push_back(id);
    return id;
  }
  const uint32_t id = Add(std::move(e));
  node.events.push_back(id);
  return id;
}

void ChangeModel::LtxChanged(const std::string& native,
                             std::string_view section, std::string_view key,
                             const LtxChange& change, const FileFacts* facts) {
  const uint32_t n = NodeAt(native);
  Event e;
  e.kind = Kind::kLtx;
  // The empty key is tested first, so it means a section deletion whatever change.after holds.
  e.op = key.empty()    ? ChangeRecord::LtxOp::kDeleteSection
         : change.after ? ChangeRecord::LtxOp::kSet
                        : ChangeRecord::LtxOp::kDeleteKey;
  e.section = std::string(section);
  e.key = std::string(key);
  e.before = change.before;
  e.after = change.after;
  Edit(n, std::move(e));
  Identify(nodes_[n], facts);
}

void ChangeModel::TextSaved(const std::string& native, const FileFacts* facts) {
  const uint32_t n = NodeAt(native);
  Event e;
  e.kind = Kind::kText;
  Edit(n, std::move(e));
  // Refreshes the stored facts after the edit, so that Extracted doesn't take the saved file for a
  // different one.
  Identify(nodes_[n], facts);
}

ChangeRecord ChangeModel::Finish() && {
  ChangeRecord r = std::move(record_);
  // Which package put each file taken from the work folder there: the
  // last one so far that holds a member of that name.
  std::unordered_map<std::string, std::unordered_set<std::string>> members;
  auto holds = [&](const std::string& package, const std::string& name) {
    // Each package is listed once; one that can't be resolved keeps an empty set and matches
    // nothing.
    auto [it, added] = members.try_emplace(package);
    if (added) {
      if (std::optional<std::string> native = dir_.Resolve(package)) {
        for (const std::string& m : MemberBaseNames(*native)) {
          it->second.insert(FoldedName(m));
        }
      }
    }
    return it->second.count(name) != 0;
  };
  for (ChangeRecord::Event& e : r.events) {
    if (e.kind != Kind::kPackage || !e.other) continue;
    const std::string& source = natives_[*e.other];
    // Only files directly in the work folder are looked up, since the match is by base name alone.
    if (NativeDirName(source) != work_) continue;
    const std::string name = FoldedName(NativeBaseName(source));
    // Counts down without unsigned wrap-around: mod 2 tries 2, 1, 0. If none holds the name,
    // e.package is left untouched.
    for (uint32_t m = e.mod + 1; m-- > 0;) {
      if (holds(r.mods[m].package, name)) {
        e.package = m;
        break;
      }
    }
  }
  const std::string& root = dir_.root();
  r.paths.reserve(natives_.size());
  // Reverses the conversion in TakeUp: the root is cut off and separators become backslashes. A
  // path outside the root isn't shortened by it.
  for (const std::string& native : natives_) {
    std::string relative =
        IsWithinNative(native, root) && native.size() > root.size()
            ? native.substr(root.size())
            : native;
    while (!relative.empty() && IsNativeSeparator(relative.front())) {
      relative.erase(0, 1);
    }
    for (char& c : relative) {
      if (IsNativeSeparator(c)) c = '\\';
    }
    r.paths.push_back(std::move(relative));
  }
  for (const auto& [native, n] : nodes_by_path_) {
    if (InWork(native)) continue;
    const Node& node = nodes_[n];
    ChangeRecord::File f;
    f.path = node.path;
    f.events = node.events;
    f.live = node.live;
    f.present = node.present && EntryExists(native);
    // Keeps the rule that an absent file has no live events, though no event tells of its going.
    if (!f.present) f.live = static_cast<uint32_t>(f.events.size());
    r.files.push_back(std::move(f));
  }
  return r;
}

}  // namespace mirvald
