#include "catalogue/game_settings.h"

#include "formats/ini_file.h"

namespace mirvald {

bool MarkedOnly(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  return ini.ReadBool(kLaunchSection, kMarkedOnlyKey, false);
}

void SetMarkedOnly(const GameFolder& dir, bool on) {
  TIniFile ini(dir, std::string(kSettingsFile));
  ini.WriteBool(kLaunchSection, kMarkedOnlyKey, on);
}

std::string ActiveProfile(const GameFolder& dir) {
  TIniFile ini(dir, std::string(kSettingsFile));
  std::string name = ini.ReadString(kProfilesSection, kActiveProfileKey, "");
  return name.empty() ? std::string(kDefaultProfileName) : name;
}

void SetActiveProfile(const GameFolder& dir, std::string_view name) {
  TIniFile ini(dir, std::string(kSettingsFile));
  ini.WriteString(kProfilesSection, kActiveProfileKey, name);
}

}  // namespace mirvald
