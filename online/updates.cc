/*
 * Compares the versions in a downloaded catalogue with those of the installed mods, and installs a
 * package that the catalogue offers. FindUpdates only reads the two lists. InstallOffered reads
 * the offer, downloads to a fixed temporary file with the catalogue's checks and hands that file
 * to InstallMod, returning at the first step that fails.
 */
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
    // The default comes back both for a mod that is not installed and for one without ModVer.
    // Versions are compared as text, with no notion of newer: 2.0 installed and 1.9 offered counts
    // as an update.
    if (installed == kNoVersion || installed == offered) continue;
    // The moves come last because both lookups above still need the name.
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
  if (offered.url.empty()) {
    return {UpdateOutcome::kNotOffered, "",
            "В каталоге нет адреса пакета (ModURL)."};
  }
  // No check at all means a malformed ModSize or ModSHA256; keys that are merely absent give a
  // check that asks nothing.
  if (!offered.check) {
    return {UpdateOutcome::kNotOffered, "",
            "Размер или SHA-256 пакета в каталоге записаны неверно."};
  }
  DownloadOutcome download = DownloadChecked(dir, offered.url, kInetPackage,
                                             *offered.check, {}, progress);
  // Only kDone goes on to the installation; each other outcome returns here, before InstallMod is
  // called.
  switch (download.kind) {
    case DownloadOutcome::kDone:
      break;
    case DownloadOutcome::kFailed:
      return {UpdateOutcome::kDownloadFailed, "", std::move(download.reason)};
    case DownloadOutcome::kCancelled:
      return {UpdateOutcome::kCancelled, "", ""};
    case DownloadOutcome::kWrongSize:
      return {UpdateOutcome::kWrongSize, "",
              "Размер пакета не тот, что указан в каталоге."};
    case DownloadOutcome::kWrongHash:
      return {UpdateOutcome::kWrongHash, "",
              "SHA-256 пакета не та, что указана в каталоге."};
  }
  InstallResult result = InstallMod(dir, kInetPackage, mode);
  if (!result.installed) {
    return {UpdateOutcome::kRefused, result.report, result.reason};
  }
  return {UpdateOutcome::kUpdated, "", ""};
}

}  // namespace mirvald
