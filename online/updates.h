// Updates: installed mods that the online catalogue offers in another
// version, and their installation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "online/download.h"

namespace mirvald {

class GameFolder;

// An installed mod that the online catalogue offers with another ModVer.
struct OfferedUpdate {
  std::string name;       // the online catalogue's section
  std::string installed;  // ModVer in .\modlist.ini
  std::string offered;    // ModVer in the online catalogue
};

// The sections of the online catalogue file (a name in the game folder,
// e.g. kInetModList) whose mod is installed (a section of .\modlist.ini of
// that name, letter case aside, with a ModVer key) and which give another
// ModVer, in the online catalogue's order. Sections without ModVer offer
// nothing.
std::vector<OfferedUpdate> FindUpdates(const GameFolder& dir,
                                       std::string_view online_catalogue);

enum class UpdateOutcome {
  kUpdated,         // installed (in kUpdate mode: in the installed one's place)
  kNotOffered,      // the section gives no ModURL, or its checks are malformed
  kDownloadFailed,  // the package could not be fetched
  kCancelled,       // progress cancelled the download
  kWrongSize,       // the package differs from the catalogue's ModSize
  kWrongHash,       // ... or from its ModSHA256
  kRefused,         // InstallMod refused the package (report says why)
};

struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::kNotOffered;
  std::string report;  // InstallMod's report for kRefused
  // Why, one line for the user: InstallMod's reason for kRefused (may be
  // empty); for the others but kUpdated and kCancelled, what is wrong with
  // the offer or its download.
  std::string reason;

  // The report, with the reason on a line of its own when there is one.
  std::string Shown() const {
    return reason.empty() ? report : report + "\n" + reason;
  }
};

// Fetches the package of an online catalogue section into
// .\temp\tempmod.mvmd, checked against its ModSize and ModSHA256 where the
// section gives them, and installs it in mode (kUpdated: installed). Nothing
// is installed unless the whole package arrived and passed the checks.
// Errors as DownloadFile and InstallMod.
UpdateResult InstallOffered(const GameFolder& dir,
                            std::string_view online_catalogue,
                            std::string_view section,
                            const DownloadProgress& progress = {},
                            InstallMode mode = InstallMode::kUpdate);

}  // namespace mirvald
