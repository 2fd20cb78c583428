// The record that a finished launch leaves in the game folder, so the next
// one can tell whether rebuilding gamedata would give anything new, and
// which files of gamedata the program made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/patch_engine.h"
#include "platform/file_facts.h"

namespace mirvald {

class GameFolder;

// Names of the launch's own files in the game folder.
inline constexpr std::string_view kJournalFile = ".\\mirvald.journal";
inline constexpr std::string_view kLaunchLog = ".\\mirvald.log";
inline constexpr std::string_view kSavedFolder = ".\\gamedata.saved";
// The first line of the journal.
inline constexpr std::string_view kJournalHeader = "mirvald launch journal 1";

struct LaunchJournal {
  // One entry of the installed-mods list and the package path built for
  // it, in list order.
  struct Entry {
    std::string name;
    std::string package;
    bool operator==(const Entry&) const = default;
  };
  // A package as it was read: its facts and the hash of its content.
  struct Package {
    std::string path;  // as the launch wrote it (.\mods\X.mvmd)
    FileFacts facts;
    uint64_t hash = 0;
  };
  // A name outside the work folder and gamedata that a script read, and the
  // fingerprint of what it found there (Fingerprint below).
  struct Read {
    bool tree = false;
    std::string name;
    uint64_t fingerprint = 0;
    bool operator==(const Read&) const = default;
  };
  // An entry directly in the work folder as the scripts left it; one that
  // a copy moved out at its last use counts as there (a later script would
  // have found it).
  struct WorkEntry {
    std::string name;  // as on disk
    bool folder = false;
    bool read_only = false;
    bool operator==(const WorkEntry&) const = default;
  };
  // An entry of the finished gamedata.
  struct File {
    std::string path;  // relative to gamedata, '/'-separated
    FileFacts facts;
  };

  bool fresh_start = true;     // the patch engine had no state at the start
  bool work_was_empty = true;  // .\temp held nothing at the start
  bool wrote_outside = false;  // a script changed a name outside both
  bool gamedata_exists = false;
  bool gamedata_plain = true;  // no link in gamedata, one spelling of it
  bool marked_only = false;    // only the marked entries were applied
  // false: the launch failed or was stopped; gamedata is what it made so
  // far, and the next launch rebuilds.
  bool finished = true;
  std::vector<Entry> entries;
  std::vector<Package> packages;
  std::vector<Read> reads;
  std::vector<File> gamedata;  // in the order WalkTree gives
  // Of a finished launch, what a script of a mod added at the end would
  // find: the engine's state and the work folder (none: not kept, and such
  // a mod means a rebuild).
  std::optional<EngineState> engine;
  std::vector<WorkEntry> work;  // by FoldedName, one entry each
};

// entries by FoldedName, of each folded name the first only.
void SortWork(std::vector<LaunchJournal::WorkEntry>* entries);

// The journal as text, ending in a line that seals what comes before.
std::string FormatJournal(const LaunchJournal& journal);
// nullopt when the text is no whole, unchanged journal.
std::optional<LaunchJournal> ParseJournal(std::string_view text);
// The same, the lines after the first cut into `pieces` parts that are
// read side by side (ParseJournal cuts a big journal by its size and the
// usable cores).
std::optional<LaunchJournal> ParseJournalInPieces(std::string_view text,
                                                  size_t pieces);

// The text of a whole journal (as ParseJournal takes it) with the launch
// marked unfinished, nothing else changed.
std::string UnfinishedJournal(std::string_view text);

// What a script found at name: the native path the name leads to and the
// facts there; for a tree, every entry below a folder, or for a wildcard
// in the last element, every entry of its folder.
uint64_t Fingerprint(const GameFolder& dir, std::string_view name, bool tree);

// The order SnapshotTree gives: element by element ('/'-separated), each by
// its bytes.
bool WalkOrder(std::string_view a, std::string_view b);
// path is root or lies below it ('/'-separated relative paths).
bool AtOrBelow(std::string_view path, std::string_view root);
// Files compare by all their facts; folders only by being folders.
bool SameEntry(const LaunchJournal::File& a, const LaunchJournal::File& b);

// The entries of the folder at native (none when it is missing); false in
// *plain when it holds a link.
std::vector<LaunchJournal::File> SnapshotTree(const std::string& native,
                                              bool* plain);

// What SnapshotTree of the folder at native gives now, from what it gave
// before, with the entries at and below each of changed (native paths) and
// the folders above them looked at again (those elsewhere are left out);
// nullopt where one of changed is the folder itself or above it.
std::optional<std::vector<LaunchJournal::File>> SnapshotAfter(
    const std::string& native, std::vector<LaunchJournal::File> before,
    const std::vector<std::string>& changed, bool* plain);

// SnapshotAfter in two steps: what it looks at on disk (the changed places,
// outermost only, and the entries found at and below them and the new
// folders above them, unsorted), then, needing nothing of the disk, that
// put together with before.
struct LookedAgain {
  std::vector<std::string> outer;
  std::vector<LaunchJournal::File> fresh;
  bool plain = true;
};
std::optional<LookedAgain> LookAgain(
    const std::string& native, const std::vector<LaunchJournal::File>& before,
    const std::vector<std::string>& changed);
std::vector<LaunchJournal::File> PutTogether(
    std::vector<LaunchJournal::File> before, LookedAgain looked, bool* plain);

}  // namespace mirvald
