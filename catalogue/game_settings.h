// The settings of one game folder, kept in .\mirvald.ini and read and written
// with the profile-file layer, so that the window and the tool always agree.
// A missing file or key means the seed's behaviour.
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

class GameFolder;

inline constexpr std::string_view kSettingsFile = ".\\mirvald.ini";

// [launch] MarkedOnly: 1 launches only the marked mods, 0 (or missing) all.
inline constexpr std::string_view kLaunchSection = "launch";
inline constexpr std::string_view kMarkedOnlyKey = "MarkedOnly";
// [profiles] Active: the name of the profile that .\modlist.ini holds.
inline constexpr std::string_view kProfilesSection = "profiles";
inline constexpr std::string_view kActiveProfileKey = "Active";
inline constexpr std::string_view kDefaultProfileName = "Основной";
// [catalogues]: one key a catalogue, name = URL.
inline constexpr std::string_view kCataloguesSection = "catalogues";

// [launch] SaveAsked: 1 once the window has asked before a launch moved
// files out of gamedata and the player said OK.
inline constexpr std::string_view kSaveAskedKey = "SaveAsked";

// "launch only marked mods"; false when the file or key is missing.
bool MarkedOnly(const GameFolder& dir);
// Writes "1" or "0"; raises "Unable to write to .\mirvald.ini".
void SetMarkedOnly(const GameFolder& dir, bool on);

// Whether the window has asked before moving files out of gamedata; false
// when the file or key is missing. SetSaveAsked writes "1" and raises
// "Unable to write to .\mirvald.ini".
bool SaveAsked(const GameFolder& dir);
void SetSaveAsked(const GameFolder& dir);

// The active profile's name; kDefaultProfileName when none is set.
std::string ActiveProfile(const GameFolder& dir);
// Raises "Unable to write to .\mirvald.ini".
void SetActiveProfile(const GameFolder& dir, std::string_view name);

}  // namespace mirvald
