// Questions put to the record of changes: which change of which mod reaches
// the game, what undid the others, which mods conflict, and whether the
// record still describes the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/change_record.h"

namespace mirvald {

class GameFolder;

enum class RecordState {
  kCurrent,  // made by the last launch of the list as it is
  kMissing,
  kDamaged,  // torn or edited: ignored
  kStale,    // a mod was added, removed, moved or changed since
};

struct RecordRead {
  RecordState state = RecordState::kMissing;
  std::string reason;                  // kStale: what changed
  std::optional<ChangeRecord> record;  // kCurrent and kStale
};

// The record in dir, checked against what a launch of names would apply
// now (their package paths, and each package's size and time). A record of
// a launch that ended early is current when the mods it got to are.
RecordRead ReadChangeRecord(const GameFolder& dir,
                            const std::vector<std::string>& names);

// Answers about one record, which must outlive it.
class ChangeIndex {
 public:
  explicit ChangeIndex(const ChangeRecord& record);

  const ChangeRecord& record() const { return record_; }

  // The files (indexes into record().files) where the event's work reaches
  // the game: it made or edited what is there, and nothing later there
  // undid it.
  const std::vector<uint32_t>& ReachesAt(uint32_t event) const {
    return reaches_[event];
  }
  // The events that undid it (replaced or deleted the file, set or deleted
  // the key again, erased its section).
  const std::vector<uint32_t>& UndoneBy(uint32_t event) const {
    return undone_by_[event];
  }
  // Edits (LTX and text) of other mods after it in that file that reach the
  // game too; none for an LTX event.
  std::vector<uint32_t> LaterEdits(uint32_t event, uint32_t file) const;

  // The mod an operand means: exactly its name, else its name without
  // regard to letter case, else the same for its package's file name.
  std::optional<uint32_t> FindMod(std::string_view name) const;
  // The file a path means, written as scripts write them ('.\' or not, '\'
  // or '/', any letter case); nullopt when the record has no such file.
  std::optional<uint32_t> FindFile(std::string_view path) const;

 private:
  const ChangeRecord& record_;
  std::vector<std::vector<uint32_t>> reaches_;
  std::vector<std::vector<uint32_t>> undone_by_;
};

// The changes of one mod, in the order it made them (moves' bookkeeping
// at the old name left out).
std::vector<uint32_t> ChangesOf(const ChangeIndex& index, uint32_t mod);

// What became of one event's work.
enum class FateKind {
  kReaches,       // what it made or edited reaches the game
  kUndone,        // later events undid it (by)
  kGone,          // it reaches the game nowhere, and nothing recorded undid
                  // it (a file of the work folder that went no further)
  kStaysDeleted,  // a deletion, and nothing is there at the end
  kMadeAgain,     // a deletion, and by[0] made the file again
};
struct Fate {
  FateKind kind = FateKind::kGone;
  std::vector<uint32_t> files;  // kReaches: where (indexes into files)
  std::vector<uint32_t> by;     // events
  std::vector<uint32_t> later;  // kReaches: edits of other mods on top
};
Fate FateOf(const ChangeIndex& index, uint32_t event);
// Its work is there at the end: kReaches or kStaysDeleted.
bool Stands(const ChangeIndex& index, uint32_t event);

// A later mod's event undid an earlier mod's: replaced or deleted a file it
// had made or edited, or set or deleted a key it had set.
struct Conflict {
  uint32_t winner = 0;  // events
  uint32_t loser = 0;
};
std::vector<Conflict> Conflicts(const ChangeIndex& index);

// The mods whose work the mod undid somewhere, and those that undid its
// work somewhere (indexes into the record's mods, in list order).
std::vector<uint32_t> OverriddenBy(const ChangeIndex& index, uint32_t mod);
std::vector<uint32_t> Overriding(const ChangeIndex& index, uint32_t mod);

// A file where the changes of several mods reach the game side by side:
// what made it and edits (not the copies and moves that brought it there).
struct SharedFile {
  uint32_t file = 0;
  std::vector<uint32_t> mods;  // in list order
};
std::vector<SharedFile> SharedFiles(const ChangeIndex& index);

// The events of a file, in order; with a section, only its LTX events on
// that section (with a key, on that key, and the section's erasing),
// matched without regard to letter case.
std::vector<uint32_t> History(const ChangeIndex& index, uint32_t file,
                              std::optional<std::string_view> section = {},
                              std::optional<std::string_view> key = {});

}  // namespace mirvald
