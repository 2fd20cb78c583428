/*
 * Checks what installed mods need and clash with, and finds and writes a list order that suits
 * their needs. ReadInstalledMods turns the mod list and the stored packages into a vector; the
 * problem functions and RequirementOrder work on that vector alone. An entry's index is its place
 * in the list, and the indexes that RequirementOrder returns are what ReorderModList applies to
 * the sections of the list file. Relations name mods by file name, compared folded, while messages
 * name an installed mod by its section.
 */
#include "catalogue/requirements.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "formats/ini_file.h"
#include "formats/string_list.h"
#include "formats/zip.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/text.h"

namespace mirvald {
namespace {

constexpr uint64_t kMaxRelationsFile = 64 * 1024;

std::string Quoted(std::string_view name) {
  return "«" + DisplayUtf8(name) + "»";
}

// Index of the installed mod with that file name (letter case aside).
std::optional<size_t> FindByFileName(const std::vector<InstalledMod>& mods,
                                     std::string_view file_name) {
  // Scanned from the front, so of two entries with the same file name the first is taken to meet
  // the requirement.
  const std::string key = FoldedName(file_name);
  for (size_t i = 0; i < mods.size(); ++i) {
    if (FoldedName(mods[i].file_name) == key) return i;
  }
  return std::nullopt;
}

}  // namespace

ModRelations ReadRelations(const std::string& package_native) {
  ModRelations relations;
  if (auto text = ReadMemberByBaseName(package_native, kRequiresFile,
                                       kMaxRelationsFile)) {
    relations.needs = ParseRequires(*text, nullptr);
  }
  if (auto text = ReadMemberByBaseName(package_native, kConflictsFile,
                                       kMaxRelationsFile)) {
    relations.conflicts = ParseConflicts(*text, nullptr);
  }
  return relations;
}

std::vector<InstalledMod> ReadInstalledMods(const GameFolder& dir) {
  std::vector<InstalledMod> mods;
  TIniFile ini(dir, std::string(kModList));
  // Each listed mod gets an entry, with empty relations if its file name is unusable or its
  // package does not resolve. Leaving one out would shift the indexes that ReorderModList takes as
  // section numbers.
  for (const ModEntry& e : RefreshModList(dir)) {
    InstalledMod m;
    m.name = e.name;
    m.marked = e.marked;
    m.file_name = ini.ReadString(e.name, kFileNameKey, "");
    m.version = ini.ReadString(e.name, kVersionKey, "");
    // The name comes from the ini file and becomes part of a path, so it is checked before the
    // path is built.
    if (UsableFileName(m.file_name)) {
      if (std::optional<std::string> package =
              dir.Resolve(std::string(kModsFolder) + m.file_name + ".mvmd")) {
        m.relations = ReadRelations(*package);
      }
    }
    mods.push_back(std::move(m));
  }
  return mods;
}

std::vector<std::string> InstallProblems(const std::vector<InstalledMod>& mods,
                                         std::string_view mod_name) {
  std::vector<std::string> problems;
  const InstalledMod* mod = nullptr;
  for (const InstalledMod& m : mods) {
    // No break here: of several entries with this name the last counts. The pointer leads into
    // mods, so the conflict loop can skip the mod itself by address.
    if (EqualsNoCase(m.name, mod_name)) mod = &m;
  }
  if (mod == nullptr) return problems;
  for (const Requirement& r : mod->relations.needs) {
    std::optional<size_t> found = FindByFileName(mods, r.file_name);
    if (!found) {
      problems.push_back(
          Quoted(mod->name) + " needs " + Quoted(r.file_name) +
          (r.version.empty() ? "" : " " + r.version + " or later") +
          ", which is not installed");
    } else if (!r.version.empty() &&
               CompareVersions(mods[*found].version, r.version) < 0) {
      problems.push_back(Quoted(mod->name) + " needs " +
                         Quoted(mods[*found].name) + " " + r.version +
                         " or later; " + DisplayUtf8(mods[*found].version) +
                         " is installed");
    }
  }
  for (const InstalledMod& other : mods) {
    if (&other == mod) continue;
    // Either side may declare the conflict; one flag for both directions gives one line even when
    // both do.
    bool clash = false;
    for (const std::string& c : mod->relations.conflicts) {
      clash = clash || FoldedName(c) == FoldedName(other.file_name);
    }
    for (const std::string& c : other.relations.conflicts) {
      clash = clash || FoldedName(c) == FoldedName(mod->file_name);
    }
    if (clash) {
      problems.push_back(Quoted(mod->name) + " conflicts with " +
                         Quoted(other.name) + ", which is installed");
    }
  }
  return problems;
}

std::vector<std::string> LaunchProblems(const std::vector<InstalledMod>& mods,
                                        bool marked_only) {
  std::vector<std::string> problems;
  auto launched = [&](size_t i) { return !marked_only || mods[i].marked; };
  for (size_t i = 0; i < mods.size(); ++i) {
    if (!launched(i)) continue;
    const InstalledMod& mod = mods[i];
    for (const Requirement& r : mod.relations.needs) {
      std::optional<size_t> found = FindByFileName(mods, r.file_name);
      const std::string needs = Quoted(mod.name) + " needs ";
      if (!found) {
        problems.push_back(
            needs + Quoted(r.file_name) +
            (r.version.empty() ? "" : " " + r.version + " or later") +
            ", which is not installed");
        continue;
      }
      const InstalledMod& req = mods[*found];
      // The place is checked as well: a requirement both too old and listed too late gives two
      // lines.
      if (!r.version.empty() && CompareVersions(req.version, r.version) < 0) {
        problems.push_back(needs + Quoted(req.name) + " " + r.version +
                           " or later; " + DisplayUtf8(req.version) +
                           " is installed");
      }
      // An unmarked requirement is not also reported for its place. A mod that needs itself has
      // *found equal to i and passes.
      if (!launched(*found)) {
        problems.push_back(needs + Quoted(req.name) +
                           ", which is not marked while only marked mods are "
                           "launched");
      } else if (*found > i) {
        problems.push_back(needs + Quoted(req.name) +
                           ", which comes after it in the list");
      }
    }
  }
  for (size_t i = 0; i < mods.size(); ++i) {
    for (size_t j = i + 1; j < mods.size(); ++j) {
      if (!launched(i) || !launched(j)) continue;
      bool clash = false;
      for (const std::string& c : mods[i].relations.conflicts) {
        clash = clash || FoldedName(c) == FoldedName(mods[j].file_name);
      }
      for (const std::string& c : mods[j].relations.conflicts) {
        clash = clash || FoldedName(c) == FoldedName(mods[i].file_name);
      }
      if (clash) {
        problems.push_back(Quoted(mods[i].name) + " conflicts with " +
                           Quoted(mods[j].name) + "; both are launched");
      }
    }
  }
  return problems;
}

std::optional<std::vector<size_t>> RequirementOrder(
    const std::vector<InstalledMod>& mods, std::string* cycle) {
  const size_t n = mods.size();
  // before[a][b]: a must come before b (directly, then through others).
  std::vector<std::vector<bool>> before(n, std::vector<bool>(n, false));
  std::vector<std::vector<size_t>> depends(n);
  for (size_t m = 0; m < n; ++m) {
    for (const Requirement& r : mods[m].relations.needs) {
      std::optional<size_t> found = FindByFileName(mods, r.file_name);
      // A requirement that is not installed sets no order, nor does a mod's need of itself, which
      // the walk below would take for a cycle.
      if (found && *found != m) {
        before[*found][m] = true;
        depends[m].push_back(*found);
      }
    }
  }
  // A cycle: a depth-first walk along the requirements.
  std::vector<int> state(n, 0);  // 0 new, 1 on the path, 2 done
  std::vector<size_t> path;
  std::function<bool(size_t)> walk = [&](size_t m) {
    state[m] = 1;
    path.push_back(m);
    for (size_t r : depends[m]) {
      if (state[r] == 1) {
        // The text starts where r stands on the path, which drops the mods that only led into the
        // cycle: with X, A, B, C on the path and C needing A it is A -> B -> C -> A.
        auto from = std::find(path.begin(), path.end(), r);
        std::string text;
        for (auto it = from; it != path.end(); ++it) {
          text += DisplayUtf8(mods[*it].name) + " -> ";
        }
        *cycle = text + DisplayUtf8(mods[r].name);
        return false;
      }
      if (state[r] == 0 && !walk(r)) return false;
    }
    path.pop_back();
    state[m] = 2;
    return true;
  };
  for (size_t m = 0; m < n; ++m) {
    if (state[m] == 0 && !walk(m)) return std::nullopt;
  }
  // Transitive closure (Warshall). k must be the outer loop, so that paths through the earlier k
  // are complete when the next is tried. The matching gives a largest antichain only because the
  // relation is closed like this.
  for (size_t k = 0; k < n; ++k) {
    for (size_t a = 0; a < n; ++a) {
      if (!before[a][k]) continue;
      for (size_t b = 0; b < n; ++b) {
        if (before[k][b]) before[a][b] = true;
      }
    }
  }
  // The pairs in the wrong order, a before b needed but b first, form a
  // partial order; the entries that stay are a largest antichain of it
  // (no two of them in the wrong order), found as a maximum matching
  // (Dilworth, König): n minus the matching's size stay.
  std::vector<std::vector<size_t>> wrong(n);  // a -> b: a needed before b
  for (size_t a = 0; a < n; ++a) {
    // b < a: b stands first now. In the list A, B, C, D where each needs the next, entry 3 (D)
    // gets 0, 1 and 2.
    for (size_t b = 0; b < a; ++b) {
      if (before[a][b]) wrong[a].push_back(b);
    }
  }
  std::vector<int> match_right(n, -1), match_left(n, -1);
  std::vector<bool> seen;
  std::function<bool(size_t)> augment = [&](size_t a) {
    for (size_t b : wrong[a]) {
      if (seen[b]) continue;
      seen[b] = true;
      // b is free, or the entry that holds it finds another partner, so the matching grows by one.
      // seen lets a search try each b once, which also ends the recursion.
      if (match_right[b] < 0 || augment(static_cast<size_t>(match_right[b]))) {
        match_right[b] = static_cast<int>(a);
        match_left[a] = static_cast<int>(b);
        return true;
      }
    }
    return false;
  };
  for (size_t a = 0; a < n; ++a) {
    seen.assign(n, false);
    augment(a);
  }
  // König: from the unmatched left vertices, along unmatched edges to the
  // right and matched ones back; the cover is the left ones not reached and
  // the right ones reached.
  std::vector<bool> left_reached(n, false), right_reached(n, false);
  std::function<void(size_t)> reach = [&](size_t a) {
    if (left_reached[a]) return;
    left_reached[a] = true;
    for (size_t b : wrong[a]) {
      if (right_reached[b]) continue;
      right_reached[b] = true;
      if (match_right[b] >= 0) reach(static_cast<size_t>(match_right[b]));
    }
  };
  for (size_t a = 0; a < n; ++a) {
    if (match_left[a] < 0) reach(a);
  }
  // Worked for the list Top, Left, Right, Base, where Top needs Left and Right and both need Base:
  // the matching is Left-Top and Base-Left, so 4 - 2 = 2 stay. Top and Right are unmatched on the
  // left; Right reaches Top on the right, and its match leads back to Left. So Left and Right
  // stay, Top falls out as reached on the right, Base as not reached on the left.
  std::vector<bool> stays(n);
  for (size_t m = 0; m < n; ++m)
    stays[m] = left_reached[m] && !right_reached[m];

  // The staying entries keep their order: each comes after the one before
  // it. Then the entries are taken in list order as soon as all that must
  // come before them are in.
  std::vector<std::vector<size_t>> after(n);  // m must come after these
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (before[a][b]) after[b].push_back(a);
    }
  }
  size_t previous = n;
  for (size_t m = 0; m < n; ++m) {
    if (!stays[m]) continue;
    if (previous < n) after[m].push_back(previous);
    previous = m;
  }
  std::vector<size_t> order;
  std::vector<bool> placed(n, false);
  // Each pass places the first entry in list order that is ready, then starts again from the
  // front. One is always ready: cycles were refused above, and staying entries have no wrong pair,
  // so their chain cannot contradict the requirements. For X, A, Y, B, Z with A needing B, X goes
  // in, A waits for B and Y for A, B goes in, then A, Y and Z.
  while (order.size() < n) {
    for (size_t m = 0; m < n; ++m) {
      if (placed[m]) continue;
      bool ready = true;
      for (size_t a : after[m]) ready = ready && placed[a];
      if (ready) {
        placed[m] = true;
        order.push_back(m);
        break;
      }
    }
  }
  return order;
}

