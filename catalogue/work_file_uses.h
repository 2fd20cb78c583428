// Which files of the work folder (.\temp) the scripts of a launch will use
// again, from all of them read ahead, so that a copy out of the work folder
// that is the last use of a file can move it instead: no bytes copied, and
// the work folder stays small (Windows under Wine looks through a whole
// folder for every new name in it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class GameFolder;
class TStringList;

// What the scripts of a launch may hold in all to be read ahead (by
// WorkFileUses, AppendPlan): a few megabytes, whatever the packages hold.
inline constexpr uint64_t kReadAheadBytes = 8 << 20;
inline constexpr size_t kReadAheadLines = 200000;

// The elements of a script's field taken as a name in the game folder, with
// "." and ".." taken lexically as the game folder takes them; nullopt for a
// field that names nothing there (rooted, a drive, above the game folder).
std::optional<std::vector<std::string_view>> NameElements(
    std::string_view field);

class WorkFileUses {
 public:
  // The uses in scripts[k] (the script of the launch's k-th entry, in
  // order). nullopt when they cannot be known for sure: a script missing,
  // or a line with a field that may name something outside .\temp and
  // .\gamedata (a script that might change a package, or reach .\temp by
  // another way).
  static std::optional<WorkFileUses> Plan(
      const std::vector<std::optional<std::string>>& scripts);

  // Script k as it was loaded is the one read ahead.
  bool Matches(size_t k, const TStringList& script) const;

  // Whether one of the lines of script that may use a work-folder entry
  // uses one of those that were given out as used no more.
  bool UsesGivenOut(const TStringList& script) const;

  // What script k names in the work folder, each once, in the order of
  // first use: entries (folded, as FoldedName gives them) and wildcard
  // patterns (HasWildcard).
  std::vector<std::string> EntriesInOrder(size_t k) const;

  // What line i of script k names in the work folder: *names (folded) and
  // *patterns. False when it may use any entry (the folder itself) or the
  // line is not known.
  bool LineEntries(size_t k, size_t i, const std::vector<std::string>** names,
                   const std::vector<std::string>** patterns) const;

  // Line i of script k is about to run: from now on its uses are not later
  // uses.
  void Running(size_t k, size_t i);

  // Whether a line after the running one uses the work-folder entry name
  // (one element, as on disk). A name answered "no" is remembered as given
  // out.
  bool UsedLater(const std::string& name);

  // The names answered "no" by UsedLater (as on disk).
  const std::set<std::string>& given_out() const { return given_out_; }

 private:
  // What one line uses of the work folder.
  struct Uses {
    std::vector<std::string> names;     // folded
    std::vector<std::string> patterns;  // with wildcards
    bool whole = false;                 // the work folder itself
    bool pinned = false;                // names stay in use (loaded files)
  };
  static std::optional<Uses> LineUses(std::string_view line);
  void Count(const Uses& uses, int step);
  bool Hits(const Uses& uses, const std::string& folded,
            const std::string& name) const;

  std::vector<std::vector<Uses>> lines_;
  std::vector<std::vector<std::string>> texts_;
  std::map<std::string, int> names_;
  std::map<std::string, int> patterns_;
  int whole_ = 0;
  std::set<std::string> pinned_;
  std::set<std::string> given_out_;  // as on disk
};

}  // namespace mirvald
