// File and folder operations on Windows-style names in a game folder, with
// the outcomes of the Windows functions they stand for. Results are returned
// for the callers that want them; patch commands ignore them.
#pragma once

#include <string_view>

namespace mirvald {

class FileTrace;
class GameFolder;

// Copies a file. With fail_if_exists an existing target is left alone;
// otherwise it is replaced (through a new file renamed over it). A target
// that exists under another letter case is that file and keeps its
// spelling. The source must be a file (a link to one is followed); the copy
// gets its permission bits and modification time. Fails, changing nothing,
// onto a folder, onto the source itself, onto a read-only file (no write
// bit for anybody: Windows refuses those), and when the target's folder is
// missing. A symbolic link at the target is replaced, never followed.
// trace, when given, is told of the file made (as are the two below).
bool CopyFile(const GameFolder& dir, std::string_view from, std::string_view to,
              bool fail_if_exists, FileTrace* trace = nullptr);

// Moves (renames) a file or a folder with its tree; fails onto an existing
// file or folder and when the target's folder is missing. A new letter case
// of the same name renames it. Across file systems it copies and then
// removes the original. The game folder and the folders holding it never
// move (they are in use, as on Windows).
bool MoveFile(const GameFolder& dir, std::string_view from, std::string_view to,
              FileTrace* trace = nullptr);

// Deletes a file (a symbolic link itself, not its target); fails for a
// missing name, for a folder and for a read-only file, as Windows does.
bool DeleteFile(const GameFolder& dir, std::string_view name,
                FileTrace* trace = nullptr);

// Creates one folder; fails when its parent is missing or the name exists.
bool CreateDirectory(const GameFolder& dir, std::string_view name);

// The folder-creation routine of CreateDir: throws
// Error("Unable to create directory") for an empty name; drops one trailing
// '\'; names of fewer than three characters, existing folders and roots
// need nothing; otherwise the parent part (up to the last '\' or '/') is
// made first by the same steps, then the folder itself; a level that cannot
// be made ends the chain without a word. A relative name whose parent part
// is empty lies in the game folder. Returns whether the folder exists
// afterwards.
bool ForceDirectories(const GameFolder& dir, std::string_view name);

// A file (not a folder) of that name exists; the empty name never does.
// Both follow symbolic links.
bool FileExists(const GameFolder& dir, std::string_view name);
bool DirectoryExists(const GameFolder& dir, std::string_view name);

}  // namespace mirvald
