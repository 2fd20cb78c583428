#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file_io.h"
#include "platform/posix_fd.h"

namespace mirvald {
namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

bool ReadFileHead(const std::string& native_path, size_t max_size,
                  std::string* bytes, bool* more, int* error_number,
                  FileStamp* stamp) {
  if (more != nullptr) *more = false;
  // Opened without waiting, so that a named pipe (or a device) is found
  // out before anything blocks on it: such a file counts as missing.
  Fd fd(::open(native_path.c_str(),
               O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    *error_number = errno == ENXIO ? ENOENT : errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    *error_number = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error_number = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error_number = ENOENT;
    return false;
  }
  if (stamp != nullptr) *stamp = StampOf(st);
  bytes->clear();
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes->resize(
        std::min<uint64_t>(static_cast<uint64_t>(st.st_size), max_size));
  }
  // The size is known: read into place, then make sure nothing follows (a
  // file that grows while read, or one whose size is not reported).
  size_t used = 0;
  for (;;) {
    char spill[4096];
    char* into = used < bytes->size() ? bytes->data() + used : spill;
    size_t room = used < bytes->size() ? bytes->size() - used : sizeof spill;
    if (into == spill && used >= max_size) {
      // Whether anything follows what is kept.
      room = 1;
    }
    ssize_t n = ::read(fd.get(), into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return false;
    }
    if (n == 0) break;
    if (into == spill && used >= max_size) {
      if (more != nullptr) *more = true;
      break;
    }
    if (into == spill) {
      const size_t keep =
          std::min<size_t>(static_cast<size_t>(n), max_size - used);
      bytes->resize(used);
      bytes->append(spill, keep);
      if (keep < static_cast<size_t>(n)) {
        if (more != nullptr) *more = true;
        used += keep;
        break;
      }
    }
    used += static_cast<size_t>(n);
  }
  bytes->resize(used);
  return true;
}

bool GetFileStamp(const std::string& native_path, FileStamp* stamp) {
  struct stat st;
  if (::stat(native_path.c_str(), &st) != 0) return false;
  *stamp = StampOf(st);
  return true;
}

}  // namespace mirvald
