// A program's user settings put where that program reads them (Qt's native
// settings format, organisation and application both named `name`): on
// POSIX an ini file in a configuration folder under `home`, which the child
// is told of through its environment; on Windows the user's registry key,
// whose values are put back as they were when this object ends.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvald::testing {

class UserSettings {
 public:
  UserSettings(std::string name, std::filesystem::path home);
  ~UserSettings();
  UserSettings(const UserSettings&) = delete;
  UserSettings& operator=(const UserSettings&) = delete;

  // Sets a text value of the [General] group (UTF-8). False when it could
  // not be written.
  bool Set(const std::string& key, const std::string& value);

  // What a child's environment needs so that it reads these settings.
  std::vector<std::pair<std::string, std::string>> Environment() const;

 private:
  std::string name_;
  std::filesystem::path home_;
  std::map<std::string, std::string> values_;
  // Windows: each value set, as it was before (nullopt: there was none).
  std::map<std::string, std::optional<std::wstring>> earlier_;
  // Windows: the registry keys that Set made, innermost first.
  std::vector<std::wstring> made_keys_;
};

}  // namespace mirvald::testing
