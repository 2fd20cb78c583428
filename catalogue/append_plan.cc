#include "catalogue/append_plan.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/work_file_uses.h"
#include "formats/string_list.h"
#include "formats/zip.h"
#include "patch/patch_engine.h"
#include "patch/script_limits.h"
#include "platform/game_folder.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// A name the lexical way leads into .\gamedata (below it).
bool InGamedata(std::string_view name) {
  std::optional<std::vector<std::string_view>> elements = NameElements(name);
  return elements && elements->size() >= 2 &&
         EqualsNoCase(elements->front(), "gamedata");
}

// Some element of the way to name, as far as it exists, is a link (which
// may lead anywhere, .\temp included).
bool ThroughLink(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> native = dir.Resolve(name);
  if (!native) return false;  // names nothing
  const std::string& root = dir.root();
  if (!IsWithinNative(*native, root)) return true;
  for (size_t at = root.size(); at < native->size(); ++at) {
    if (!IsNativeSeparator((*native)[at]) || at == root.size()) continue;
    EntryInfo info;
    if (InspectKind(native->substr(0, at), false, &info) != 0) return true;
    if (info.kind == EntryKind::kMissing) return false;
    if (info.kind == EntryKind::kLink) return true;
  }
  EntryInfo info;
  return InspectKind(*native, false, &info) != 0 ||
         info.kind == EntryKind::kLink;
}

// FoldedName(name) < folded, with no copy made of a name in ASCII.
bool FoldedBefore(std::string_view name, std::string_view folded) {
  const size_t n = std::min(name.size(), folded.size());
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(name[i]) >= 0x80) {
      return FoldedName(name) < folded;
    }
    const unsigned char a = static_cast<unsigned char>(FoldCase(name[i]));
    const unsigned char b = static_cast<unsigned char>(folded[i]);
    if (a != b) return a < b;
  }
  // Equal as far as the shorter goes: what name holds beyond only makes it
  // longer.
  return name.size() < folded.size();
}

// What the earlier mods left in .\temp (sorted by FoldedName), looked up
// by folded name and by wildcard.
class WorkLeftIndex {
 public:
  explicit WorkLeftIndex(const std::vector<LaunchJournal::WorkEntry>& left)
      : left_(left) {}

  const LaunchJournal::WorkEntry* Find(const std::string& folded) const {
    auto it = LowerBound(folded);
    return it != left_.end() && FoldedName(it->name) == folded ? &*it : nullptr;
  }

  // Calls use (until it returns false) with every entry the pattern
  // matches; false when one did.
  template <typename Use>
  bool ForMatches(std::string_view pattern, const Use& use) const {
    // Names that match start with the letters before the first wildcard
    // (a final ".*" also matches names without an extension).
    std::string_view lead = pattern.substr(0, pattern.find_first_of("*?"));
    while (!lead.empty() && lead.back() == '.') lead.remove_suffix(1);
    bool ascii = true;
    for (char c : lead) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    auto it = left_.begin();
    std::string folded_lead;
    if (ascii) {
      folded_lead = FoldedName(lead);
      it = LowerBound(folded_lead);
    }
    for (; it != left_.end(); ++it) {
      if (ascii && !FoldedName(it->name).starts_with(folded_lead)) break;
      if (WildcardMatch(pattern, it->name) && !use(*it)) return false;
    }
    return true;
  }

 private:
  std::vector<LaunchJournal::WorkEntry>::const_iterator LowerBound(
      const std::string& folded) const {
    return std::lower_bound(
        left_.begin(), left_.end(), folded,
        [](const LaunchJournal::WorkEntry& w, const std::string& f) {
          return FoldedBefore(w.name, f);
        });
  }

  const std::vector<LaunchJournal::WorkEntry>& left_;
};

std::vector<std::string> Lines(const std::string& text) {
  TStringList list;
  list.SetText(text);
  std::vector<std::string> lines = list.lines();
  return lines;
}

}  // namespace

