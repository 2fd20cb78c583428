/*
 * Reads and writes the settings of a game folder as keys of its profile file. The functions that
 * touch the file open a TIniFile of their own on each call and keep nothing in between, and a
 * missing key reads as the default passed here.
 */
#include "catalogue/game_settings.h"

#include "formats/ini_file.h"
#include "platform/error.h"
#include "platform/text.h"

namespace mirvald {

bool MarkedOnly(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  return ini.ReadBool(kLaunchSection, kMarkedOnlyKey, false);
}

void SetMarkedOnly(const GameFolder& dir, bool on) {
  TIniFile ini(dir, std::string(kSettingsFile));
  ini.WriteBool(kLaunchSection, kMarkedOnlyKey, on);
}

bool SaveAsked(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  return ini.ReadBool(kLaunchSection, kSaveAskedKey, false);
}

void SetSaveAsked(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  ini.WriteBool(kLaunchSection, kSaveAskedKey, true);
}

std::string ActiveProfile(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  std::string name = ini.ReadString(kProfilesSection, kActiveProfileKey, "");
  // An empty value counts as a missing one, so saving "" as the active profile selects the
  // default.
  return name.empty() ? std::string(kDefaultProfileName) : name;
}

void SetActiveProfile(const GameFolder& dir, std::string_view name) {
  TIniFile ini(dir, std::string(kSettingsFile));
  ini.WriteString(kProfilesSection, kActiveProfileKey,
                  ActiveProfileValue(name));
}

std::string ActiveProfileValue(std::string_view name) {
  // Only the first character decides: 'A' with its quotes is written as "'A'" and loses just the
  // outer pair when read, while A"B is written as it is.
  if (!name.empty() && (name.front() == '"' || name.front() == '\'')) {
    return "\"" + std::string(name) + "\"";
  }
  return std::string(name);
}

std::vector<std::pair<std::string, std::string>> CatalogueSettings(
    const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  return ini.ReadSection(kCataloguesSection);
}

void SetCatalogueSetting(const GameFolder& dir, std::string_view name,
                         std::string_view url) {
  TIniFile ini(dir, std::string(kSettingsFile));
  ini.WriteString(kCataloguesSection, name, url);
}

void RemoveCatalogueSetting(const GameFolder& dir, std::string_view name) {
  TIniFile ini(dir, std::string(kSettingsFile));
  // DeleteKey reports nothing; a key still there is a failure to write.
  ini.DeleteKey(kCataloguesSection, name);
  // Reads the section afresh through a second TIniFile. Names are compared trimmed and without
  // case, so after removing " Main " a remaining key "main" counts as a failure.
  for (const auto& [key, url] : CatalogueSettings(dir)) {
    if (EqualsNoCase(key, TrimBlanks(name))) {
      throw Error(Format("Unable to write to %s", {kSettingsFile}));
    }
  }
}

}  // namespace mirvald
