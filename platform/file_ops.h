// File and folder operations on Windows-style names in a game folder, with
// the outcomes of the Windows functions they stand for. Results are returned
// for the callers that want them; patch commands ignore them.
#pragma once

#include <string_view>

namespace mirvald {

class GameFolder;

// Copies a file. With fail_if_exists an existing target is left alone;
// otherwise it is replaced (through a new file renamed over it). A target
// that exists under another letter case is that file and keeps its
// spelling. The source must be a file.
bool CopyFile(const GameFolder& dir, std::string_view from,
              std::string_view to, bool fail_if_exists);

// Moves (renames) a file or a folder with its tree; fails onto an existing
// file or folder and when the target's folder is missing.
bool MoveFile(const GameFolder& dir, std::string_view from,
              std::string_view to);

// Deletes a file; fails for a missing name and for a folder.
bool DeleteFile(const GameFolder& dir, std::string_view name);

// Creates one folder; fails when its parent is missing or the name exists.
bool CreateDirectory(const GameFolder& dir, std::string_view name);

// The folder-creation routine of CreateDir: throws
// Error("Unable to create directory") for an empty name; drops one trailing
// '\'; names of fewer than three characters, existing folders and roots
// need nothing; otherwise the parent part (up to the last '\' or '/') is
// made first by the same steps, then the folder itself. A relative name
// whose parent part is empty lies in the game folder. Returns whether the
// folder exists afterwards.
bool ForceDirectories(const GameFolder& dir, std::string_view name);

// A file (not a folder) of that name exists; the empty name never does.
bool FileExists(const GameFolder& dir, std::string_view name);
bool DirectoryExists(const GameFolder& dir, std::string_view name);

}  // namespace mirvald