std::optional<AppendPlan> AppendPlan::Make(
    const GameFolder& dir, const LaunchJournal& last,
    const std::vector<LaunchJournal::Entry>& added, std::string* why) {
  if (!last.engine) {
    *why = "the record of the last launch keeps no state of its scripts";
    return std::nullopt;
  }
  for (const std::string* file :
       {&last.engine->ltx_file, &last.engine->text.file_name}) {
    if (!file->empty() && !InGamedata(*file)) {
      *why = "the last mod left " + *file + " selected";
      return std::nullopt;
    }
  }
  for (std::string_view folder :
       {kWorkFolder, std::string_view(".\\gamedata")}) {
    std::optional<std::string> native = dir.Resolve(folder);
    EntryInfo info;
    if (!native || InspectKind(*native, false, &info) != 0 ||
        info.kind == EntryKind::kLink) {
      *why = std::string(folder) + " is a link";
      return std::nullopt;
    }
  }
  const WorkLeftIndex left(last.work);

  AppendPlan plan;
  plan.needed_.resize(added.size());
  // Exact member names of the added packages so far, and the last of them
  // that holds each.
  std::map<std::string, size_t> holds;
  uint64_t bytes_left = kReadAheadBytes;
  size_t lines_left = kReadAheadLines;
  for (size_t k = 0; k < added.size(); ++k) {
    const LaunchJournal::Entry& entry = added[k];
    std::optional<std::string> native = dir.Resolve(entry.package);
    std::vector<std::string> members;
    std::optional<std::string> script =
        native ? ReadMemberAndBaseNames(*native, "main.patch", bytes_left,
                                        &members)
               : std::nullopt;
    if (!script || CountLines(*script) > lines_left) {
      *why = "the script of " + entry.name + " cannot be read ahead";
      return std::nullopt;
    }
    bytes_left -= script->size();
    plan.texts_.push_back(Lines(*script));
    lines_left -= plan.texts_.back().size();
    plan.scripts_.push_back(std::move(*script));

    for (const std::string& member : members) {
      const LaunchJournal::WorkEntry* w = left.Find(FoldedName(member));
      if (w != nullptr && (w->folder || w->read_only)) {
        *why = entry.name + " holds " + member +
               ", which an earlier mod left in .\\temp as " +
               (w->folder ? "a folder" : "a read-only file");
        return std::nullopt;
      }
      holds[member] = k;
    }

    // Each use of an entry that the earlier mods left must meet what an
    // added package wrote there under that very name.
    auto use = [&](const LaunchJournal::WorkEntry& w) {
      auto it = holds.find(w.name);
      if (it == holds.end()) {
        *why = "the script of " + entry.name + " uses .\\temp\\" + w.name +
               ", which an earlier mod left there";
        return false;
      }
      plan.needed_[it->second].insert(w.name);
      return true;
    };
    for (const std::string& line : plan.texts_.back()) {
      bool loads = false;
      for (const std::string& field : PatchEngine::PathFields(line, &loads)) {
        std::optional<std::vector<std::string_view>> elements =
            NameElements(field);
        if (!elements) continue;  // names nothing
        const bool whole_game = elements->empty();
        const bool in_work =
            !whole_game && EqualsNoCase(elements->front(), "temp");
        if (!whole_game && !in_work) {
          if (EqualsNoCase(elements->front(), "gamedata")) continue;
          if (ThroughLink(dir, field)) {
            *why = "the script of " + entry.name + " names " + field +
                   ", which leads through a link";
            return std::nullopt;
          }
          continue;
        }
        if (whole_game || elements->size() == 1) {
          for (const LaunchJournal::WorkEntry& w : last.work) {
            if (!use(w)) return std::nullopt;
          }
        } else if (HasWildcard((*elements)[1])) {
          if (!left.ForMatches((*elements)[1], use)) return std::nullopt;
        } else if (const LaunchJournal::WorkEntry* w =
                       left.Find(FoldedName((*elements)[1]));
                   w != nullptr && !use(*w)) {
          return std::nullopt;
        }
      }
    }
  }
  return plan;
}

bool AppendPlan::Matches(size_t k, const TStringList& script) const {
  return k < texts_.size() && script.lines() == texts_[k];
}

bool AppendPlan::Extracted(size_t k, const std::string& work) const {
  if (k >= needed_.size() || needed_[k].empty()) return true;
  std::set<std::string> there;
  for (std::string& name : ListFolder(work)) there.insert(std::move(name));
  for (const std::string& name : needed_[k]) {
    if (there.count(name) == 0) return false;
  }
  return true;
}

}  // namespace mirvald
