// Finding a directory entry without regard to letter case, as Windows finds
// names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

// The spelling under which an entry named `name` (one path element) exists
// in the folder native_dir: `name` itself when that exact spelling exists
// (a dangling symbolic link counts), else the entry whose name equals it
// without regard to case (their FoldedName forms are equal, so an entry
// under Windows-1251 bytes matches its UTF-8 spelling; the byte-wise
// smallest when several do), else nullopt (also when native_dir cannot be
// read).
//
// Where the file system tells names apart by case, folded listings are
// cached per folder and kept current through the kernel's change
// notification, so looking up N new names in one folder costs O(N) in all,
// whoever creates the files between the calls. Where it does not (Windows),
// the file system finds the entry and gives its spelling.
std::optional<std::string> FindEntryNoCase(const std::string& native_dir,
                                           std::string_view name);

// True when an entry is there at native_path with every element spelled as
// on disk (so FindEntryNoCase would give each element as it is written);
// false when that is not so or not known (where the file system finds
// names without regard to case, it is never known this way).
bool SpelledAsOnDisk(const std::string& native_path);

// What FindEntryNoCase gives for each of names in one folder, in their
// order: where a listing of the folder is kept, all from one look at it,
// with no call to the file system per name.
std::vector<std::optional<std::string>> FindEntriesNoCase(
    const std::string& native_dir, const std::vector<std::string>& names);

// The names in native_dir that the wildcard pattern matches (WildcardMatch),
// sorted by their bytes, from the kept listing of the folder (read once,
// kept current as above), so that matching in a big folder costs what the
// matches cost, not what the folder holds. nullopt where no listing is kept
// (the caller lists the folder).
std::optional<std::vector<std::string>> KeptMatches(
    const std::string& native_dir, std::string_view pattern);

// Drops the kept listings of the folder at native and of every folder below
// it, as before it goes away: its deletion then queues no change events for
// the next look-up to read.
void ForgetListingsBelow(const std::string& native);

}  // namespace mirvald
