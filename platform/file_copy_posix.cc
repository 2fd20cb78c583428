/*
 * Copies and removes files and trees on native paths and creates missing folders. CopyRegularFile
 * creates a hidden file beside the target, fills it through CopyBytes, sets its mode and times and
 * renames it into place; until then a TempFile holds the name and unlinks it on an early return.
 * CopyTree recurses by path and hands regular files to CopyRegularFile, while RemoveTree recurses
 * through folder descriptors in RemoveAt. Errors travel as errno values, so errno has to be read
 * right after the call that failed.
 */
#include "platform/file_copy_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace mirvald {
namespace {

// Also the most that one progress call reports from the kernel copy: a 20 MiB file takes at least
// three calls, more when the kernel copies less than asked.
constexpr size_t kChunk = 8 << 20;  // bytes per kernel copy call
constexpr size_t kBufferSize = 1 << 20;

// Removes a temporary file unless released.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  // To be called once the file has been renamed, when the old name is no longer this object's to
  // remove.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Copies the rest of in to out: in the kernel where it can, else through a
// buffer. Returns 0 or an errno value.
int CopyBytes(int in, int out, const CopyProgress& progress) {
  for (;;) {
    // Null offsets make the kernel use and advance the descriptors' own positions, so the read
    // loop below goes on exactly where this one stops.
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
    if (n > 0) {
      if (progress && !progress(static_cast<uint64_t>(n))) return ECANCELED;
      continue;
    }
    if (n == 0) break;  // end, or a file whose size the kernel cannot tell
    if (errno == EINTR) continue;
    // These errors say that the kernel cannot copy between this pair of files, such as EXDEV for
    // two file systems, so the buffer takes over. Others, such as ENOSPC, end the copy.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
        errno == EOPNOTSUPP || errno == EPERM || errno == EBADF) {
      break;
    }
    return errno;
  }
  // Whatever the kernel did not copy (often nothing: one read at the end).
  thread_local std::vector<char> buffer(kBufferSize);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (!WriteAll(out,
                  std::string_view(buffer.data(), static_cast<size_t>(n)))) {
      return errno;
    }
    if (progress && !progress(static_cast<uint64_t>(n))) return ECANCELED;
  }
}

// Renames from onto to, failing with EEXIST when to exists.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // With this flag the kernel checks for to and renames in one step, so a file that appears at the
  // last moment is not overwritten.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // File systems without the flag: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) == 0) {
    // Both names lead to the same file now, so dropping the old one completes the move.
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool RemoveAt(int dir_fd, const char* name) {
  struct stat st;
  // A link is looked at as itself, so it takes the branch for non-folders and is unlinked while
  // its target stays.
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISDIR(st.st_mode)) {
    return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
  }
  constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const mode_t kNeeded = S_IRUSR | S_IWUSR | S_IXUSR;
  // Listing a folder needs read permission, and unlinking in it needs write and search permission:
  // 0500 becomes 0700. The result is not checked, since a failed change shows in the calls that
  // follow.
  if ((st.st_mode & kNeeded) != kNeeded && st.st_uid == geteuid()) {
    fchmodat(dir_fd, name, (st.st_mode & 07777) | kNeeded, 0);
  }
  int fd = openat(dir_fd, name, kOpen);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return false;
  }
  // All names are gathered before the first removal, because entries that vanish during a readdir
  // loop can disturb what it returns.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  bool all = true;
  for (const std::string& child : names) {
    if (!RemoveAt(dirfd(d), child.c_str())) all = false;
  }
  closedir(d);
  if (!all) return false;
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

std::string TempNameBeside(const std::string& path, std::string_view suffix) {
  // A short prefix of the name keeps the result within the name length
  // limit however long the target's name is.
  constexpr size_t kKeep = 40;
  // For "/d/save.dat" and the suffix "-1" the result is "/d/.save.dat.mirvald-1".
  const std::string base = NativeBaseName(path);
  return NativeDirName(path) + "/." + base.substr(0, kKeep) + ".mirvald" +
         std::string(suffix);
}

