// Profiles: named mod lists of one game folder. The active profile is
// .\modlist.ini itself, named by .\mirvald.ini [profiles] Active; every other
// one is a file .\profiles\<file name>.ini that begins with its own record
// (kProfileRecord, the real name in Name) followed by the list's bytes in the
// format of modlist.ini. File names are made from the profile's name so that
// both systems can hold them; the name itself is only ever read from the
// record. The packages of .\mods\ are shared by all profiles.
//
// Every change is one replacement or removal of a file, except a switch,
// which is a sequence of them that a process killed at any point leaves
// recoverable: FinishProfileSwitch, run before any other profile operation
// and at the start of every session, completes it, so every profile is
// whole and exactly one is active.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class GameFolder;

inline constexpr std::string_view kProfilesFolder = ".\\profiles\\";
inline constexpr std::string_view kProfileRecord = "MirvaldProfile";
inline constexpr std::string_view kProfileNameKey = "Name";
// [profiles] keys of .\mirvald.ini that a switch writes while it runs: the
// profile file it saves the active list to, and the one it takes into
// .\modlist.ini.
inline constexpr std::string_view kSavingKey = "Saving";
inline constexpr std::string_view kSwitchingKey = "Switching";

struct Profile {
  std::string name;  // UTF-8
  // ".\modlist.ini" for the active one, else ".\profiles\<file name>.ini".
  std::string file;
  bool active = false;
};

// The active profile first, then the others sorted by name (letter case
// aside). A profile file without a record is named after its file name.
std::vector<Profile> ListProfiles(const GameFolder& dir);

// The profile of that name (without regard to letter case), or nullptr.
const Profile* FindProfile(const std::vector<Profile>& profiles,
                           std::string_view name);

// The list bytes of a profile, in the format of modlist.ini (a missing
// .\modlist.ini is an empty list). Raises "Cannot open file" for a profile
// file that cannot be read.
std::string ProfileListText(const GameFolder& dir, const Profile& profile);

// Why an operation was refused; kDone when it was carried out.
enum class ProfileRefusal {
  kDone,
  kBadName,   // empty, not UTF-8, control characters, or too long
  kExists,    // a profile of the new name is there already
  kMissing,   // no profile of that name
  kIsActive,  // the active profile cannot be deleted
};

// A name that profiles can have: UTF-8 text, blanks at either end dropped
// by the callers, not empty, no control character, at most
// kMaxProfileName bytes.
inline constexpr size_t kMaxProfileName = 200;
bool UsableProfileName(std::string_view name);

// The file name (without folder and ".ini") that a profile of this name
// gets, before any clash with an existing file is resolved: characters
// that Windows file names cannot hold, '%', and a final dot or blank as
// %XX; a Windows device name (CON, NUL, COM1...) prefixed with '_'; cut to
// at most 80 bytes of whole characters.
std::string ProfileFileStem(std::string_view name);

// Each raises Error when a file cannot be written or removed ("Cannot
// create file", "Unable to write to"); a refusal changes nothing.

// A new profile, empty or (copy) with the active list's bytes.
ProfileRefusal CreateProfile(const GameFolder& dir, std::string_view name,
                             bool copy);
// A new profile holding list (bytes in the format of modlist.ini).
ProfileRefusal CreateProfileWithList(const GameFolder& dir,
                                     std::string_view name,
                                     std::string_view list);
// Replaces the list of a profile (the active one: .\modlist.ini).
ProfileRefusal ReplaceProfileList(const GameFolder& dir, std::string_view name,
                                  std::string_view list);
// Makes a profile the active one: the active list is written back to a
// profile file of its own, the chosen one's list becomes .\modlist.ini.
// Switching to the active profile changes nothing.
ProfileRefusal SwitchProfile(const GameFolder& dir, std::string_view name);
ProfileRefusal RenameProfile(const GameFolder& dir, std::string_view from,
                             std::string_view to);
ProfileRefusal DeleteProfile(const GameFolder& dir, std::string_view name);

// Completes a switch that a killed process left unfinished, or removes the
// copy of the active list that one killed while saving it left. Nothing to
// do costs one read of .\mirvald.ini.
void FinishProfileSwitch(const GameFolder& dir);

}  // namespace mirvald
