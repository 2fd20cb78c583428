// The load order: the order of the catalogue's sections, in which the
// launch applies the mods, so a later mod's changes win.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mirvald {

class GameFolder;

// Where a move takes an entry of a list of `count` entries.
enum class MoveKind {
  kUp,      // one place towards the top
  kDown,    // one place towards the bottom
  kTop,     // first
  kBottom,  // last
  kTo,      // to the index `other`
  kBefore,  // just before the entry at index `other`
  kAfter,   // just after the entry at index `other`
};

// The index the entry at `from` ends at; nullopt when `from` or `other`
// (kTo, kBefore, kAfter) is no index of the list. Up from the top, down
// from the bottom and a move before or after the entry itself stay where
// they are.
std::optional<size_t> MoveDestination(size_t count, size_t from, MoveKind kind,
                                      size_t other = 0);

// Moves the entry `name` at list index `from` to index `to`, its section's
// lines whole and byte for byte, in one replacement of .\modlist.ini.
// Returns false, writing nothing, when from == to, or when the catalogue no
// longer holds a section of exactly that name at `from` (it changed since
// the list was read). Raises "Unable to write to .\modlist.ini".
bool MoveMod(const GameFolder& dir, std::string_view name, size_t from,
             size_t to);

}  // namespace mirvald
