// Which folder the window works in when none is given on its command line.
#pragma once

#include <optional>
#include <string>

class QSettings;

namespace mirvald {

class Dialogs;

// True when the folder (a native path) is one and looks like a game folder
// (catalogue's LooksLikeGameFolder: bin\XR_3DA.exe, modlist.ini or mods\).
bool LooksLikeGameFolder(const std::string& native_folder);

// The game folder for a start without one on the command line:
// - the current folder when it looks like a game folder;
// - else the folder chosen at an earlier start (settings key "GameFolder")
//   while it still looks like one;
// - else the folder that the user picks in a folder dialog, remembered in
//   settings; one that does not look like a game folder is refused with a
//   message and the dialog asks again.
// nullopt when the user cancels the dialog: nothing has been created then.
std::optional<std::string> ChooseGameFolder(const std::string& current_folder,
                                            QSettings& settings,
                                            Dialogs& dialogs);

}  // namespace mirvald
