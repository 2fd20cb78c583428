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
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(Wide(JoinNative(native_dir, name)).c_str(),
                                 FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  return Narrow(data.cFileName);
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
