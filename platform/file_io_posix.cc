#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/file_copy_posix.h"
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

bool ReadWholeFile(const std::string& native_path, std::string* bytes,
                   int* error_number, FileStamp* stamp) {
  Fd fd(::open(native_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    *error_number = errno;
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
  if (stamp != nullptr) *stamp = StampOf(st);
  bytes->clear();
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes->resize(static_cast<size_t>(st.st_size));
  }
  // The size is known: read into place, then make sure nothing follows (a
  // file that grows while read, or one whose size is not reported).
  size_t used = 0;
  for (;;) {
    char spill[4096];
    char* into = used < bytes->size() ? bytes->data() + used : spill;
    size_t room = used < bytes->size() ? bytes->size() - used : sizeof spill;
    ssize_t n = ::read(fd.get(), into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return false;
    }
    if (n == 0) break;
    if (into == spill) {
      bytes->resize(used);
      bytes->append(spill, static_cast<size_t>(n));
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

bool ReplaceFileContent(const std::string& native_path, std::string_view bytes,
                        bool sync, int* error_number) {
  // A link to a file is written through: the file it names is replaced and
  // the link stays.
  std::string target = native_path;
  struct stat st;
  bool exists = false;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      if (::realpath(target.c_str(), real) != nullptr) target = real;
    }
    if (::stat(target.c_str(), &st) == 0) exists = true;
  } else if (errno != ENOENT) {
    *error_number = errno;
    return false;
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      *error_number = EISDIR;
      return false;
    }
    // Checked on the bits, since a privileged user would otherwise write
    // anyway.
    if (IsReadOnlyMode(st.st_mode)) {
      *error_number = EACCES;
      return false;
    }
  }

  std::string temp;
  Fd fd = CreateTempBeside(target, ".tmp", &temp);
  if (!fd.valid()) {
    *error_number = errno;
    return false;
  }
  auto fail = [&](int err) {
    fd.Reset();
    ::unlink(temp.c_str());
    *error_number = err;
    return false;
  };
  if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0) {
    return fail(errno);
  }
  if (!WriteAll(fd.get(), bytes)) return fail(errno);
  // The data reaches the disk before the rename, so that after a crash the
  // target holds either the old or the new content, whole.
  if (sync && ::fdatasync(fd.get()) != 0) return fail(errno);
  if (fd.Close() != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace mirvald
