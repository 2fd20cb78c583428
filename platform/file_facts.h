// What tells a file system entry from a changed one: its kind, size,
// modification time and identity. Enough to see that a file was added,
// removed, replaced or written since it was last looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_fs.h"

namespace mirvald {

struct FileFacts {
  EntryKind kind = EntryKind::kMissing;
  uint64_t size = 0;        // of a file
  int64_t modified_ns = 0;  // since 1970, in nanoseconds
  uint64_t device = 0;
  uint64_t id = 0;
  bool read_only = false;

  bool operator==(const FileFacts&) const = default;
};

// The facts of path; with follow, a link counts as what it leads to. A
// missing entry is kMissing with result 0; other failures give their errno
// value.
int ReadFacts(const std::string& path, bool follow, FileFacts* facts);

// ReadFacts (links not followed) of each of names in folder, as of
// JoinNative(folder, name), into (*facts)[i]; the results, one for each
// name. Cheaper than a ReadFacts for each where many names of one folder
// are looked at (Windows: one open of the folder, not one of each entry).
std::vector<int> ReadFactsIn(const std::string& folder,
                             const std::vector<std::string>& names,
                             std::vector<FileFacts>* facts);

// Calls visit for every entry below folder (not the folder itself), with
// its path relative to folder ('/'-separated) and its facts (links not
// followed); a folder comes before its content, and the entries of a
// folder in the order of their bytes. Links to folders are not entered.
// False when folder or one of the folders below cannot be read.
using TreeVisitor =
    std::function<void(const std::string& relative, const FileFacts& facts)>;
bool WalkTree(const std::string& folder, const TreeVisitor& visit);

// A second name for the file at existing (links not followed). 0, or an
// errno value: EEXIST when new_name exists; EXDEV, EPERM, EMLINK or
// EOPNOTSUPP where the file system cannot.
int MakeHardLink(const std::string& existing, const std::string& new_name);

// How many names the file at path has (links not followed); 0 when there
// is none.
uint64_t NameCount(const std::string& path);

// ReadFacts of path (links not followed) and, for an entry that is there,
// its NameCount in *names, from one look at it where the system allows.
int ReadFactsAndNames(const std::string& path, FileFacts* facts,
                      uint64_t* names);

// The ContentHash of a whole file's content; nullopt when it cannot be
// read.
std::optional<uint64_t> HashFileContent(const std::string& path);

}  // namespace mirvald
