// Modpacks: a profile's mod list as one file that reproduces it in another
// game folder, the same mods in the same order with the same marks, the
// packages checked by their SHA-256 and size. The file is UTF-8 JSON:
//
//   {"format": "mirvald-modpack", "version": 1, "profile": NAME,
//    "entries": [{"section": ..., "ModFName": ..., "ModVer": ...,
//                 "ModType": ..., "marked": true, "sha256": HEX,
//                 "size": BYTES, "url": URL}, ...]}
//
// ("url", where a catalogue offers exactly that package). A bundle is a
// zip archive of kBundleJson and each package as packages/ModFName.mvmd.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/catalogues.h"
#include "online/download.h"

namespace mirvald {

class GameFolder;
struct Profile;

inline constexpr std::string_view kModpackFormat = "mirvald-modpack";
inline constexpr uint64_t kModpackVersion = 1;
inline constexpr std::string_view kBundleJson = "modpack.json";
// The largest modpack file (or bundle's JSON) read, and the most entries.
inline constexpr size_t kMaxModpackBytes = 4 << 20;
inline constexpr size_t kMaxModpackEntries = 5000;

struct ModpackEntry {
  std::string section;    // UTF-8 (a Windows-1251 name converted)
  std::string file_name;  // ModFName
  std::string version;    // ModVer
  std::string type;       // ModType
  bool marked = false;
  std::string sha256;  // 64 lower-case hex digits
  uint64_t size = 0;
  std::string url;  // empty where no catalogue offers the package
};

struct Modpack {
  std::string profile;
  std::vector<ModpackEntry> entries;
};

// The JSON text, two-space indented, ending in a line break.
std::string ModpackJson(const Modpack& pack);

// The modpack of a JSON text; nullopt with *error saying what is wrong:
// no JSON, another format or version, a field missing or of another type,
// more than kMaxModpackEntries entries, a profile name that profiles
// cannot have, a file name that is no file of .\mods\ (UsableFileName: no
// separator, no "..", no control character), a section name that is no
// mod name, a hash that is not 64 hex digits, a size beyond 2^63 - 1, a
// URL that is not http or https, or two entries of one file name or one
// section. Unknown members are ignored.
std::optional<Modpack> ParseModpack(std::string_view json, std::string* error);

// The modpack of a profile: its entries in order with their packages in
// .\mods\ measured, each offered URL found in the fetched catalogues (a
// section whose ModSHA256 and ModSize are the package's). Packages missing
// from .\mods\ are listed in *missing (as "SECTION (FILE.mvmd)") and left
// out. Errors as ProfileListText.
Modpack MakeModpack(const GameFolder& dir, const Profile& profile,
                    const std::vector<FetchedCatalogue>& catalogues,
                    std::vector<std::string>* missing);

// Writes the JSON, or (bundle) the zip of the JSON and the packages, to a
// native path, replacing it once whole. Raises "Cannot create file".
void WriteModpack(const GameFolder& dir, const Modpack& pack,
                  const std::string& out_native, bool bundle);

struct ModpackImportOptions {
  std::string as;        // the profile's name; empty: the file's
  bool partial = false;  // install what was found
  bool replace = false;  // replace a profile of that name
  // Where packages not in .\mods\ or the bundle are looked for after their
  // own URL.
  std::vector<ConfiguredCatalogue> catalogues;
  DownloadProgress progress;
};

enum class ModpackOutcome {
  kImported,   // the profile was made (or replaced)
  kUnchanged,  // the profile of that name holds exactly this set already
  kBadFile,    // refused before anything was fetched (report says why)
  kExists,     // a profile of that name holds another set; nothing changed
  kMissing,    // packages were not found; nothing installed
  kFailed,     // a package was refused by the installation (report)
};

struct ModpackImport {
  ModpackOutcome outcome = ModpackOutcome::kBadFile;
  std::string profile;
  std::string report;
  // Each package not found or not verified: "SECTION (FILE.mvmd)", and
  // why, in the same places of the two lists.
  std::vector<std::string> missing;
  std::vector<std::string> missing_reasons;
  size_t reused = 0, downloaded = 0, bundled = 0;
  std::vector<std::string> unreadable_catalogues;  // their names
};

// Imports a modpack file (JSON or bundle; a native path) into a new
// profile. Every package is found first: in .\mods\ with the same SHA-256
// and size, in the bundle, at the entry's URL, or at any catalogue that
// offers a package of that SHA-256 and size; each download is checked as
// it arrives. Unless all were found (or partial), nothing is installed.
// Then the packages are installed into .\mods\ and .\modpict\ (a package of
// that file name with other bytes is replaced, as an update does) and the
// profile gets the modpack's order and marks; the active profile stays
// active. Errors (a file that cannot be written) as InstallMod's.
ModpackImport ImportModpack(const GameFolder& dir,
                            const std::string& file_native,
                            const ModpackImportOptions& options);

}  // namespace mirvald