bool ReorderModList(const GameFolder& dir, const std::vector<size_t>& order) {
  std::optional<std::string> native = dir.Resolve(kModList);
  std::string text;
  int error_number = 0;
  if (!native || !ReadWholeFile(*native, &text, &error_number)) return false;
  // The lines before the first header, then each header with its lines.
  std::vector<std::string> blocks(1);
  size_t start = 0;
  // Each pass takes one line with its line end (CR, LF or CR LF), so the blocks joined in their
  // old order hold every byte of the text.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n' &&
        (next == end || text[end] == '\r')) {
      ++next;
    }
    std::string_view line =
        TrimBlanks(std::string_view(text).substr(start, end - start));
    if (start == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
      blocks.emplace_back();
    }
    blocks.back() += text.substr(start, next - start);
    start = next;
  }
  // blocks[0] is what precedes the first header, hence one block more than sections. Only the
  // number is compared: order must hold each index below its size once.
  if (blocks.size() != order.size() + 1) return false;
  std::string out = blocks[0];
  for (size_t i : order) {
    std::string block = blocks[i + 1];
    // The file's last section may lack a line end; moved up without one, it would have the next
    // header run on in its last line.
    if (!block.ends_with('\n') && !block.ends_with('\r')) block += "\r\n";
    out += block;
  }
  if (out == text) return true;
  if (!ReplaceFileContent(*native, out, true, &error_number)) {
    throw Error("Unable to write to " + std::string(kModList));
  }
  return true;
}

}  // namespace mirvald
