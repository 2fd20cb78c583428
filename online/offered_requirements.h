// The mods that an online catalogue's mod requires and the catalogue
// offers, to be installed before it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class GameFolder;

// The sections of the online catalogue file (a name in the game folder,
// e.g. kInetModList) to install before `section`: for each entry of its
// Requires that no installed mod meets (none with that ModFName, or one
// older than asked), the section whose ModFName it is, its own such
// requirements before it; each once, in the order they are to be
// installed. Requirements that the catalogue does not offer are left out.
std::vector<std::string> OfferedRequirements(const GameFolder& dir,
                                             std::string_view catalogue,
                                             std::string_view section);

}  // namespace mirvald
