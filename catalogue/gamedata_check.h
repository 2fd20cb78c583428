// Whether gamedata is as the last launch left it, found out beside the
// scripts of mods added on top of it: a walk of it all in the background,
// and before a line changes a name, a look at that name (and what is below
// it) so that nothing the program did not make is ever changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalogue/launch_journal.h"

namespace mirvald {

class GameDataCheck {
 public:
  // gamedata: its native path; left: its entries as the last launch left
  // them (in the order WalkTree gives), which must outlive Finish. Starts
  // the walk.
  GameDataCheck(std::string gamedata,
                const std::vector<LaunchJournal::File>& left);
  ~GameDataCheck();  // waits for the walk
  GameDataCheck(const GameDataCheck&) = delete;
  GameDataCheck& operator=(const GameDataCheck&) = delete;

  // Before a line changes what is at native: the place from which on
  // everything counts as the program's from now on (native itself, a
  // folder above it that was not there when the last launch ended, or
  // native itself where it lies outside gamedata); nullopt when what is
  // there is not as the last launch left it.
  std::optional<std::string> BeforeChange(const std::string& native);

  // native (below gamedata) lies at or below a place given out.
  bool Covers(const std::string& native) const;

  // Waits for the walk: true when everything it found other than the last
  // launch left it lies at or below a place given out by BeforeChange (and
  // it met no link).
  bool Finish();

 private:
  struct Walk;
  // '/'-separated relative path of native below gamedata; nullopt when it
  // is not below it.
  std::optional<std::string> Relative(const std::string& native) const;
  bool Explained(const std::string& relative) const;
  // What is at and below relative on disk is as left (parts at or below a
  // place given out skipped).
  bool SameAsLeft(const std::string& relative) const;

  std::string gamedata_;
  const std::vector<LaunchJournal::File>& left_;
  std::unordered_set<std::string> mine_;  // relative places given out
  bool all_mine_ = false;
  std::unique_ptr<Walk> walk_;
};

}  // namespace mirvald
