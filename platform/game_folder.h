// The game folder and the mapping of Windows-style names onto it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvald {

// Every relative name the program uses ('.\gamedata\config\a.ltx') is
// resolved against one game folder; nothing ever changes the process's
// current folder, so several game folders can be used side by side.
class GameFolder {
 public:
  // root: a native absolute path of an existing folder.
  explicit GameFolder(std::string root);

  const std::string& root() const { return root_; }

  // The native path that a Windows-style name stands for.
  // - Each element is the Unicode form of the name (UnicodeName): on POSIX
  //   its UTF-8 bytes are the file name, on Windows its UTF-16 form.
  // - '\' and '/' both separate; empty elements and '.' are skipped; a
  //   leading '.\' or no folder part at all means the game folder.
  // - Each element that exists is found without regard to letter case when
  //   the exact spelling is not there (FoldedName, so a file left under
  //   Windows-1251 bytes is found too; of several such entries the
  //   byte-wise smallest name); the first element that does not exist, and
  //   all after it, are taken as written (so a new file gets the spelling of
  //   the script).
  // - '..' steps up one level, as on Windows: lexically, before any lookup.
  //   The game folder is a boundary: a '..' that would climb above it makes
  //   the whole name name nothing (LeavesFolder tells this case apart).
  //   Links met on the way are followed: the user may have made them.
  // - A trailing separator is dropped: the result never ends in '/' (unless
  //   it is "/").
  // Returns nullopt for names that name nothing here: the empty name,
  // drive-letter paths ('C:\x', 'C:x'), rooted and network paths ('\x',
  // '\\server\share', '/x'), names holding a NUL byte, and names whose
  // '..' climbs above the game folder.
  // Cheap to call repeatedly: one lstat per element, and a cached listing
  // (kept current through change notification) when the exact spelling is
  // missing.
  std::optional<std::string> Resolve(std::string_view name) const;

  // True when a '..' of the name climbs above the game folder ('..\x',
  // 'gamedata\..\..\x'); such a name names nothing. Lexical: no disk
  // access.
  static bool LeavesFolder(std::string_view name);

  // As Resolve, but for messages: a name that names nothing is returned as
  // written so the message can still show it.
  std::string DisplayPath(std::string_view name) const;

 private:
  std::string root_;
};

}  // namespace mirvald
