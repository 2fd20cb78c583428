/*
 * Keeps the values in memory and mirrors them into an ini file below the given home folder. Set
 * rewrites that file on each call, and Environment supplies the variables that lead a child to it.
 * The destructor leaves the file in place.
 */
#include <fstream>

#include "testsupport/user_settings.h"

namespace mirvald::testing {
namespace {

std::filesystem::path ConfigHome(const std::filesystem::path& home) {
  return home / ".config";
}

}  // namespace

UserSettings::UserSettings(std::string name, std::filesystem::path home)
    : name_(std::move(name)), home_(std::move(home)) {}

UserSettings::~UserSettings() = default;

// The whole file is written anew: QSettings' ini form of the values.
bool UserSettings::Set(const std::string& key, const std::string& value) {
  values_[key] = value;
  const std::filesystem::path folder = ConfigHome(home_) / name_;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(folder / (name_ + ".conf"), std::ios::binary);
  out << "[General]\n";
  for (const auto& [k, v] : values_) out << k << "=" << v << "\n";
  out.close();
  // A folder that could not be made shows up here too, because the open then fails.
  return !out.fail();
}

std::vector<std::pair<std::string, std::string>> UserSettings::Environment()
    const {
  // Both are needed: an inherited XDG_CONFIG_HOME would win over HOME.
  return {{"HOME", home_.string()},
          {"XDG_CONFIG_HOME", ConfigHome(home_).string()}};
}

}  // namespace mirvald::testing
