// The online catalogue: its address, and the catalogue built from a folder of
// packages (for mirvald-tool serve and make-catalogue).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/package_info.h"
#include "online/download.h"

namespace mirvald {

class GameFolder;

inline constexpr std::string_view kCataloguePath = "/mirvald/modlist.php";
inline constexpr std::string_view kInetModList = ".\\temp\\modlist_inet.ini";
inline constexpr std::string_view kInetImage = ".\\temp\\tempimg.gif";
inline constexpr std::string_view kInetPackage = ".\\temp\\tempmod.mvmd";

inline constexpr std::string_view kCatalogueFailed =
    "Немогу скачать БД с модами!";
// Before the list of the catalogues that could not be read, one a line,
// where others could.
inline constexpr std::string_view kSomeCataloguesFailed =
    "Не удалось прочитать каталоги:";
inline constexpr std::string_view kSelectModFirst =
    "Сначала выбирите модификацию!";
inline constexpr std::string_view kModDownloadFailed =
    "Немогу скачать выбранный мод!";

// "http://" + the build's catalogue host + kCataloguePath.
std::string CatalogueUrl();

// Where a served catalogue folder puts things, below its base URL: the
// catalogue at kCataloguePath, each package at "/" + its file name, and a
// package's preview picture at kPreviewPath + its file name + ".gif" (all
// names percent-encoded).
inline constexpr std::string_view kPreviewPath = "/mirvald/preview/";

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string PercentEncode(std::string_view bytes);
std::string PackageUrlPath(std::string_view package_file);
std::string PreviewUrlPath(std::string_view package_file);

// The checks that a catalogue section asks of its package, from the values
// of its ModSize (decimal bytes) and ModSHA256 (64 hex digits) keys; a key
// that is missing or empty asks nothing. nullopt when a value is malformed:
// the package cannot be checked as the catalogue meant.
std::optional<DownloadCheck> PackageCheck(std::string_view size,
                                          std::string_view sha256);

// What a section of an online catalogue file (a name in the game folder,
// e.g. kInetModList) offers to install: its ModURL (empty when missing) and
// the PackageCheck of its ModSize and ModSHA256.
struct OfferedPackage {
  std::string url;
  std::optional<DownloadCheck> check;
};
OfferedPackage ReadOfferedPackage(const GameFolder& dir,
                                  std::string_view catalogue,
                                  std::string_view section);

// A package of a catalogue folder.
struct CataloguePackage {
  std::string file_name;     // as in the folder, e.g. "weapons.mvmd"
  PackageInfo info;          // its info.txt
  bool has_preview = false;  // it holds a preview.gif
  // The package file's size and SHA-256 (hex), when the scan measured them;
  // sha256 is empty otherwise.
  uint64_t size = 0;
  std::string sha256;
  // Its requires.txt and conflicts.txt, as the catalogue's values.
  std::string requires_value;
  std::string conflicts_value;
};

struct SkippedPackage {
  std::string file_name;
  std::string reason;
};

struct CatalogueFolder {
  std::vector<CataloguePackage> packages;  // sorted by file name
  std::vector<SkippedPackage> skipped;
};

// The size and SHA-256 (lower-case hex) of a native file, read piece by
// piece; false when it cannot be read to its end.
bool MeasureFile(const std::string& path, uint64_t* size, std::string* sha256);

// Reads the *.mvmd packages of a native folder (the extension in any letter
// case). A package is skipped when it has no info.txt, its info.txt has
// fewer than six lines, its mod name is blank, or an earlier package has
// the same mod name (a second section of that name could not be read), or
// (with measure) it cannot be read whole. With measure, each package's size
// and SHA-256 are taken.
CatalogueFolder ScanCatalogueFolder(const std::string& folder_native,
                                    bool measure = false);

// The catalogue text, with CR LF line ends: one section per package named
// by its mod name (info.txt line 2), with ModFName (line 1), ModAuthor (line
// 4), ModVer (5), GameVer (6), ModType (3), Description (lines 7 on, joined by
// a space), ImgURL (packages with a preview only) and ModURL under base_url,
// then ModSize (bytes) and ModSHA256 (hex) for measured packages, then Requires
// and Conflicts (formats/mod_relations.h) for packages that have them.
std::string CatalogueText(const CatalogueFolder& folder,
                          std::string_view base_url);

// ScanCatalogueFolder and CatalogueText in one.
std::string BuildCatalogue(const std::string& folder_native,
                           std::string_view base_url);

}  // namespace mirvald
