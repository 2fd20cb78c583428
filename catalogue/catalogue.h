// Packages, the local catalogue and its page operations.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/package_info.h"
#include "formats/zip.h"

namespace mirvald {

class GameFolder;

// Fixed names of the game folder.
inline constexpr std::string_view kWorkFolder = ".\\temp";
inline constexpr std::string_view kModList = ".\\modlist.ini";
inline constexpr std::string_view kModsFolder = ".\\mods\\";
inline constexpr std::string_view kPicturesFolder = ".\\modpict\\";
inline constexpr std::string_view kNoImage = ".\\noimg.gif";

// .\mods\ + file_name + ".mvmd": the stored copy of the package whose
// ModFName is file_name; .\modpict\ + file_name + ".gif", its picture.
std::string ModPackagePath(std::string_view file_name);
std::string ModPicturePath(std::string_view file_name);

// The program's own reports (message boxes in the window).
inline constexpr std::string_view kBadPackage = "Неправильный патч!";
inline constexpr std::string_view kAlreadyInstalled =
    "Данный мод уже установлен!";

// The folder holds what a game folder holds: a file bin\XR_3DA.exe, a file
// modlist.ini or a folder mods\ (letter case aside).
bool LooksLikeGameFolder(const GameFolder& dir);

// Creates .\temp\, .\modpict\ and .\mods\ as start-up does (results not
// consulted), then RemoveStaleTemporaries and FinishProfileSwitch (its
// failures left to the next profile operation); the hidden trees a killed
// run left behind are deleted in the background.
void CreateWorkFolders(const GameFolder& dir);

// Temporary files of the catalogue that a killed process left: files of
// this program's temporary naming (IsTemporaryName) beside .\modlist.ini
// (its own only) and in .\mods\, .\modpict\ and .\profiles\, unchanged for
// kStaleTemporaryAge, so that a second running process keeps its own.
inline constexpr std::chrono::seconds kStaleTemporaryAge{600};
void RemoveStaleTemporaries(const GameFolder& dir);
// Removes .\temp with all its content, as closing the window does: at once
// for everything that follows, the deletion itself in the background
// (WaitForDiscards before the program ends).
void RemoveWorkFolder(const GameFolder& dir);

// Package paths: a name in the game folder as the program writes names
// (".\temp\tempmod.mvmd", "mods\a.mvmd"), or a native absolute path (a file
// chosen in a dialog).

// Extracts a package flat into .\temp (ExtractFlat). A missing or damaged
// package reports nothing; a package that does not fit the disk, or a write
// that fails, raises ExtractFlat's Error.
void unzip(const GameFolder& dir, std::string_view package_path);

// As unzip, taking what UnzipAhead decoded of the package where that still
// holds, while next may decode another (ExtractFlat with ahead and next).
void unzip(const GameFolder& dir, std::string_view package_path,
           ExtractionAhead* ahead, ExtractionAhead* next = nullptr);

// As unzip with ahead, where the files decoded ahead may be named in .\temp
// afterwards, order first (ExtractFlatNamingLater): what is still being
// named, or nullptr.
std::unique_ptr<PendingNames> UnzipNamingLater(
    const GameFolder& dir, std::string_view package_path,
    ExtractionAhead* ahead, ExtractionAhead* next,
    const std::vector<std::string>& order);

// Starts decoding a package for .\temp ahead of its unzip, while other work
// goes on; nullptr where that cannot be done.
std::unique_ptr<ExtractionAhead> UnzipAhead(const GameFolder& dir,
                                            std::string_view package_path);

// One entry of the installed-mods list: the section name's bytes and the
// mark read with the running default.
struct ModEntry {
  std::string name;
  bool marked = false;
};

// The entries of the catalogue, in file order (one parse of modlist.ini).
std::vector<ModEntry> RefreshModList(const GameFolder& dir);

// The outcome of an installation that raised nothing.
struct InstallResult {
  bool installed = false;  // added, or (kUpdate) replaced
  bool updated = false;    // an installed mod's entry was replaced
  std::string report;      // message box text when refused, else empty
  std::string reason;      // why, the box's second line (or empty)
  // info.txt was longer than what is read of it: a description beyond
  // kMaxDescription (or a head line beyond it) was cut.
  bool info_cut = false;

