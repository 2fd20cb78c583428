/*
 * Keeps track of which entries of the temp folder the remaining lines of a set of patch scripts
 * still use. Plan reads all scripts ahead and counts each line's uses; Running takes a line's uses
 * out again, and UsedLater answers from what is left. Names it answered with false are kept in
 * given_out_, so that UsesGivenOut can tell whether a given script would touch them, while Matches
 * tells whether a script still has the planned text. Names are compared folded, patterns through
 * WildcardMatch.
 */
#include "catalogue/work_file_uses.h"

#include <utility>

#include "formats/string_list.h"
#include "patch/patch_engine.h"
#include "platform/name_rules.h"
#include "platform/text.h"

namespace mirvald {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> Lines(const std::string& text) {
  TStringList list;
  list.SetText(text);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

}  // namespace

std::optional<std::vector<std::string_view>> NameElements(
    std::string_view field) {
  if (!field.empty() && IsSeparator(field[0])) return std::nullopt;
  if (field.size() >= 2 && field[1] == ':') return std::nullopt;
  // The views point into field, which must outlive them.
  std::vector<std::string_view> elements;
  size_t start = 0;
  while (start <= field.size()) {
    size_t end = start;
    while (end < field.size() && !IsSeparator(field[end])) ++end;
    std::string_view e = field.substr(start, end - start);
    // temp\a\..\b gives temp and b. A ".." with nothing left to drop would lead out of the game
    // folder, so the whole field is refused.
    if (e == "..") {
      if (elements.empty()) return std::nullopt;
      elements.pop_back();
    } else if (!e.empty() && e != ".") {
      elements.push_back(e);
    }
    start = end + 1;
  }
  return elements;
}

// The fields that the line's command takes as names, as the game folder
// resolves them.
std::optional<WorkFileUses::Uses> WorkFileUses::LineUses(
    std::string_view line) {
  Uses uses;
  for (const std::string& field : PatchEngine::PathFields(line, &uses.pinned)) {
    std::optional<std::vector<std::string_view>> elements = NameElements(field);
    if (!elements) continue;  // names nothing
    if (elements->empty()) {
      uses.whole = true;  // the game folder itself
      continue;
    }
    const std::string_view top = elements->front();
    if (EqualsNoCase(top, "temp")) {
      // Only the entry directly under temp counts: temp\maps\a.txt is a use of maps, so a folder
      // is in use as long as something inside it is. temp alone stands for all its entries.
      if (elements->size() == 1) {
        uses.whole = true;
      } else if (HasWildcard((*elements)[1])) {
        uses.patterns.emplace_back((*elements)[1]);
      } else {
        uses.names.push_back(FoldedName((*elements)[1]));
      }
    } else if (!EqualsNoCase(top, "gamedata")) {
      // Outside the two folders: a package, a file read or written there.
      return std::nullopt;
    }
  }
  return uses;
}

std::optional<WorkFileUses> WorkFileUses::Plan(
    const std::vector<std::optional<std::string>>& scripts) {
  WorkFileUses plan;
  for (const std::optional<std::string>& script : scripts) {
    // One missing script, or one line that reaches outside the two folders, means no plan at all,
    // since the counts would not cover every use.
    if (!script) return std::nullopt;
    plan.texts_.push_back(Lines(*script));
    std::vector<Uses> lines;
    for (const std::string& line : plan.texts_.back()) {
      std::optional<Uses> uses = LineUses(line);
      if (!uses) return std::nullopt;
      lines.push_back(std::move(*uses));
    }
    for (const Uses& uses : lines) plan.Count(uses, 1);
    plan.lines_.push_back(std::move(lines));
  }
  return plan;
}

void WorkFileUses::Count(const Uses& uses, int step) {
  for (const std::string& n : uses.names) names_[n] += step;
  for (const std::string& p : uses.patterns) patterns_[p] += step;
  if (uses.whole) whole_ += step;
}

bool WorkFileUses::Matches(size_t k, const TStringList& script) const {
  if (k >= texts_.size()) return false;
  const std::vector<std::string>& text = texts_[k];
  if (static_cast<size_t>(script.Count()) != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (script.Get(static_cast<int>(i)) != text[i]) return false;
  }
  return true;
}

bool WorkFileUses::Hits(const Uses& uses, const std::string& folded,
                        const std::string& name) const {
  if (uses.whole) return true;
  for (const std::string& n : uses.names) {
    if (n == folded) return true;
  }
  for (const std::string& p : uses.patterns) {
    if (WildcardMatch(p, name)) return true;
  }
  return false;
}

bool WorkFileUses::UsesGivenOut(const TStringList& script) const {
  for (int i = 0; i < script.Count(); ++i) {
    std::optional<Uses> uses = LineUses(script.Get(i));
    // What such a line uses is not known, so it counts as a use as soon as a name was given out.
    if (!uses) return !given_out_.empty();
    for (const std::string& name : given_out_) {
      if (Hits(*uses, FoldedName(name), name)) return true;
    }
  }
  return false;
}

std::vector<std::string> WorkFileUses::EntriesInOrder(size_t k) const {
  std::vector<std::string> order;
  if (k >= lines_.size()) return order;
  std::set<std::string> seen;
  for (const Uses& uses : lines_[k]) {
    for (const std::string& n : uses.names) {
      // The first use decides the place and later ones add nothing: lines using a, b, a give a, b.
      if (seen.insert(n).second) order.push_back(n);
    }
    for (const std::string& p : uses.patterns) {
      if (seen.insert(p).second) order.push_back(p);
    }
  }
  return order;
}

bool WorkFileUses::LineEntries(
    size_t k, size_t i, const std::vector<std::string>** names,
    const std::vector<std::string>** patterns) const {
  if (k >= lines_.size() || i >= lines_[k].size()) return false;
  const Uses& uses = lines_[k][i];
  // Lists cannot express a use of the whole folder, so the pointers are left unset. Otherwise they
  // lead into this object and are good no longer than it is.
  if (uses.whole) return false;
  *names = &uses.names;
  *patterns = &uses.patterns;
  return true;
}

void WorkFileUses::Running(size_t k, size_t i) {
  if (k >= lines_.size() || i >= lines_[k].size()) return;
  const Uses& uses = lines_[k][i];
  // To be called once for each line: until then the line's own uses count as later ones, and a
  // second call would take out the uses of another line.
  Count(uses, -1);
  if (uses.pinned) {
    for (const std::string& n : uses.names) pinned_.insert(n);
    if (!uses.patterns.empty()) whole_ += 1;  // a loaded pattern: keep all
  }
}

bool WorkFileUses::UsedLater(const std::string& name) {
  const std::string folded = FoldedName(name);
  if (whole_ > 0 || pinned_.count(folded) != 0) return true;
  auto it = names_.find(folded);
  if (it != names_.end() && it->second > 0) return true;
  for (const auto& [pattern, count] : patterns_) {
    if (count > 0 && WildcardMatch(pattern, name)) return true;
  }
  // The question has an effect: a name answered with false is noted, and UsesGivenOut checks
  // scripts against it.
  given_out_.insert(name);
  return false;
}

}  // namespace mirvald
