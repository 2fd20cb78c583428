// The file system calls that the platform layer's rules are built on, on
// native paths. Each system implements them once (native_fs_posix.cc,
// native_fs_windows.cc); everything above them is shared. Failures are
// errno values (Windows errors are mapped onto them), 0 is success.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirvald {

enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

struct EntryInfo {
  EntryKind kind = EntryKind::kMissing;
  uint64_t size = 0;  // of a file
  // Together they name the entry: two paths of one entry give equal pairs.
  uint64_t device = 0;
  uint64_t id = 0;
  // The read-only attribute (on POSIX: no write permission bit for
  // anybody, as Wine maps it).
  bool read_only = false;
  // When its content last changed, in seconds since 1970.
  int64_t modified = 0;
};

// What a path names. With follow, a link counts as what it leads to (a
// dangling one as missing); without, as kLink. A missing entry is kMissing
// with result 0; other failures give their errno value.
int Inspect(const std::string& path, bool follow, EntryInfo* info);

// What Inspect gives but, maybe, the identity (device and id may be left
// 0), where the system tells the rest at less cost.
int InspectKind(const std::string& path, bool follow, EntryInfo* info);

// Shorthands of InspectKind: follow links, any failure counts as "no".
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
// Something (a dangling link too) is there.
bool EntryExists(const std::string& path);

// The bytes free for this user on the file system that holds path, and its
// size. 0 or an errno value.
int FreeSpace(const std::string& path, uint64_t* available, uint64_t* total);

// The names in a folder (no "." or ".."), sorted by their bytes; empty when
// it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

// The entries of a folder as ListFolder gives them, each with its kind
// (links not followed), from the folder's own listing where it tells that.
// read_only: the attribute, where the listing holds it and it keeps a
// rename from replacing the file (Windows); false on POSIX, where a rename
// replaces such a file all the same.
struct ListedEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  bool read_only = false;
};
// *readable (when given): false when the folder could not be listed.
std::vector<ListedEntry> ListFolderKinds(const std::string& path,
                                         bool* readable = nullptr);

// Renames an entry. Without replace it fails with EEXIST when to exists,
// atomically where the file system can. EXDEV across file systems.
int RenameEntry(const std::string& from, const std::string& to, bool replace);

// One folder; fails when it exists (EEXIST) or its parent is missing.
int MakeFolder(const std::string& path);
// The folder path and every missing folder above it (EEXIST when something
// that is no folder is in the way).
int MakeFolders(const std::string& path);

// A file or a link (never what it leads to).
int RemoveFile(const std::string& path);
int RemoveEmptyFolder(const std::string& path);

// Removes a file, a link (never what it leads to) or a folder with
// everything in it, without following any link. Folders that deny their
// owner access are opened up first. Goes on past entries that cannot be
// removed; returns whether the entry is gone. A missing entry is gone.
bool RemoveTree(const std::string& path);

// Called with the number of bytes just copied; false cancels the copy.
using CopyProgress = std::function<bool(uint64_t bytes)>;

// The permission bits of a copy are the source's.
constexpr int kModeOfSource = -1;

// Copies the regular file `from` (a link to one is followed) to `to`: the
// bytes go into a new file beside `to`, which gets the permission bits mode
// (the source's by default; POSIX only) and the source's modification time
// and is then renamed onto `to`. With replace an existing `to` is replaced
// (a link there is replaced, not followed); without it an existing `to`
// makes the copy fail (EEXIST), atomically. Nothing is left behind on
// failure or cancellation. Returns 0 or an errno value (ECANCELED when
// progress returned false).
int CopyRegularFile(const std::string& from, const std::string& to,
                    bool replace, const CopyProgress& progress = nullptr,
                    int mode = kModeOfSource);

// Copies a link as a link: a new link beside `to`, renamed onto it.
int CopyLink(const std::string& from, const std::string& to, bool replace);

// Copies the entry `from` (a file, a link as a link, or a folder with its
// tree) to `to`, which must not exist. Returns 0 or the first errno value
// met; what was copied before a failure stays.
int CopyTree(const std::string& from, const std::string& to);

// A part of a file name that no other writer, thread or process, picks at
// the same time: "-<process>-<serial>-<random>".
std::string UniqueNamePart();

// The start of a file name that a temporary name keeps, so that it says
// whose it is: at most 40 bytes, never half a UTF-8 character.
std::string NameLead(std::string_view name);

// A hidden name in the folder of `path` for a file that will be renamed
// onto it: the start of its name, then ".mirvald" and suffix.
std::string TempNameBeside(const std::string& path, std::string_view suffix);

// A staged file's hidden name: "." + lead + ".mirvald", a UniqueNamePart
// and ".part".
std::string StagedName(std::string_view lead);

// A name that this program gives its temporary files (TempNameBeside with
// a UniqueNamePart, and the staged files'): ".NAME.mirvald[-link]-P-N-R"
// with an optional ".part".
bool IsTemporaryName(std::string_view name);

}  // namespace mirvald
