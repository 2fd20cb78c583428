#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/content_hash.h"
#include "platform/file_facts.h"
#include "platform/native_path.h"
#include "platform/windows_util.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(
    HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
    PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
    FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
    PUNICODE_STRING mask, BOOLEAN restart);

namespace mirvald {
namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t kEpochTicks = 116444736000000000;

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// For example, 116444736010000000 ticks lie 10000000 past the epoch, which gives 1000000000 ns,
// one second into 1970; earlier times come out negative.
int64_t UnixNanoseconds(const FILETIME& t) {
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (ticks - kEpochTicks) * 100;
}

struct Listed {
  std::string name;
  FileFacts facts;
};

// The facts of an entry as its folder's listing gives them, on the volume
// with serial number device.
FileFacts ListedFacts(const FILE_ID_BOTH_DIR_INFO& e, uint64_t device) {
  FileFacts facts;
  const DWORD a = e.FileAttributes;
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    facts.kind = EntryKind::kLink;
  } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = EntryKind::kFolder;
  } else if ((a & FILE_ATTRIBUTE_DEVICE) != 0) {
    facts.kind = EntryKind::kOther;
  } else {
    facts.kind = EntryKind::kFile;
    facts.size = static_cast<uint64_t>(e.EndOfFile.QuadPart);
  }
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(e.LastWriteTime.QuadPart);
  written.dwHighDateTime =
      static_cast<DWORD>(static_cast<uint64_t>(e.LastWriteTime.QuadPart) >> 32);
  facts.modified_ns = UnixNanoseconds(written);
  facts.device = device;
  facts.id = static_cast<uint64_t>(e.FileId.QuadPart);
  facts.read_only = (a & FILE_ATTRIBUTE_READONLY) != 0;
  return facts;
}

// The folder at path, open for listing.
Handle OpenFolder(const std::string& path) {
  return Handle(
      CreateFileW(Wide(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A name that a folder's listing finds as a path finds it: one element,
// no wildcard (the system's own included), not changed by the system's
// reading of paths (a dot or blank at the end, a stream's colon).
bool ListableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.back() != '.' &&
         name.back() != ' ' &&
         name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

// The entries of the open folder h with their facts, from the folder's own
// listing (one call for many entries, not one look at each), sorted by their
// names' bytes; all on the volume with serial number device. False when it
// cannot be read.
bool ListWithFacts(HANDLE h, uint64_t device, std::vector<Listed>* entries) {
  alignas(8) static thread_local char buffer[64 * 1024];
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
        entries->push_back({Narrow(wide), ListedFacts(*e, device)});
      }
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

// device: the volume's serial number, known for a folder below the top (a
// folder that is no link lies on the volume of the folder above it).
bool WalkInto(const std::string& folder, const std::string& prefix,
              const TreeVisitor& visit, std::optional<uint64_t> device) {
  Handle h(CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  if (!h.valid()) return false;
  if (!device) device = VolumeSerialOf(JoinNative(folder, "*"), h.get(), true);
  std::vector<Listed> entries;
  if (!ListWithFacts(h.get(), *device, &entries)) return false;
  h.Reset();
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  bool all = true;
  for (const Listed& e : entries) {
    const std::string relative = prefix + e.name;
    visit(relative, e.facts);
    if (e.facts.kind == EntryKind::kFolder &&
        !WalkInto(JoinNative(folder, e.name), relative + "/", visit, device)) {
      all = false;
    }
  }
  return all;
}

}  // namespace

// A missing path is not an error: the result is 0 and facts keeps its defaults. The fields are
// filled only after both queries succeed, so an error leaves the defaults too.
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

std::vector<int> ReadFactsIn(const std::string& folder,
                             const std::vector<std::string>& names,
                             std::vector<FileFacts>* facts) {
  facts->assign(names.size(), FileFacts());
  std::vector<int> results(names.size(), 0);
  auto by_path = [&](size_t i) {
    results[i] = ReadFacts(JoinNative(folder, names[i]), false, &(*facts)[i]);
  };
  // Each name is asked of the open folder: one request for each, where a
  // look by path opens the entry itself. Names not found so (or not asked
  // so) go by path, which gives their own errors.
  Handle h;
  if (names.size() >= 2) h = OpenFolder(folder);
  if (!h.valid()) {
    for (size_t i = 0; i < names.size(); ++i) by_path(i);
    return results;
  }
  const uint64_t device =
      VolumeSerialOf(JoinNative(folder, "*"), h.get(), true);
  alignas(8) char buffer[sizeof(FILE_ID_BOTH_DIR_INFO) + 256 * sizeof(WCHAR)];
  for (size_t i = 0; i < names.size(); ++i) {
    if (!ListableName(names[i])) {
      by_path(i);
      continue;
    }
    const std::wstring wide = Wide(names[i]);
    if (wide.size() > 255) {
      by_path(i);
      continue;
    }
    UNICODE_STRING mask;
    mask.Buffer = const_cast<PWSTR>(wide.c_str());
    mask.Length = mask.MaximumLength =
        static_cast<USHORT>(wide.size() * sizeof(WCHAR));
    IO_STATUS_BLOCK io;
    const NTSTATUS status = NtQueryDirectoryFile(
        h.get(), nullptr, nullptr, nullptr, &io, buffer, sizeof buffer,
        FileIdBothDirectoryInformation, TRUE, &mask, TRUE);
    const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
    // The entry of that name in another letter case; not one found by its
    // short name, nor where a system keeps the mask of the first query.
    if (!NT_SUCCESS(status) ||
        CompareStringOrdinal(
            e->FileName, static_cast<int>(e->FileNameLength / sizeof(WCHAR)),
            wide.c_str(), static_cast<int>(wide.size()), TRUE) != CSTR_EQUAL) {
      by_path(i);
      continue;
    }
    (*facts)[i] = ListedFacts(*e, device);
  }
  return results;
}

bool WalkTree(const std::string& folder, const TreeVisitor& visit) {
  if (!IsFolder(folder)) return false;
  return WalkInto(folder, std::string(), visit, std::nullopt);
}

int MakeHardLink(const std::string& existing, const std::string& new_name) {
  if (CreateHardLinkW(Wide(new_name).c_str(), Wide(existing).c_str(),
                      nullptr)) {
    RememberNewFile(new_name);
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

// names stays 0 for a missing entry, and also when counting fails although the facts were read;
// the return value speaks for the facts alone.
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

// A successful read of 0 bytes marks the end, so an empty file still yields a digest. A failed
// read discards the partial hash.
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
