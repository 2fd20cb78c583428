#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/posix_fd.h"
#include "platform/staged_file.h"
#include "platform/work_links.h"

namespace mirvald {

// Every name written goes through one descriptor of the folder.
class StagingFolder {
 public:
  StagingFolder(std::string path, Fd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // Files without a name can be made here and linked in (tried once for
  // each file system: every try makes and deletes a file).
  bool TakesUnnamedFiles();

 private:
  std::string path_;
  Fd fd_;
  std::once_flag tried_;
  bool unnamed_ = false;
};

struct StagedFile::Impl {
  std::shared_ptr<StagingFolder> folder;
  Fd fd;
  std::string temp_name;    // in the folder
  std::string target_name;  // Beside's or For's target, in the folder
  bool unnamed = false;     // no name until it is committed
  bool committed = false;

  ~Impl() {
    fd.Reset();
    if (!committed && !unnamed) unlinkat(folder->fd(), temp_name.c_str(), 0);
  }
};

namespace {

// A new file without a name in the folder; invalid where the file system
// cannot make one.
Fd OpenUnnamed(int dir_fd) {
  return Fd(openat(dir_fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
}

// Gives the unnamed file open at fd the name `name` in the folder: 0, or
// an errno value (EEXIST when the name is taken). Through the descriptor
// where the system allows that to its opener, else through /proc.
int LinkIn(int fd, int dir_fd, const std::string& name) {
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    by_descriptor.store(false, std::memory_order_relaxed);
  }
  char proc[48];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

// A new file in the folder under a hidden unique name; never one that is
// there, never through a link.
std::unique_ptr<StagedFile::Impl> CreateIn(
    std::shared_ptr<StagingFolder> folder, std::string_view lead,
    int* error_number) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = StagedName(lead);
    Fd fd(openat(folder->fd(), name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.valid()) {
      auto impl = std::make_unique<StagedFile::Impl>();
      impl->folder = std::move(folder);
      impl->fd = std::move(fd);
      impl->temp_name = std::move(name);
      return impl;
    }
    if (errno != EEXIST) break;
  }
  *error_number = errno;
  return nullptr;
}

// Commits a file that For() made without a name as target.
bool CommitUnnamed(StagedFile::Impl& impl, const std::string& target,
                   int* error_number) {
  const int dir_fd = impl.folder->fd();
  // Linked in under the target's name when that is free; otherwise under a
  // hidden one, then renamed over what is there.
  int error = LinkIn(impl.fd.get(), dir_fd, target);
  bool replaced = false;
  if (error == EEXIST &&
      ReplacedByRemoving(JoinNative(impl.folder->path(), target)) &&
      unlinkat(dir_fd, target.c_str(), 0) == 0) {
    error = LinkIn(impl.fd.get(), dir_fd, target);
  }
  if (error == EEXIST) {
    std::string hidden;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      hidden = StagedName("");
      error = LinkIn(impl.fd.get(), dir_fd, hidden);
    }
    if (error == 0 &&
        renameat(dir_fd, hidden.c_str(), dir_fd, target.c_str()) != 0) {
      error = errno;
      unlinkat(dir_fd, hidden.c_str(), 0);
    }
    replaced = true;
  }
  if (error == 0 && impl.fd.Close() != 0) {
    // A write error shown only now: the name holds nothing it can trust.
    error = errno;
    if (!replaced) unlinkat(dir_fd, target.c_str(), 0);
  }
  impl.fd.Reset();
  if (error != 0) {
    *error_number = error;
    return false;
  }
  impl.committed = true;
  return true;
}

}  // namespace

bool StagingFolder::TakesUnnamedFiles() {
  std::call_once(tried_, [this] {
    // The file systems that took one, by device.
    static std::mutex mu;
    static std::set<dev_t>* known = new std::set<dev_t>;  // never freed
    struct stat st;
    const bool device_known = fstat(fd(), &st) == 0;
    if (device_known) {
      std::lock_guard<std::mutex> lock(mu);
      if (known->count(st.st_dev) != 0) {
        unnamed_ = true;
        return;
      }
    }
    Fd probe = OpenUnnamed(fd());
    if (probe.valid()) {
      const std::string name = StagedName("");
      if (LinkIn(probe.get(), fd(), name) == 0) {
        unlinkat(fd(), name.c_str(), 0);
        unnamed_ = true;
      }
    }
    // Only a yes is kept: a folder may refuse for reasons of its own (no
    // write permission) that say nothing of its file system.
    if (device_known && unnamed_) {
      std::lock_guard<std::mutex> lock(mu);
      known->insert(st.st_dev);
    }
  });
  return unnamed_;
}

bool StagedFile::MakesUnnamed(const std::shared_ptr<StagingFolder>& folder) {
  return folder->TakesUnnamedFiles();
}

StagedFile::StagedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StagedFile::~StagedFile() = default;

std::shared_ptr<StagingFolder> StagedFile::OpenFolder(
    const std::string& folder_native, int* error_number) {
  Fd fd(open(folder_native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error_number = errno;
    return nullptr;
  }
  return std::make_shared<StagingFolder>(folder_native, std::move(fd));
}

std::unique_ptr<StagedFile> StagedFile::In(
    std::shared_ptr<StagingFolder> folder, int* error_number) {
  std::unique_ptr<Impl> impl = CreateIn(std::move(folder), "", error_number);
  if (!impl) return nullptr;
  return std::make_unique<StagedFile>(std::move(impl));
}

std::unique_ptr<StagedFile> StagedFile::For(
    std::shared_ptr<StagingFolder> folder, std::string_view name,
    int* error_number) {
  if (folder->TakesUnnamedFiles()) {
    Fd fd = OpenUnnamed(folder->fd());
    if (fd.valid()) {
      auto impl = std::make_unique<Impl>();
      impl->folder = std::move(folder);
      impl->fd = std::move(fd);
      impl->target_name = name;
      impl->unnamed = true;
      return std::make_unique<StagedFile>(std::move(impl));
    }
  }
  std::unique_ptr<Impl> impl = CreateIn(std::move(folder), "", error_number);
  if (!impl) return nullptr;
  impl->target_name = name;
  return std::make_unique<StagedFile>(std::move(impl));
}

std::unique_ptr<StagedFile> StagedFile::Unnamed(
    std::shared_ptr<StagingFolder> folder, int* error_number) {
  if (!folder->TakesUnnamedFiles()) {
    *error_number = EOPNOTSUPP;
    return nullptr;
  }
  Fd fd = OpenUnnamed(folder->fd());
  if (!fd.valid()) {
    *error_number = errno;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->folder = std::move(folder);
  impl->fd = std::move(fd);
  impl->unnamed = true;
  return std::make_unique<StagedFile>(std::move(impl));
}

std::unique_ptr<StagedFile> StagedFile::Beside(const std::string& target_native,
                                               int* error_number) {
  // A link to a file is written through: the file it names is replaced and
  // the link stays.
  std::string target = target_native;
  struct stat st;
  bool exists = false;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      if (realpath(target.c_str(), real) != nullptr) target = real;
    }
    if (stat(target.c_str(), &st) == 0) exists = true;
  } else if (errno != ENOENT) {
    *error_number = errno;
    return nullptr;
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      *error_number = EISDIR;
      return nullptr;
    }
    // Checked on the bits, since a privileged user would otherwise write
    // anyway.
    if (IsReadOnlyMode(st.st_mode)) {
      *error_number = EACCES;
      return nullptr;
    }
  }
  std::shared_ptr<StagingFolder> folder =
      OpenFolder(NativeDirName(target), error_number);
  if (!folder) return nullptr;
  const std::string name = NativeBaseName(target);
  std::unique_ptr<Impl> impl =
      CreateIn(std::move(folder), NameLead(name), error_number);
  if (!impl) return nullptr;
  if (exists && fchmod(impl->fd.get(), st.st_mode & 07777) != 0) {
    *error_number = errno;
    return nullptr;
  }
  impl->target_name = name;
  return std::make_unique<StagedFile>(std::move(impl));
}

bool StagedFile::Append(const char* data, size_t size, int* error_number) {
  if (WriteAll(impl_->fd.get(), std::string_view(data, size))) return true;
  *error_number = errno;
  return false;
}

bool StagedFile::Commit(bool sync, int* error_number) {
  return CommitAs(impl_->target_name, sync, error_number);
}

bool StagedFile::CommitAs(std::string_view name, bool sync, int* error_number) {
  Impl& impl = *impl_;
  auto fail = [&](int error) {
    impl.fd.Reset();
    *error_number = error;
    return false;
  };
  if (!impl.fd.valid()) return fail(EBADF);
  // The data reaches the disk before the rename, so that after a crash the
  // target holds either the old or the new content, whole.
  if (sync && fdatasync(impl.fd.get()) != 0) return fail(errno);
  const std::string target(name);
  if (impl.unnamed) return CommitUnnamed(impl, target, error_number);
  if (impl.fd.Close() != 0) return fail(errno);
  if (ReplacedByRemoving(JoinNative(impl.folder->path(), target))) {
    unlinkat(impl.folder->fd(), target.c_str(), 0);
  }
  if (renameat(impl.folder->fd(), impl.temp_name.c_str(), impl.folder->fd(),
               target.c_str()) != 0) {
    return fail(errno);
  }
  impl.committed = true;
  return true;
}

}  // namespace mirvald
