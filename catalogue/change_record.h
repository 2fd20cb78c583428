// The record of changes that a launch leaves in the game folder: for every
// file it made, replaced, edited, moved or deleted, the mods that did it in
// order, and for every LTX key set or deleted the values before and after.
//
// The file (.\mirvald.changes) is text, one record a line, fields separated
// by one blank; texts are escaped (bytes up to 0x20, 0x7F and '%' as %XX,
// the empty text as "%"), a value that is not there is "%-", "-" stands for
// no index, lists of indexes are comma-separated. In this order:
//   mirvald changes 1
//   state done | state failed MOD LINE MESSAGE | state stopped MOD
//   mod NAME PACKAGE SIZE MODIFIED_NS          (one per entry applied, index
//                                              from 0 in this order)
//   path PATH                                  (relative to the game folder,
//                                              '\'-separated; index from 0)
//   event MOD LINE KIND AT OTHER REPLACED ENDED PACKAGE
//         [OP SECTION KEY BEFORE AFTER]        (KIND l only; index from 0)
//   file PATH PRESENT LIVE EVENTS
//   end HASH                                   (the seal: 64-bit content
//                                              hash of all lines before it)
// KIND and OP are the letters of Kind and LtxOp below; AT and OTHER are path
// indexes, MOD and PACKAGE mod indexes, ENDED and EVENTS event indexes
// (ENDED only of earlier events). A file that is not whole, or not the one
// its seal was made for, is no record. About 100 bytes per file changed
// (a path for it and its source, an event, a file line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

inline constexpr std::string_view kChangesFile = ".\\mirvald.changes";

struct ChangeRecord {
  // One applied entry of the list, in order, with its package as extracted.
  struct Mod {
    std::string name;
    std::string package;  // .\mods\X.mvmd
    uint64_t size = 0;    // of the package; 0 with modified 0: none there
    int64_t modified_ns = 0;
    bool operator==(const Mod&) const = default;
  };
  enum class Kind : char {
    kPackage = 'p',    // copied or moved out of the work folder
    kCopy = 'c',       // copied from elsewhere in the game folder
    kMove = 'm',       // moved from elsewhere in the game folder
    kLtx = 'l',        // an LTX key set or deleted, or a section erased
    kText = 't',       // written by a text-file edit
    kDelete = 'd',     // removed
    kMovedAway = 'a',  // moved to `other`
  };
  enum class LtxOp : char {
    kSet = 's',
    kDeleteKey = 'k',
    kDeleteSection = 'x',
  };
  struct Event {
    uint32_t mod = 0;   // index into mods
    uint32_t line = 0;  // of the mod's script, from 1
    Kind kind = Kind::kPackage;
    uint32_t at = 0;                // path where it happened
    std::optional<uint32_t> other;  // the source, or where it moved to
    bool replaced = false;          // a file was there and went
    // The earlier events whose work this one undid: what made the file it
    // replaced or deleted, the values of a key it set or deleted, the keys
    // of a section it erased.
    std::vector<uint32_t> ended;
    // kPackage: the mod whose package put the file into the work folder
    // (an earlier one's may be left there); none when no package of the
    // launch holds it.
    std::optional<uint32_t> package;
    // kLtx only.
    LtxOp op = LtxOp::kSet;
    std::string section, key;
    std::optional<std::string> before, after;
    bool operator==(const Event&) const = default;
  };
  // A file as the finished launch left it.
  struct File {
    uint32_t path = 0;
    bool present = false;  // there at the end
    // Every event that happened at this name, and before a file came here
    // from another name, that one's events, in order; events[live..] made
    // what is there (none when it is not there).
    std::vector<uint32_t> events;
    uint32_t live = 0;
    bool operator==(const File&) const = default;
  };

  std::vector<Mod> mods;
  // Relative to the game folder, '\'-separated, spelt as on disk.
  std::vector<std::string> paths;
  std::vector<Event> events;
  std::vector<File> files;  // by path
  // A launch that ended early: the mod and line where (line 0: its
  // package), and the message.
  bool finished = true;
  bool stopped = false;  // asked to stop after failed_mod: no failure
  uint32_t failed_mod = 0;
  uint32_t failed_line = 0;
  std::string failure;

  bool operator==(const ChangeRecord&) const = default;
};

// The record as text, sealed (record_fields.h).
std::string FormatChanges(const ChangeRecord& record);
// nullopt when the text is no whole, unchanged record.
std::optional<ChangeRecord> ParseChanges(std::string_view text);

// The mods of a whole, unchanged record of a launch that finished, read
// from its first lines only (the rest is taken as ParseChanges would take
// it only when that is called); nullopt otherwise.
std::optional<std::vector<ChangeRecord::Mod>> FinishedChangesMods(
    std::string_view text);

}  // namespace mirvald
