/*
 * Works out where a moved entry of the load order ends up and carries the move out in the mod list
 * file. Both functions count the destination with the entry already taken out of its old place, so
 * a result of MoveDestination can serve as `to` in MoveMod.
 */
#include "catalogue/load_order.h"

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/ini_file.h"

namespace mirvald {

std::optional<size_t> MoveDestination(size_t count, size_t from, MoveKind kind,
                                      size_t other) {
  if (from >= count) return std::nullopt;
  const bool needs_other = kind == MoveKind::kTo || kind == MoveKind::kBefore ||
                           kind == MoveKind::kAfter;
  if (needs_other && other >= count) return std::nullopt;
  switch (kind) {
    case MoveKind::kUp:
      return from == 0 ? 0 : from - 1;
    case MoveKind::kDown:
      return from + 1 == count ? from : from + 1;
    case MoveKind::kTop:
      return 0;
    case MoveKind::kBottom:
      return count - 1;
    case MoveKind::kTo:
      return other;
    case MoveKind::kBefore:
      if (other == from) return from;
      // Taking the entry out shifts those after it up by one: 1 before 3 ends at 2, while 3 before
      // 1 ends at 1.
      return from < other ? other - 1 : other;
    case MoveKind::kAfter:
      if (other == from) return from;
      return from < other ? other : other + 1;
  }
  return std::nullopt;
}

bool MoveMod(const GameFolder& dir, std::string_view name, size_t from,
             size_t to) {
  if (from == to) return false;
  TIniFile ini(dir, std::string(kModList), TIniFile::Durability::kSyncRename);
  std::vector<std::string> sections = ini.ReadSections();
  if (from >= sections.size() || sections[from] != name) return false;
  return ini.MoveSection(from, to);
}

}  // namespace mirvald
