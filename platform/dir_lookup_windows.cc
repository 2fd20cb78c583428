// The Windows file system finds names without regard to case itself; the
// lookup only asks it for the spelling on disk.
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
  // Folders on the way to a name are looked up again and again.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    RememberSpelling(native_dir, written, spelling);
  }
  return spelling;
}

std::vector<std::optional<std::string>> FindEntriesNoCase(
    const std::string& native_dir, const std::vector<std::string>& names) {
  std::vector<std::optional<std::string>> found;
  found.reserve(names.size());
  for (const std::string& name : names) {
    found.push_back(FindEntryNoCase(native_dir, name));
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

}  // namespace mirvald
