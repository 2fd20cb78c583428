#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/steady_folders.h"
#include "platform/text.h"
#include "platform/windows_util.h"

namespace mirvald {
namespace {

struct Remembered {
  std::mutex mu;
  int spans = 0;
  // By folder: the serial number of the volume that holds its entries.
  std::map<std::string, DWORD> volumes;
  // By folder and name as written: the spelling of a sub-folder on disk.
  std::map<std::pair<std::string, std::string>, std::string> spellings;
  // By folder and name, both folded: files made there under names spelled
  // as on disk, and that spelling.
  std::map<std::string, std::map<std::string, std::string>> files;
};

Remembered& Shared() {
  static Remembered* r = new Remembered;  // used until the process ends
  return *r;
}

}  // namespace

SteadyFolders::SteadyFolders() {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  ++r.spans;
}

SteadyFolders::~SteadyFolders() {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  if (--r.spans == 0) {
    r.volumes.clear();
    r.spellings.clear();
    r.files.clear();
  }
}

DWORD VolumeSerialOf(const std::string& path, HANDLE h, bool plain) {
  Remembered& r = Shared();
  const std::string folder = NativeDirName(path);
  if (plain) {
    // A folder that is no link lies on the volume of the folder above it:
    // the nearest one remembered answers for it.
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.spans > 0) {
      for (std::string at = folder;;) {
        auto it = r.volumes.find(at);
        if (it != r.volumes.end()) {
          r.volumes.emplace(folder, it->second);
          return it->second;
        }
        const DWORD attributes = GetFileAttributesW(Wide(at).c_str());
        const std::string up = NativeDirName(at);
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || up == at) {
          break;
        }
        at = up;
      }
    }
  }
  DWORD serial = 0;
  if (!GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr,
                                     nullptr, 0)) {
    return 0;
  }
  if (plain) {
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.spans > 0) r.volumes.emplace(folder, serial);
  }
  return serial;
}

std::optional<std::string> RememberedSpelling(const std::string& folder,
                                              const std::string& name) {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.spellings.find({folder, name});
  if (it == r.spellings.end()) return std::nullopt;
  return it->second;
}

void RememberSpelling(const std::string& folder, const std::string& name,
                      const std::string& spelling) {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.spans > 0) r.spellings[{folder, name}] = spelling;
}

void ForgetSpellings() {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  r.spellings.clear();
  r.files.clear();
}

void RememberMadeFile(const std::string& folder, const std::string& name) {
  if (!PlainAsciiName(name)) return;
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.spans > 0) r.files[FoldedName(folder)][FoldedName(name)] = name;
}

void RememberNewFile(const std::string& path) {
  RememberMadeFile(NativeDirName(path), NativeBaseName(path));
}

bool KnownMadeFile(const std::string& folder, const std::string& name) {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.files.empty()) return false;
  auto it = r.files.find(FoldedName(folder));
  if (it == r.files.end()) return false;
  auto known = it->second.find(FoldedName(name));
  return known != it->second.end() && known->second == name;
}

void ForgetMadeFile(const std::string& path) {
  Remembered& r = Shared();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.files.empty()) return;
  auto it = r.files.find(FoldedName(NativeDirName(path)));
  if (it == r.files.end()) return;
  // Names known are plain ASCII: any other name may be one of them to the
  // file system, and all go.
  const std::string name = NativeBaseName(path);
  if (!PlainAsciiName(name)) {
    r.files.erase(it);
    return;
  }
  it->second.erase(FoldedName(name));
}

}  // namespace mirvald
