// Mods that need other mods, and mods that cannot go together, as the
// installed packages say (formats/mod_relations.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mod_relations.h"

namespace mirvald {

class GameFolder;
struct ModEntry;

// The relations a package (a native path) holds; none when it holds
// neither file.
ModRelations ReadRelations(const std::string& package_native);

// One installed mod as the checks see it.
struct InstalledMod {
  std::string name;       // the section's name
  std::string file_name;  // ModFName
  std::string version;    // ModVer
  bool marked = false;
  ModRelations relations;
};

// The catalogue's mods in list order, with the relations of their stored
// packages (.\mods\ + ModFName + .mvmd).
std::vector<InstalledMod> ReadInstalledMods(const GameFolder& dir);

// What an installation lacks and clashes with: the requirements of the mod
// that no installed mod meets (missing, or older than needed), and the
// installed mods that it conflicts with or that conflict with it. One
// line each, naming both mods.
std::vector<std::string> InstallProblems(const std::vector<InstalledMod>& mods,
                                         std::string_view mod_name);

// What a launch of these mods (all of them, or with marked_only the marked
// ones) would get wrong: a requirement that is not installed, too old,
// unmarked while only marked mods are launched, or placed after the mod
// that needs it; two launched mods in conflict. One line each, naming both
// mods.
std::vector<std::string> LaunchProblems(const std::vector<InstalledMod>& mods,
                                        bool marked_only);

// The list order that puts every installed requirement before the mods
// that need it, moving as few entries as possible and keeping the others
// in their order: the entries' indexes in their new order. A cycle of
// requirements gives nullopt, and *cycle names it ("A -> B -> A").
std::optional<std::vector<size_t>> RequirementOrder(
    const std::vector<InstalledMod>& mods, std::string* cycle);

// Puts the sections of .\modlist.ini in this order of their indexes (as
// RefreshModList lists them), each section's lines whole and byte for byte,
// in one replacement of the file. Raises "Unable to write to
// .\modlist.ini"; false, writing nothing, when the file no longer has as
// many sections as order names.
bool ReorderModList(const GameFolder& dir, const std::vector<size_t>& order);

}  // namespace mirvald
