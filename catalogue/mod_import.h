// Mods that are no packages (plain archives and folders holding a copy of
// the game's gamedata) made into packages.
#pragma once

#include <string>
#include <vector>

namespace mirvald {

class GameFolder;

// The folders of gamedata's own that mark a bare gamedata (any letter case).
inline constexpr const char* kGamedataFolders[] = {
    "config", "configs", "scripts", "textures", "meshes", "sounds",
    "spawns", "levels",  "anims",   "shaders",  "ai"};

// Where a tree of files (paths '/'- or '\'-separated) holds a gamedata:
// every folder named gamedata that lies in no other one; without such, the
// highest folders (the top included) that hold a folder of
// kGamedataFolders. Paths are '/'-separated, "" for the top, in name
// order. found says, when there is none, what the top holds.
struct GamedataFolders {
  std::vector<std::string> roots;
  std::string found;
};
GamedataFolders FindGamedata(const std::vector<std::string>& files);

// The package's file name (info.txt's first line) made from a source's
// name: the archive's extensions dropped, characters that a file name
// cannot hold on Windows or in a script replaced by '_', blanks and dots
// at the end dropped; "mod" when nothing is left.
std::string PackageFileName(std::string_view source_name);
// The source's name without its archive extensions.
std::string SourceTitle(std::string_view source_name);
// A version number in a source's name ("Mod v1.2.3" gives "1.2.3", "Mod
// v2" gives "2"), else empty.
std::string VersionInName(std::string_view source_name);

struct ImportRequest {
  std::string source_native;         // an archive or a folder
  std::string name;                  // empty: the source's name
  std::string version;               // empty: one in the source's name
  std::vector<std::string> options;  // the gamedata folders to use, in order
};

struct ImportResult {
  enum class Outcome {
    kWritten,  // the package is written
    kChoose,   // several gamedata folders and no option given
    kRefused,  // message says why
  };
  Outcome outcome = Outcome::kRefused;
  std::string message;
  std::vector<std::string> options;   // kChoose: the gamedata folders
  std::vector<std::string> warnings;  // entries left out, and why
  std::string file_name;              // info.txt's first two lines
  std::string mod_name;
  size_t files = 0;  // the files the package copies into gamedata
};

// Writes a package at package_native whose main.patch copies the chosen
// gamedata folders' files, in the order of the options (a later one's file
// replacing an earlier one's), into .\gamedata with CreateDir and CopyFile
// lines, and whose info.txt names it (type, author and game version "-").
// An archive's files are first extracted into a folder of its own inside
// the game folder's work folder, removed at the end: streamed, the
// declared sizes having to fit in the free space (leaving the smaller of
// 256 MiB and 5% free), an archive that gives more than it declares
// refused. Links, encrypted entries, names with '..' or a root, names
// that Windows or a script cannot hold are left out, each with a warning.
// Raises Error on a failure to read or write.
ImportResult MakeImportPackage(const GameFolder& dir,
                               const ImportRequest& request,
                               const std::string& package_native);

}  // namespace mirvald
