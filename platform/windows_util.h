// Helpers for the Windows implementations of the platform layer. Not an
// interface header: only *_windows.cc files include it.
#pragma once

#include <windows.h>

#include <cerrno>
#include <string>
#include <string_view>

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