std::string UniqueNamePart() {
  // The serial is shared by all threads, so two calls in one process differ until it wraps.
  // Relaxed order is enough because only distinct values matter, not their order against other
  // memory.
  static std::atomic<unsigned> serial{0};
  thread_local std::minstd_rand random(std::random_device{}());
  return "-" + std::to_string(getpid()) + "-" +
         std::to_string(serial.fetch_add(1, std::memory_order_relaxed)) + "-" +
         std::to_string(random());
}

Fd CreateTempBeside(const std::string& path, std::string_view suffix,
                    std::string* temp, unsigned mode) {
  // A name that exists (left by a crashed writer of the same process
  // number, say) only costs another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TempNameBeside(path, std::string(suffix) + UniqueNamePart());
    Fd fd(open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
               static_cast<mode_t>(mode)));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return Fd();
}

std::string NativeDirName(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NativeBaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CopyRegularFile(const std::string& from, const std::string& to,
                    bool replace, const CopyProgress& progress, int mode) {
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  struct stat st;
  // Asking the open descriptor, not the path, makes sure that the mode, the times and the bytes
  // come from the same file.
  if (fstat(in.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // Saves copying the bytes for nothing. RenameNoReplace looks again at the end, since to may
  // appear during the copy.
  if (!replace) {
    struct stat existing;
    if (lstat(to.c_str(), &existing) == 0) return EEXIST;
  }

  std::string temp_name;
  // Mode 0600 keeps other users out until fchmod sets the final bits, which the umask does not
  // cut. Bits such as 0444 do not hinder the writes, as the descriptor is already open.
  Fd out = CreateTempBeside(to, "", &temp_name, 0600);
  if (!out.valid()) return errno;
  TempFile temp(temp_name);
  const mode_t bits =
      mode == kModeOfSource ? st.st_mode & 0777 : static_cast<mode_t>(mode);
  if (fchmod(out.get(), bits) != 0) return errno;
  if (int error = CopyBytes(in.get(), out.get(), progress)) return error;
  // Set after the last write, which would otherwise move the modification time on. A failure to
  // set the times does not fail the copy.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out.get(), times);
  // A write error may be reported only at close, so this comes before the rename puts the copy in
  // place.
  if (out.Close() != 0) return errno;
  int error = replace
                  ? (rename(temp.path().c_str(), to.c_str()) == 0 ? 0 : errno)
                  : RenameNoReplace(temp.path(), to);
  if (error == 0) temp.Release();
  return error;
}

int CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    // readlink adds no NUL and returns the length, so the spare byte is cut off here.
    target.resize(static_cast<size_t>(n));
    return symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (S_ISREG(st.st_mode)) return CopyRegularFile(from, to, false);
  if (!S_ISDIR(st.st_mode)) return ENOTSUP;
  // With 0700 the children can be created even if the source folder is 0555; its real bits are set
  // last. An existing to makes mkdir fail, so trees are not merged.
  if (mkdir(to.c_str(), 0700) != 0) return errno;
  std::vector<std::string> names;
  if (DIR* d = opendir(from.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 &&
          std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
  } else {
    return errno;
  }
  for (const std::string& name : names) {
    if (int error = CopyTree(from + "/" + name, to + "/" + name)) return error;
  }
  return chmod(to.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
}

bool RemoveTree(const std::string& path) {
  return RemoveAt(AT_FDCWD, path.c_str());
}

// For "/a/b/c" with only "/a" there, the recursion climbs to "/a" and creates "/a/b" and then
// "/a/b/c" on its way back.
int MakeFolders(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : EEXIST;
  if (errno != ENOENT) return errno;
  const std::string parent = NativeDirName(path);
  // NativeDirName returns "/" and "." unchanged, which ends the climb.
  if (parent != path) {
    if (int error = MakeFolders(parent)) return error;
  }
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  // Another process may have made the folder since the stat above, and that counts as success. So
  // does a path with a trailing slash, whose folder the parent call has just made.
  if (error == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return 0;
  }
  return error;
}

}  // namespace mirvald
