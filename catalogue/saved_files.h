// The folders of .\gamedata.saved\: files of gamedata that the program did
// not make, moved there by launches instead of being deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvald {

class GameFolder;

struct SavedFolder {
  std::string name;  // "<date and time>", as the launch named it
  int files = 0;
  uint64_t bytes = 0;
  bool dated = false;  // the name is a launch's "YYYY-MM-DD HH-MM-SS[ (N)]"
};

// The folders of .\gamedata.saved\, oldest first: launches' folders by the
// date and time of their names, then any other folder by name.
std::vector<SavedFolder> ListSavedFolders(const GameFolder& dir);

// Whether name is one that a launch gives its folder.
bool IsLaunchStamp(const std::string& name);

// Removes one folder of .\gamedata.saved\ with everything in it; false when
// that failed.
bool RemoveSavedFolder(const GameFolder& dir, const std::string& name);

}  // namespace mirvald
