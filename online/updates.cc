#include "online/updates.h"

#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_keys.h"
#include "formats/ini_file.h"
#include "online/online_catalogue.h"

namespace mirvald {
namespace {

// No ModVer key (a default that no value read back can be: values are
// single lines).
constexpr std::string_view kNoVersion = "\n";

}  // namespace

std::vector<OfferedUpdate> FindUpdates(const GameFolder& dir,
                                       std::string_view online_catalogue) {
  TIniFile online(dir, std::string(online_catalogue));
  TIniFile local(dir, std::string(kModList));
  std::vector<OfferedUpdate> updates;
  for (std::string& name : online.ReadSections()) {
    std::string offered = online.ReadString(name, kVersionKey, kNoVersion);
    if (offered == kNoVersion) continue;
    std::string installed = local.ReadString(name, kVersionKey, kNoVersion);
    if (installed == kNoVersion || installed == offered) continue;
    updates.push_back(
        {std::move(name), std::move(installed), std::move(offered)});
  }
  return updates;
}

UpdateResult InstallOffered(const GameFolder& dir,
                            std::string_view online_catalogue,
                            std::string_view section,
                            const DownloadProgress& progress,
                            InstallMode mode) {
  const OfferedPackage offered =
      ReadOfferedPackage(dir, online_catalogue, section);
  if (offered.url.empty() || !offered.check) {
    return {UpdateOutcome::kNotOffered, ""};
  }
  switch (DownloadChecked(dir, offered.url, kInetPackage, *offered.check, {},
                          progress)) {
    case DownloadOutcome::kDone:
      break;
    case DownloadOutcome::kFailed:
      return {UpdateOutcome::kDownloadFailed, ""};
    case DownloadOutcome::kWrongSize:
      return {UpdateOutcome::kWrongSize, ""};
    case DownloadOutcome::kWrongHash:
      return {UpdateOutcome::kWrongHash, ""};
  }
  InstallResult result = InstallMod(dir, kInetPackage, mode);
  if (!result.installed) return {UpdateOutcome::kRefused, result.report};
  return {UpdateOutcome::kUpdated, ""};
}

}  // namespace mirvald
