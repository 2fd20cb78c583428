// The settings of one game folder, kept in .\mirvald.ini and read and written
// with the profile-file layer, so that the window and the tool always agree.
// A missing file or key means the seed's behaviour.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// The text to write as Active so that it reads back as name: in double
// quotes where it starts with a quote (the profile file drops one pair).
std::string ActiveProfileValue(std::string_view name);

// The [catalogues] keys, name and URL, in file order (each name once).
std::vector<std::pair<std::string, std::string>> CatalogueSettings(
    const GameFolder& dir);
// Writes one key; raises "Unable to write to .\mirvald.ini".
void SetCatalogueSetting(const GameFolder& dir, std::string_view name,
                         std::string_view url);
// Removes one key; raises "Unable to write to .\mirvald.ini" when the file
// cannot be written.
void RemoveCatalogueSetting(const GameFolder& dir, std::string_view name);

}  // namespace mirvald
