// Helpers for the Windows implementations of the platform layer. Not an
// interface header: only *_windows.cc files include it.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {

// The UTF-16 form of a native path (UTF-8; other bytes read as
// Windows-1251), for the wide-character functions.
inline std::wstring Wide(std::string_view utf8) {
  std::u16string u16 = Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The errno value that stands for a Windows error code.
inline int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_REQUEST_ABORTED:
    case ERROR_CANCELLED:
      return ECANCELED;
    case ERROR_NOT_SUPPORTED:
      return ENOTSUP;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

// The errno value of the calling thread's last Windows error.
inline int LastErrno() { return ErrnoFromWindows(GetLastError()); }

// The serial number of the volume that holds the entry at path, open as h.
// plain: the entry is no link (nor mount point), so it lies on the volume
// of its folder, which is asked once while a SteadyFolders lives. 0 when
// the system does not tell.
DWORD VolumeSerialOf(const std::string& path, HANDLE h, bool plain);

// While a SteadyFolders lives: the spelling on disk of the sub-folder that
// the name `name`, as written, found in folder. Every rename or removal of a
// folder forgets them all.
std::optional<std::string> RememberedSpelling(const std::string& folder,
                                              const std::string& name);
void RememberSpelling(const std::string& folder, const std::string& name,
                      const std::string& spelling);
void ForgetSpellings();

// While a SteadyFolders lives: files that this program made in a folder
// under a name spelled as on disk (the extraction's, which knows the
// spelling of what was there), or found there. A file so known is found
// without asking the system. Its removal, a rename from or onto it, or any
// folder's rename or removal forgets it.
void RememberMadeFile(const std::string& folder, const std::string& name);
bool KnownMadeFile(const std::string& folder, const std::string& name);
// Forgets what is known of the entry at path (any letter case).
void ForgetMadeFile(const std::string& path);
// Remembers the file at path as made by this program, where the call that
// made it fails when an entry of that name is there in any letter case (a
// rename or link that replaces nothing, a new file): it is spelled on disk
// as path spells it.
void RememberNewFile(const std::string& path);

// A name that the file system takes as written and compares by ASCII
// letter case alone (see dir_lookup_windows.cc).
bool PlainAsciiName(std::string_view name);

// The file index of the open entry h, as GetFileInformationByHandle gives
// it (without asking for its volume). False when the system does not tell.
inline bool FileIndexOf(HANDLE h, uint64_t* index) {
  IO_STATUS_BLOCK io;
  FILE_INTERNAL_INFORMATION internal;
  if (!NT_SUCCESS(NtQueryInformationFile(h, &io, &internal, sizeof internal,
                                         FileInternalInformation))) {
    return false;
  }
  *index = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
  return true;
}

// Gives the open file h (opened with DELETE access) the name `to`, replacing
// a file there with replace, as MoveFileEx does, but through the handle:
// the file is not opened again by name. False with the Windows error set.
inline bool RenameOpenFile(HANDLE h, const std::string& to, bool replace) {
  ForgetMadeFile(to);
  const std::wstring wide = Wide(to);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  // The system's own form of the path: \??\C:\..., \??\UNC\server\...
  std::wstring nt;
  if (full.rfind(L"\\\\?\\", 0) == 0) {
    nt = L"\\??\\" + full.substr(4);
  } else if (full.rfind(L"\\\\", 0) == 0) {
    nt = L"\\??\\UNC\\" + full.substr(2);
  } else {
    nt = L"\\??\\" + full;
  }
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) +
                           nt.size() * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(WCHAR));
  std::memcpy(info->FileName, nt.data(), info->FileNameLength);
  IO_STATUS_BLOCK io;
  const NTSTATUS status = NtSetInformationFile(
      h, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
  if (NT_SUCCESS(status)) return true;
  SetLastError(RtlNtStatusToDosError(status));
  return false;
}

// Sets the attributes (and, when given, the times) of the open file h,
// opened with FILE_WRITE_ATTRIBUTES access. False with the Windows error
// set.
inline bool SetOpenFileBasics(HANDLE h, DWORD attributes,
                              const FILE_BASIC_INFO* times = nullptr) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  if (times != nullptr) basic = *times;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) !=
         0;
}

// What GetFileInformationByHandle gives of the entry at path, open as h,
// with its volume asked as VolumeSerialOf asks it. False with the Windows
// error set.
inline bool HandleInfo(const std::string& path, HANDLE h,
                       BY_HANDLE_FILE_INFORMATION* info) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  uint64_t index = 0;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard,
                                    sizeof standard) ||
      !FileIndexOf(h, &index)) {
    return false;
  }
  const DWORD own = GetFileAttributesW(Wide(path).c_str());
  const bool plain = own != INVALID_FILE_ATTRIBUTES &&
                     (own & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes = basic.FileAttributes;
  auto as_time = [](const LARGE_INTEGER& t) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t.QuadPart);
    f.dwHighDateTime =
        static_cast<DWORD>(static_cast<uint64_t>(t.QuadPart) >> 32);
    return f;
  };
  info->ftCreationTime = as_time(basic.CreationTime);
  info->ftLastAccessTime = as_time(basic.LastAccessTime);
  info->ftLastWriteTime = as_time(basic.LastWriteTime);
  info->dwVolumeSerialNumber = VolumeSerialOf(path, h, plain);
  info->nFileSizeHigh = static_cast<DWORD>(
      static_cast<uint64_t>(standard.EndOfFile.QuadPart) >> 32);
  info->nFileSizeLow = static_cast<DWORD>(standard.EndOfFile.QuadPart);
  info->nNumberOfLinks = standard.NumberOfLinks;
  info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  info->nFileIndexLow = static_cast<DWORD>(index);
  return true;
}

// Owns a handle and closes it when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : h_(other.h_) {
    other.h_ = INVALID_HANDLE_VALUE;
  }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      h_ = other.h_;
      other.h_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Closes now and reports the result.
  bool Close() {
    bool ok = !valid() || CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  void Reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

// Writes all of bytes. False with the Windows error set on failure.
inline bool WriteAllTo(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Why a file cannot be made at path whose folder was not found: a name
// longer than the file system takes (ENAMETOOLONG), a file where a folder
// should be (ENOTDIR), else a missing folder (ENOENT).
inline int MissingFolderReason(const std::string& path) {
  std::string at = path;
  for (;;) {
    if (Wide(NativeBaseName(at)).size() > 255) return ENAMETOOLONG;
    const std::string parent = NativeDirName(at);
    if (parent == at) return ENOENT;
    EntryInfo info;
    if (Inspect(parent, true, &info) == 0 && info.kind != EntryKind::kMissing) {
      return info.kind == EntryKind::kFolder ? ENOENT : ENOTDIR;
    }
    at = parent;
  }
}

}  // namespace mirvald
