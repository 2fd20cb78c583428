// The Windows file system finds names without regard to case itself; the
// lookup only asks it for the spelling on disk.
#include <map>
#include <set>

#include "platform/dir_lookup.h"
#include "platform/native_path.h"
#include "platform/windows_util.h"

namespace mirvald {

std::optional<std::string> FindEntryNoCase(const std::string& native_dir,
                                           std::string_view name) {
  // A wildcard would match other names; no name holds one.
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string written(name);
  if (std::optional<std::string> known =
          RememberedSpelling(native_dir, written))
    return known;
  if (KnownMadeFile(native_dir, written)) return written;
  const std::wstring path = Wide(JoinNative(native_dir, name));
  // Most names looked up are new ones: a look at the attributes tells so
  // at less cost than a search.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::nullopt;
    }
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  std::string spelling = Narrow(data.cFileName);
  // Folders on the way to a name are looked up again and again; a file is
  // known as one made here is (until it is removed or renamed).
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    RememberMadeFile(native_dir, spelling);
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    RememberSpelling(native_dir, written, spelling);
  }
  return spelling;
}

// Printable ASCII without separators, wildcards or characters that
// Windows refuses, no dot or blank at the end (Windows drops those), no "~"
// (a short name may find another entry) and no device name.
bool PlainAsciiName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
      name.back() == '.' || name.back() == ' ') {
    return false;
  }
  for (char c : name) {
    if (c < 0x20 || c > 0x7e ||
        std::string_view("\\/:*?\"<>|~").find(c) != std::string_view::npos) {
      return false;
    }
  }
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
    return false;
  }
  return !(stem.size() == 4 &&
           (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '0' && stem[3] <= '9');
}

namespace {

std::string AsciiUpper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// What an entry's name is under ASCII upper case, where Windows may take
// it for a name of ASCII characters: the dotless i and the long s are
// upper-cased to ASCII letters. nullopt for other names.
std::optional<std::string> AsciiKey(std::wstring_view name, bool* odd) {
  std::string key;
  key.reserve(name.size());
  *odd = false;
  for (wchar_t c : name) {
    if (c == 0x0131 || c == 0x017f) {
      *odd = true;
      key += c == 0x0131 ? 'I' : 'S';
    } else if (c < 0x80) {
      key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    } else {
      return std::nullopt;
    }
  }
  return key;
}

}  // namespace

std::vector<std::optional<std::string>> FindEntriesNoCase(
    const std::string& native_dir, const std::vector<std::string>& names) {
  std::vector<std::optional<std::string>> found;
  found.reserve(names.size());
  // Many names in one folder: one listing answers for the plain ones, where
  // a look at each new name would read the folder through (as Wine does).
  // The exact spelling answers first, then the first entry of the name's
  // key, as a search in listing order would; a key that an odd entry has
  // too is asked of the system.
  std::set<std::string> exact;
  std::map<std::string, std::string> by_key;
  std::set<std::string> odd_keys;
  bool listed = false;
  if (names.size() >= 8) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(Wide(JoinNative(native_dir, "*")).c_str(),
                                   FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      listed = true;
      do {
        std::wstring_view name(data.cFileName);
        bool odd = false;
        std::optional<std::string> key = AsciiKey(name, &odd);
        if (!key) continue;
        if (odd) {
          odd_keys.insert(std::move(*key));
        } else {
          std::string spelling = Narrow(name);
          exact.insert(spelling);
          by_key.emplace(std::move(*key), std::move(spelling));
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  }
  for (const std::string& name : names) {
    if (!listed || !PlainAsciiName(name)) {
      found.push_back(FindEntryNoCase(native_dir, name));
      continue;
    }
    if (exact.count(name) != 0) {
      found.push_back(name);
      continue;
    }
    const std::string key = AsciiUpper(name);
    if (odd_keys.count(key) != 0) {
      found.push_back(FindEntryNoCase(native_dir, name));
      continue;
    }
    auto it = by_key.find(key);
    if (it == by_key.end()) {
      found.push_back(std::nullopt);
    } else {
      found.push_back(it->second);
    }
  }
  return found;
}

// The file system finds a name in any letter case: what it finds tells
// nothing of the spelling on disk.
bool SpelledAsOnDisk(const std::string&) { return false; }

// No listing is kept here: the caller reads the folder, which the file
// system answers from its own cache.
std::optional<std::vector<std::string>> KeptMatches(const std::string&,
                                                    std::string_view) {
  return std::nullopt;
}

// No listings are kept here.
void ForgetListingsBelow(const std::string&) {}

}  // namespace mirvald
