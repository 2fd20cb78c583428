/*
 * Stores the values as strings under a registry key of the current user, which a child of the same
 * user reads without any help from its environment. Set notes which keys are missing, opens the
 * key, and saves a value's earlier text before overwriting it. The destructor works from these
 * notes: values first, then the keys.
 */
#include <windows.h>

#include "testsupport/user_settings.h"
#include "testsupport/wide.h"

namespace mirvald::testing {
namespace {

// Where QSettings' native format keeps a user's settings; the [General]
// group is the key itself.
std::wstring OrganisationKeyPath(const std::string& name) {
  return L"Software\\" + Wide(name);
}
std::wstring KeyPath(const std::string& name) {
  return OrganisationKeyPath(name) + L"\\" + Wide(name);
}

// Opens without creating, unlike OpenKey, so asking leaves no key behind.
bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

HKEY OpenKey(const std::string& name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(name).c_str(), 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

std::optional<std::wstring> ReadText(HKEY key, const std::wstring& value) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // Sizes are in bytes, and the stored text may or may not end in a null. "ab" with its null is 6
  // bytes: the buffer gets 4 characters, the resize leaves 3 and the trimming 2.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, value.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(text.data()),
                       &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

bool WriteText(HKEY key, const std::wstring& value, const std::wstring& text) {
  // The size counts the terminating null as well: 6 bytes for "ab".
  return RegSetValueExW(key, value.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) *
                                           sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

UserSettings::UserSettings(std::string name, std::filesystem::path home)
    : name_(std::move(name)), home_(std::move(home)) {}

UserSettings::~UserSettings() {
  HKEY key = OpenKey(name_);
  if (key == nullptr) return;
  for (const auto& [name, earlier] : earlier_) {
    if (earlier) {
      WriteText(key, Wide(name), *earlier);
    } else {
      RegDeleteValueW(key, Wide(name).c_str());
    }
  }
  RegCloseKey(key);
  // The keys that Set made go again (one with subkeys stays).
  for (const std::wstring& path : made_keys_) {
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
}

bool UserSettings::Set(const std::string& key_name, const std::string& value) {
  values_[key_name] = value;
  // This has to come before OpenKey, which creates what is missing and would make both keys look
  // old. The inner key goes first because RegDeleteKeyW refuses a key that still has subkeys.
  if (made_keys_.empty()) {
    if (!KeyExists(KeyPath(name_))) made_keys_.push_back(KeyPath(name_));
    if (!KeyExists(OrganisationKeyPath(name_))) {
      made_keys_.push_back(OrganisationKeyPath(name_));
    }
  }
  HKEY key = OpenKey(name_);
  if (key == nullptr) return false;
  // Saved only on the first Set of a name; a second one would record the test's own value as the
  // earlier one.
  if (!earlier_.contains(key_name)) {
    earlier_[key_name] = ReadText(key, Wide(key_name));
  }
  const bool written = WriteText(key, Wide(key_name), Wide(value));
  RegCloseKey(key);
  return written;
}

std::vector<std::pair<std::string, std::string>> UserSettings::Environment()
    const {
  return {};
}

}  // namespace mirvald::testing
