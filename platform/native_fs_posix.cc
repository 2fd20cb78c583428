/*
 * Carries out the platform layer's file system calls with POSIX and Linux system calls; the
 * functions that return int hand failures back as errno values. CopyRegularFile and CopyLink build
 * the copy under a hidden name beside the target and rename it into place last, so a half-written
 * file does not show under the target's name. CopyTree recurses over folders and leaves regular
 * files to CopyRegularFile. RemoveTree works through open folder descriptors, emptying each folder
 * before removing it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/posix_fd.h"

namespace mirvald {
namespace {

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
  // Called once the rename has succeeded: the temporary name is no longer this object's to delete.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Copies the rest of in to out: in the kernel where it can, else through a
// buffer. Returns 0 or an errno value.
int CopyBytes(int in, int out, const CopyProgress& progress) {
  for (;;) {
    // Null offsets make the kernel advance both descriptors' own positions, so the read loop below
    // goes on exactly where this one stops.
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
    if (n > 0) {
      if (progress && !progress(static_cast<uint64_t>(n))) return ECANCELED;
      continue;
    }
    if (n == 0) break;  // end, or a file whose size the kernel cannot tell
    if (errno == EINTR) continue;
    // These say that the kernel cannot copy between these two files, not that the copy is lost, so
    // the buffer takes over.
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
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // Only errors that tell of a missing flag lead to the fallback; EEXIST, EXDEV and the like are
  // the answer itself.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // File systems without the flag: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) == 0) {
    // Both names now lead to the same file; dropping the old one completes the move.
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  // Reached when the hard link failed for another reason, such as a file system without them.
  // lstat makes a dangling link count as existing.
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Removes one entry of the folder dir_fd, depth first, and tells whether it is gone. Children are
// reached through their parent's descriptor, so their paths are not looked up again from the top.
bool RemoveAt(int dir_fd, const char* name) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISDIR(st.st_mode)) {
    // ENOENT means that somebody else removed it after the look above, which is just as good.
    return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
  }
  // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the look above, so
  // the walk does not leave the tree.
  constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const mode_t kNeeded = S_IRUSR | S_IWUSR | S_IXUSR;
  // Listing needs read permission, and removing children needs write and search. A folder with
  // mode 0555 becomes 0755 here.
  if ((st.st_mode & kNeeded) != kNeeded && st.st_uid == geteuid()) {
    fchmodat(dir_fd, name, (st.st_mode & 07777) | kNeeded, 0);
  }
  int fd = openat(dir_fd, name, kOpen);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; until then it must be closed
    // here.
    close(fd);
    return false;
  }
  // The names are gathered before anything is deleted, because what readdir returns for a folder
  // that changes meanwhile is not specified.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  bool all = true;
  for (const std::string& child : names) {
    if (!RemoveAt(dirfd(d), child.c_str())) all = false;
  }
  // Closed only after the children are done, since dirfd(d) served each of their removals.
  closedir(d);
  if (!all) return false;
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

std::string ReadLink(const std::string& path, const struct stat& st,
                     int* error) {
  std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
  ssize_t n = readlink(path.c_str(), target.data(), target.size());
  if (n < 0) {
    *error = errno;
    return {};
  }
  // readlink writes no closing NUL, so its count gives the length: for the target "abc" the buffer
  // holds 4 bytes, n is 3 and the spare byte goes.
  target.resize(static_cast<size_t>(n));
  *error = 0;
  return target;
}

}  // namespace

int Inspect(const std::string& path, bool follow, EntryInfo* info) {
  struct stat st;
  *info = EntryInfo();
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    // ENOTDIR means that an element above is not a folder, so nothing can be there either; info
    // still says kMissing.
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  }
  if (S_ISREG(st.st_mode)) {
    info->kind = EntryKind::kFile;
    info->size = static_cast<uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    info->kind = EntryKind::kFolder;
  } else if (S_ISLNK(st.st_mode)) {
    info->kind = EntryKind::kLink;
  } else {
    info->kind = EntryKind::kOther;
  }
  info->device = static_cast<uint64_t>(st.st_dev);
  info->id = static_cast<uint64_t>(st.st_ino);
  info->read_only = IsReadOnlyMode(st.st_mode);
  info->modified = static_cast<int64_t>(st.st_mtim.tv_sec);
  return 0;
}

// One look gives everything.
int InspectKind(const std::string& path, bool follow, EntryInfo* info) {
  return Inspect(path, follow, info);
}

int FreeSpace(const std::string& path, uint64_t* available, uint64_t* total) {
  // Both block counts are in units of f_frsize, and f_bavail leaves out the blocks reserved for
  // privileged users. The casts come before the products so that these are computed in 64 bits.
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return errno;
  *available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  *total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
  return 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 &&
          std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<ListedEntry> ListFolderKinds(const std::string& path,
                                         bool* readable) {
  std::vector<ListedEntry> entries;
  DIR* d = opendir(path.c_str());
  if (readable != nullptr) *readable = d != nullptr;
  if (d != nullptr) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 ||
          std::strcmp(e->d_name, "..") == 0) {
        continue;
      }
      ListedEntry entry;
      entry.name = e->d_name;
      unsigned char type = e->d_type;
      // Some file systems do not tell the type in the listing; only then is an extra fstatat paid
      // for. If that fails too, the entry is listed as kOther.
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISREG(st.st_mode)   ? DT_REG
                 : S_ISDIR(st.st_mode) ? DT_DIR
                 : S_ISLNK(st.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
        }
      }
      entry.kind = type == DT_REG   ? EntryKind::kFile
                   : type == DT_DIR ? EntryKind::kFolder
                   : type == DT_LNK ? EntryKind::kLink
                                    : EntryKind::kOther;
      entries.push_back(std::move(entry));
    }
    closedir(d);
  }
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) {
              return a.name < b.name;
            });
  return entries;
}

int RenameEntry(const std::string& from, const std::string& to, bool replace) {
  if (replace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without no-replace renames.
  if (EntryExists(to)) return EEXIST;
  // The hard link that RenameNoReplace tries would not serve here: from may be a folder, and Linux
  // refuses hard links to folders.
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int MakeFolder(const std::string& path) {
  // The process's umask takes bits away from 0777: with 022 the folder gets 0755.
  return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int RemoveEmptyFolder(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? 0 : errno;
}

bool RemoveTree(const std::string& path) {
  // AT_FDCWD is only the starting point for a relative path; an absolute one ignores it.
  return RemoveAt(AT_FDCWD, path.c_str());
}

Fd CreateTempBeside(const std::string& path, std::string_view suffix,
                    std::string* temp, unsigned mode) {
  // A name that exists (left by a crashed writer of the same process
  // number, say) only costs another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TempNameBeside(path, std::string(suffix) + UniqueNamePart());
    // O_EXCL lets open itself claim the name, failing even on a dangling link there, so a valid
    // descriptor means a newly made file.
    Fd fd(open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
               static_cast<mode_t>(mode)));
    // Errors other than a taken name would meet the next name as well, so they end the search at
    // once.
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return Fd();
}

int CopyRegularFile(const std::string& from, const std::string& to,
                    bool replace, const CopyProgress& progress, int mode) {
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  struct stat st;
  // Asked of the open descriptor, so that type, permissions and times belong to the very file
  // whose bytes are read.
  if (fstat(in.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // This early look only spares a useless copy; RenameNoReplace decides at the end, as the target
  // may appear meanwhile.
  if (!replace) {
    struct stat existing;
    if (lstat(to.c_str(), &existing) == 0) return EEXIST;
  }

  std::string temp_name;
  Fd out = CreateTempBeside(to, "", &temp_name, 0600);
  if (!out.valid()) return errno;
  // From here on every failing return deletes the temporary file. The errno value is already in
  // the return value when the destructor runs, so unlink cannot change it.
  TempFile temp(temp_name);
  // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
  const mode_t bits =
      mode == kModeOfSource ? st.st_mode & 0777 : static_cast<mode_t>(mode);
  // fchmod is not subject to the umask. Even 0444 does not hinder the copy, because out is already
  // open for writing.
  if (fchmod(out.get(), bits) != 0) return errno;
  if (int error = CopyBytes(in.get(), out.get(), progress)) return error;
  // Set after the last write, which would otherwise move the modification time to now.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out.get(), times);
  // Closed before the rename because some file systems report a failed write only at close; the
  // target is then still untouched.
  if (out.Close() != 0) return errno;
  int error = replace
                  ? (rename(temp.path().c_str(), to.c_str()) == 0 ? 0 : errno)
                  : RenameNoReplace(temp.path(), to);
  if (error == 0) temp.Release();
  return error;
}

int CopyLink(const std::string& from, const std::string& to, bool replace) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return errno;
  int error = 0;
  const std::string target = ReadLink(from, st, &error);
  if (error != 0) return error;
  const std::string temp = TempNameBeside(to, "-link" + UniqueNamePart());
  // The target text is copied as it stands, so a relative link is read from its new folder.
  if (symlink(target.c_str(), temp.c_str()) != 0) return errno;
  // The error is kept in result before unlink, which may set errno anew.
  int result = replace ? (rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno)
                       : RenameNoReplace(temp, to);
  if (result != 0) unlink(temp.c_str());
  return result;
}

int CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) {
    int error = 0;
    const std::string target = ReadLink(from, st, &error);
    if (error != 0) return error;
    return symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (S_ISREG(st.st_mode)) return CopyRegularFile(from, to, false);
  // Pipes, sockets and devices have no content to copy.
  if (!S_ISDIR(st.st_mode)) return ENOTSUP;
  // The owner gets full access for now, so that the children of a 0555 folder can be created; the
  // last line then sets 0555. An existing target fails here with EEXIST.
  if (mkdir(to.c_str(), 0700) != 0) return errno;
  // ListFolder gives an empty list for an unreadable folder, so without this check such a folder
  // would pass as an empty one copied in full.
  if (access(from.c_str(), R_OK | X_OK) != 0) return errno;
  for (const std::string& name : ListFolder(from)) {
    if (int error = CopyTree(JoinNative(from, name), JoinNative(to, name))) {
      return error;
    }
  }
  return chmod(to.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace mirvald
