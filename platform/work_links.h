// Copies out of a launch's work folder made as hard links: the work folder
// goes away at the end of the run and every write of the program replaces a
// file whole, so a link gives what a copy gives without writing the bytes
// again. One rule keeps it so: no two names outside the work folder share a
// file. A work-folder file is linked out only while it has no other name
// (the first copy links, later ones copy the bytes), and a move of a file
// that has another name copies it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mirvald {

// Allows links out of the folder at work_native while it lives (with the
// fast paths on). built_native, when given, is the folder the run builds
// (see ReplacedByRemoving).
class WorkFolderLinks {
 public:
  explicit WorkFolderLinks(const std::string& work_native,
                           const std::string& built_native = {});
  ~WorkFolderLinks();
  WorkFolderLinks(const WorkFolderLinks&) = delete;
  WorkFolderLinks& operator=(const WorkFolderLinks&) = delete;
};

// Whether a file at path, below the work folder or the folder being built
// while a WorkFolderLinks lives, is replaced by removing it and then naming
// the new file there, rather than by a rename over it. Both folders hold
// only what this run made, and nothing else reads them until it ends. On
// ext4 a rename over a file starts writing the new file to the disk, and
// freeing the blocks of a file written out waits for the device to discard
// them: a launch that replaces thousands of files would wait for each.
bool ReplacedByRemoving(const std::string& path);

// Whether this system gets links out of the work folder. Not Windows: there
// the names of one file share its sharing rules, so while the work folder is
// deleted in the background (as the game starts) the game's open of a
// gamedata file fails whenever it meets the deletion of that file's
// work-folder name.
bool WorkLinksAllowed();

// Result of LinkInsteadOfCopy when no link is to be made; the caller copies.
inline constexpr int kNotLinked = -1;

// Makes to a second name of the regular file from, as a copy with replace
// (or without) would make to: 0 when done, an errno value when it failed
// as the copy would (EEXIST without replace), kNotLinked when from is not a
// work-folder file that may be linked out to to, or the file system has no
// links there.
int LinkInsteadOfCopy(const std::string& from, const std::string& to,
                      bool replace);

// While a WorkFolderLinks lives, the run may say which files directly in
// the work folder no later command uses (by their names there): a copy of
// such a file out of the work folder moves it instead. Empty: every file is
// used later.
using WorkFileUsedLater = std::function<bool(const std::string& name)>;
void SetWorkFileUses(WorkFileUsedLater used_later);

// Where the system gets no links out of the work folder (WorkLinksAllowed):
// moves from to to where a copy (with replace, or without) would make to
// and from, a file directly in the work folder, is used by no later
// command. Such a file has no other name (no links are made there, and the
// uses are known only while the work folder and the folder being built hold
// just what the run made). replace: to may be there and is replaced; a
// caller that knows to is missing says false. 0 when done, kNotLinked when
// no move is made (the caller copies or links).
int MoveInsteadOfCopy(const std::string& from, const std::string& to,
                      bool replace);

// The file (device, id) has a name that LinkInsteadOfCopy made: two paths
// that lead to it count as two files with the same content.
bool LinkedOut(uint64_t device, uint64_t id);

// Renaming from to to would take a file with another name out of the work
// folder (for a folder, one below it): the move is to copy instead.
bool MoveMustCopy(const std::string& from, const std::string& to);

}  // namespace mirvald
