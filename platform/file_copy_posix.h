// Copying and removing files and trees on native paths, for the POSIX
// implementations of the file and shell operations. Not an interface
// header: only *_posix.cc files include it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/posix_fd.h"

namespace mirvald {

// Called with the number of bytes just copied; false cancels the copy.
using CopyProgress = std::function<bool(uint64_t bytes)>;

// The permission bits of a copy are the source's.
constexpr int kModeOfSource = -1;

// Copies the regular file `from` (a link to one is followed) to `to`: the
// bytes go into a new file beside `to`, which gets the permission bits mode
// (the source's by default) and the source's modification time and is then
// renamed onto `to`. With replace an existing `to` is replaced (a symbolic
// link there is replaced, not followed); without it an existing `to` makes
// the copy fail (EEXIST), atomically. Nothing is left behind on failure or
// cancellation. Returns 0 or an errno value (ECANCELED when progress
// returned false).
int CopyRegularFile(const std::string& from, const std::string& to,
                    bool replace, const CopyProgress& progress = nullptr,
                    int mode = kModeOfSource);

// Copies the entry `from` (a file, a symbolic link as a link, or a folder
// with its tree) to `to`, which must not exist. Returns 0 or the first
// errno value met; what was copied before a failure stays.
int CopyTree(const std::string& from, const std::string& to);

// Removes a file, a symbolic link (never what it points to) or a folder
// with everything in it, without following any link. Folders that deny
// their owner access are opened up first. Goes on past entries that cannot
// be removed; returns whether the entry is gone. A missing entry is gone.
bool RemoveTree(const std::string& path);

// Creates the folder `path` and every missing folder above it. Returns 0
// or an errno value (EEXIST when something that is no folder is in the
// way).
int MakeFolders(const std::string& path);

// A hidden name in the folder of `path` for a file that will be renamed
// onto it: the start of its name, then ".mirvald" and suffix.
std::string TempNameBeside(const std::string& path, std::string_view suffix);

// A part of a file name that no other writer, thread or process, picks at
// the same time: "-<process>-<serial>-<random>".
std::string UniqueNamePart();

// Creates a new file for writing beside `path` under a hidden name of its
// own (TempNameBeside with suffix and a UniqueNamePart), never opening one
// that exists. The file gets the permission bits mode (less the umask).
// Returns the descriptor and sets *temp to the name; on failure the
// descriptor is invalid and errno is set.
Fd CreateTempBeside(const std::string& path, std::string_view suffix,
                    std::string* temp, unsigned mode = 0666);

// The folder part and the last element of a native absolute path.
std::string NativeDirName(const std::string& path);
std::string NativeBaseName(const std::string& path);

}  // namespace mirvald
