// A span of work, such as a launch, in which only this program changes the
// folders it works in. Where asking the system is dear (Windows: the volume
// of every entry, the spelling of every folder on the way to a name), the
// platform layer may remember what it learned of those folders while one
// lives, and forgets all of it when the last one ends. Its own changes to
// folders (renames, removals) are taken into account as they are made.
#pragma once

namespace mirvald {

class SteadyFolders {
 public:
  SteadyFolders();
  ~SteadyFolders();
  SteadyFolders(const SteadyFolders&) = delete;
  SteadyFolders& operator=(const SteadyFolders&) = delete;
};

}  // namespace mirvald
