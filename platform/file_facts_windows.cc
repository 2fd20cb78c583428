#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/content_hash.h"
#include "platform/file_facts.h"
#include "platform/native_path.h"
#include "platform/windows_util.h"

namespace mirvald {
namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t kEpochTicks = 116444736000000000;

int64_t UnixNanoseconds(const FILETIME& t) {
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - kEpochTicks) * 100;
}

struct Listed {
  std::string name;
  FileFacts facts;
};

// The entries of the open folder h with their facts, from the folder's own
// listing (one call for many entries, not one look at each), sorted by their
// names' bytes. False when it cannot be read.
bool ListWithFacts(const std::string& folder, HANDLE h,
                   std::vector<Listed>* entries) {
  alignas(8) static thread_local char buffer[64 * 1024];
  const uint64_t device = VolumeSerialOf(JoinNative(folder, "*"), h, true);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(h, kind, buffer, sizeof buffer)) {
      return GetLastError() == ERROR_NO_MORE_FILES;
    }
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* e =
          reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      std::wstring_view wide(e->FileName, e->FileNameLength / sizeof(WCHAR));
      if (wide != L"." && wide != L"..") {
        Listed l;
        l.name = Narrow(wide);
        const DWORD a = e->FileAttributes;
        if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
          l.facts.kind = EntryKind::kLink;
        } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          l.facts.kind = EntryKind::kFolder;
        } else if ((a & FILE_ATTRIBUTE_DEVICE) != 0) {
          l.facts.kind = EntryKind::kOther;
        } else {
          l.facts.kind = EntryKind::kFile;
          l.facts.size = static_cast<uint64_t>(e->EndOfFile.QuadPart);
        }
        FILETIME written;
        written.dwLowDateTime = static_cast<DWORD>(e->LastWriteTime.QuadPart);
        written.dwHighDateTime = static_cast<DWORD>(
            static_cast<uint64_t>(e->LastWriteTime.QuadPart) >> 32);
        l.facts.modified_ns = UnixNanoseconds(written);
        l.facts.device = device;
        l.facts.id = static_cast<uint64_t>(e->FileId.QuadPart);
        l.facts.read_only = (a & FILE_ATTRIBUTE_READONLY) != 0;
        entries->push_back(std::move(l));
      }
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

bool WalkInto(const std::string& folder, const std::string& prefix,
              const TreeVisitor& visit) {
  Handle h(CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  std::vector<Listed> entries;
  if (!h.valid() || !ListWithFacts(folder, h.get(), &entries)) return false;
  h.Reset();
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  bool all = true;
  for (const Listed& e : entries) {
    const std::string relative = prefix + e.name;
    visit(relative, e.facts);
    if (e.facts.kind == EntryKind::kFolder &&
        !WalkInto(JoinNative(folder, e.name), relative + "/", visit)) {
      all = false;
    }
  }
  return all;
}

}  // namespace

int ReadFacts(const std::string& path, bool follow, FileFacts* facts) {
  *facts = FileFacts();
  EntryInfo info;
  if (int error = Inspect(path, follow, &info)) return error;
  if (info.kind == EntryKind::kMissing) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return ErrnoFromWindows(GetLastError());
  }
  facts->kind = info.kind;
  facts->size = info.size;
  facts->modified_ns = UnixNanoseconds(data.ftLastWriteTime);
  facts->device = info.device;
  facts->id = info.id;
  facts->read_only = info.read_only;
  return 0;
}

bool WalkTree(const std::string& folder, const TreeVisitor& visit) {
  if (!IsFolder(folder)) return false;
  return WalkInto(folder, std::string(), visit);
}

int MakeHardLink(const std::string& existing, const std::string& new_name) {
  if (CreateHardLinkW(Wide(new_name).c_str(), Wide(existing).c_str(),
                      nullptr)) {
    return 0;
  }
  const DWORD error = GetLastError();
  // FAT and exFAT, and other volumes without links.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
    return EOPNOTSUPP;
  }
  if (error == ERROR_TOO_MANY_LINKS) return EMLINK;
  return ErrnoFromWindows(error);
}

int ReadFactsAndNames(const std::string& path, FileFacts* facts,
                      uint64_t* names) {
  *names = 0;
  const int error = ReadFacts(path, false, facts);
  if (error == 0 && facts->kind != EntryKind::kMissing) {
    *names = NameCount(path);
  }
  return error;
}

uint64_t NameCount(const std::string& path) {
  HANDLE h = CreateFileW(
      Wide(path).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILE_STANDARD_INFO info;
  const bool ok = GetFileInformationByHandleEx(h, FileStandardInfo, &info,
                                               sizeof info) != 0;
  CloseHandle(h);
  return ok ? info.NumberOfLinks : 0;
}

std::optional<uint64_t> HashFileContent(const std::string& path) {
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr));
  if (!h.valid()) return std::nullopt;
  ContentHash hash;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n,
                  nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    hash.Update(buffer.data(), n);
  }
  if (!ok) return std::nullopt;
  return hash.Digest();
}

}  // namespace mirvald
