#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file_io.h"
#include "platform/windows_util.h"

namespace mirvald {
namespace {

// The volume serial number and the 64-bit file index together stand for device and inode.
FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode =
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size =
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t ticks =
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  stamp.modified_ns = static_cast<int64_t>(ticks) * 100;
  return stamp;
}

Handle OpenForReading(const std::string& path) {
  // Backup semantics let a folder open, so the reader can recognise it and answer EISDIR. Full
  // sharing lets others write, rename or delete the file while it is read.
  return Handle(CreateFileW(
      Wide(path).c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
      nullptr));
}

}  // namespace

bool ReadFileHead(const std::string& native_path, size_t max_size,
                  std::string* bytes, bool* more, int* error_number,
                  FileStamp* stamp) {
  if (more != nullptr) *more = false;
  Handle h = OpenForReading(native_path);
  if (!h.valid()) {
    *error_number = LastErrno();
    return false;
  }
  // A device (CON, NUL, COM1 in any folder) or a pipe counts as missing:
  // nothing may block reading one.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) {
    *error_number = ENOENT;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!HandleInfo(native_path, h.get(), &info)) {
    *error_number = LastErrno();
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error_number = EISDIR;
    return false;
  }
  if (stamp != nullptr) *stamp = StampOf(info);
  const uint64_t size =
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  bytes->clear();
  bytes->reserve(static_cast<size_t>(size < max_size ? size : max_size));
  // The size is a hint: read to the end, whatever it is now.
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      *error_number = ErrnoFromWindows(error);
      return false;
    }
    if (n == 0) break;
    const size_t room = max_size - bytes->size();
    const size_t keep = n < room ? n : room;
    bytes->append(buffer, keep);
    if (keep < n) {
      if (more != nullptr) *more = true;
      break;
    }
  }
  return true;
}

bool GetFileStamp(const std::string& native_path, FileStamp* stamp) {
  Handle h(CreateFileW(Wide(native_path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !HandleInfo(native_path, h.get(), &info)) return false;
  *stamp = StampOf(info);
  return true;
}

}  // namespace mirvald
