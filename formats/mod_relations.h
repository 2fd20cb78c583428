// The text of a package's requires.txt (lines "ModFName" or "ModFName
// VERSION": needs that mod, at least that version) and conflicts.txt (lines
// "ModFName"), and of the online catalogue's Requires and Conflicts keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

inline constexpr std::string_view kRequiresFile = "requires.txt";
inline constexpr std::string_view kConflictsFile = "conflicts.txt";

struct Requirement {
  std::string file_name;  // the ModFName of the mod needed
  std::string version;    // at least this ModVer; empty: any
};

// What a package says it needs and cannot go with.
struct ModRelations {
  std::vector<Requirement> needs;
  std::vector<std::string> conflicts;
};

// A name that can name a package's file of its own in .\mods\ (not empty,
// '.' or '..', no separator, no character that Windows file names cannot
// hold, no control character).
bool UsableModFileName(std::string_view name);

// The lines of requires.txt and conflicts.txt. Blanks around a line are
// dropped; empty lines and lines starting with ';' or '#' are comments. A
// requirement's last word is its version when it starts with a digit (or
// 'v' and a digit): "Guns 2.1" needs Guns 2.1 or later, "Big Guns" needs Big
// Guns. problems gets one text per line that names no usable file name
// ("requires.txt line 3: ...").
std::vector<Requirement> ParseRequires(std::string_view text,
                                       std::vector<std::string>* problems);
std::vector<std::string> ParseConflicts(std::string_view text,
                                        std::vector<std::string>* problems);

// The catalogue's values: the entries joined by "|" (which no file name
// holds), a requirement as "ModFName VERSION" or "ModFName"; and back.
std::string RequiresValue(const std::vector<Requirement>& needs);
std::string ConflictsValue(const std::vector<std::string>& conflicts);
std::vector<Requirement> RequiresFromValue(std::string_view value);
std::vector<std::string> ConflictsFromValue(std::string_view value);

// -1, 0 or 1 as version a is older than, the same as or newer than b:
// numbers compared as numbers, other parts as text, without regard to
// letter case ("1.10" > "1.9", "2.0b" > "2.0", "v2" = "2").
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace mirvald
