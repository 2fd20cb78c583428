// The online catalogues of a game folder: .\mirvald.ini [catalogues], one
// key a catalogue (name = the URL of its catalogue file), or the build's
// own address (CatalogueUrl) alone when none is set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "online/download.h"

namespace mirvald {

class GameFolder;

struct ConfiguredCatalogue {
  std::string name;
  std::string url;
};

// The name of the build's own catalogue when [catalogues] is empty.
inline constexpr std::string_view kDefaultCatalogueName = "default";

// [catalogues] in file order, or {kDefaultCatalogueName, built_in} (the
// build's address unless a test gives another). Keys whose URL is not
// usable are left out.
std::vector<ConfiguredCatalogue> ConfiguredCatalogues(const GameFolder& dir);
std::vector<ConfiguredCatalogue> ConfiguredCatalogues(
    const GameFolder& dir, const std::string& built_in);

// An absolute http or https address (the scheme in any letter case) with a
// host, and no blank or control character.
bool UsableCatalogueUrl(std::string_view url);
// A key that reads back as itself: not empty, no blanks at either end, no
// '=', no control character, not starting with ';' or '['.
bool UsableCatalogueName(std::string_view name);
// The host (and port) of a usable URL: "http://a.org:81/x" -> "a.org:81".
std::string CatalogueHost(std::string_view url);

enum class CatalogueRefusal {
  kDone,
  kBadUrl,     // not UsableCatalogueUrl
  kBadName,    // not UsableCatalogueName
  kNameTaken,  // a catalogue of that name (letter case aside) is there
  kUrlTaken,   // a catalogue of that URL is there
  kMissing,    // no catalogue of that name or URL
  kBuiltIn,    // the build's own catalogue, used when none is set
};

// Adds a catalogue; an empty name is made from the URL's host (with "-2",
// "-3"... where that is taken). The first one added writes the build's own
// catalogue too, so that it stays until it is removed. Raises "Unable to
// write to .\mirvald.ini".
CatalogueRefusal AddCatalogue(const GameFolder& dir, std::string_view url,
                              std::string_view name);
// Removes the catalogue of that name (letter case aside) or URL.
CatalogueRefusal RemoveCatalogue(const GameFolder& dir,
                                 std::string_view name_or_url);

// A catalogue's file as fetched into the work folder.
struct FetchedCatalogue {
  ConfiguredCatalogue source;
  std::string file;  // kInetModList for the first, then modlist_inet_N.ini
  bool read = false;
  std::string reason;  // why it could not be read
};

// The file in .\temp of the catalogue at index (0 up) of a list:
// kInetModList for the first, then .\temp\modlist_inet_N.ini.
std::string FetchedCatalogueFile(size_t index);

// Fetches every catalogue, in order, into a file of its own in .\temp;
// one that cannot be fetched is not read and hides none of the others.
// Errors as DownloadFile's.
std::vector<FetchedCatalogue> FetchCatalogues(
    const GameFolder& dir, const std::vector<ConfiguredCatalogue>& catalogues,
    const DownloadLimits& limits = {});

}  // namespace mirvald