  // The report, with the reason on a line of its own when there is one.
  std::string Shown() const {
    return reason.empty() ? report : report + "\n" + reason;
  }
};

enum class InstallMode {
  // A mod whose section already holds a key is refused (kAlreadyInstalled).
  kNew,
  // A mod whose section already holds a key is updated: its package and
  // picture are stored as for a new one, then the section's six keys from
  // info.txt (all but Enabled) are replaced in one replacement of
  // modlist.ini, so the entry keeps its place in the list and its mark.
  kUpdate,
};

// Installs a package into the local catalogue: a left-over .\temp\info.txt
// and .\temp\preview.gif are removed (any spelling, read-only or not; an
// info.txt that cannot be removed refuses the package, a picture that
// cannot is not copied), the package is extracted, info.txt's
// six head lines are read, the package and its picture are copied into
// .\mods\ and .\modpict\, and unless the mod's section already holds a
// key, its keys are written. Refused with kBadPackage when no info.txt
// came out, or its file name (line 1) is empty, '.', '..' or holds a
// separator, a character that Windows file names cannot hold or a control
// character, or its mod name (line 2) is blank; blanks around both are
// dropped; the reason then says which of these it was (for no info.txt:
// the package missing, a folder, no zip archive, cut short or damaged, or
// the work folder not writable). Refused with kAlreadyInstalled after the
// copies. Errors (a short info.txt: "List index out of bounds (0)", its
// reason giving the number of lines, with nothing copied or written; a package
// or picture that cannot be stored in .\mods\ or
// .\modpict\: "Cannot create file" with the system's reason, before any
// key is written; a failed write of modlist.ini) are raised as Error. The
// seven keys reach modlist.ini in one replacement of the file. The caller
// refreshes the list after an installation.
InstallResult InstallMod(const GameFolder& dir, std::string_view package_path,
                         InstallMode mode = InstallMode::kNew);
// As InstallMod, the keys written to list_file (a name in the game folder in
// the format of modlist.ini) instead of .\modlist.ini.
InstallResult InstallMod(const GameFolder& dir, std::string_view package_path,
                         InstallMode mode, std::string_view list_file);

// Page operations on .\modlist.ini; each write is complete before the next.
void StoreMark(const GameFolder& dir, std::string_view name, bool marked);
void MarkAll(const GameFolder& dir, const std::vector<ModEntry>& entries,
             bool marked);
// Writes the opposite of each entry's shown mark.
void InvertMarks(const GameFolder& dir, const std::vector<ModEntry>& entries);
void EraseMod(const GameFolder& dir, std::string_view name);

// The stored form of a Description value and back. A text that the profile
// file could not keep as it is (line breaks, blanks at either end, a quote
// at the start, or a backslash, which would make it look escaped) is stored
// as the mark kEscapedDescription followed by the escaped text: CR, LF and
// '\' become "\r", "\n" and "\\", blanks at either end "\s" / "\t", a
// quote at the start "\"" / "\'". Any other text is stored as it is.
// Reading unescapes a marked value, takes an unmarked one exactly as stored
// (a catalogue written by hand or by another program: "gamedata\new" is no
// line break), except the unmarked escaped form of earlier versions of this
// program, recognised by the escaped line break "\r\n" at its end that
// they wrote after every description. Unknown sequences are kept.
inline constexpr std::string_view kEscapedDescription = "\\:";
std::string EscapeDescription(std::string_view text);
std::string UnescapeDescription(std::string_view stored);

}  // namespace mirvald
