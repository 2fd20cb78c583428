// Mods added at the end of the list since a finished launch, run on top of
// the gamedata it left: only where that gives what running every mod again
// would give.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/launch_journal.h"

namespace mirvald {

class GameFolder;
class TStringList;

class AppendPlan {
 public:
  // added: the entries after the last one of last's, with their packages.
  // nullopt, with *why set, when running only them cannot be proven the
  // same as running all:
  //  - last kept no engine state, or the LTX file or text file it left
  //    selected may lie outside gamedata;
  //  - .\temp or .\gamedata is a link;
  //  - a script of an added mod cannot be read ahead whole (within the
  //    limits kept for that);
  //  - a field of one reaches a name through a link;
  //  - one uses an entry of .\temp that the earlier mods left there (by
  //    name, by wildcard or the whole folder) that no added package at or
  //    before it holds under that very name;
  //  - an added package holds a member named as a folder or a read-only
  //    file that they left there (its extraction would fail).
  static std::optional<AppendPlan> Make(
      const GameFolder& dir, const LaunchJournal& last,
      const std::vector<LaunchJournal::Entry>& added, std::string* why);

  // Script k (of the added, from 0) as loaded is the one read ahead.
  bool Matches(size_t k, const TStringList& script) const;
  // The added scripts as read ahead (their bytes).
  const std::vector<std::string>& scripts() const { return scripts_; }

  // Whether the plan counts on added package k to write some members.
  bool CountsOn(size_t k) const {
    return k < needed_.size() && !needed_[k].empty();
  }

  // Added package k was extracted into the work folder (native): false
  // when it did not write a member that the plan counts on (a damaged one).
  bool Extracted(size_t k, const std::string& work) const;

 private:
  std::vector<std::vector<std::string>> texts_;
  std::vector<std::string> scripts_;
  // Per added package, the members (as on disk) that the plan counts on it
  // to write over what the earlier mods left.
  std::vector<std::set<std::string>> needed_;
};

}  // namespace mirvald
