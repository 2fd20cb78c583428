#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/dir_lookup_posix.h"
#include "platform/extract_folder.h"

namespace mirvald {
namespace {

// Every name written goes through one descriptor of the folder, so the
// folder cannot be swapped for another one half-way.
class PosixPendingFile : public ExtractFolder::PendingFile {
 public:
  PosixPendingFile(int dir_fd, int fd, std::string temp_name)
      : dir_fd_(dir_fd), fd_(fd), temp_name_(std::move(temp_name)) {}

  ~PosixPendingFile() override {
    if (fd_ >= 0) close(fd_);
    if (!temp_name_.empty()) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  }

  bool Append(const char* data, size_t size) override {
    while (size > 0) {
      ssize_t n = write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  bool Commit(const std::string& name) override {
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return false;
    if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name.c_str()) != 0) {
      return false;
    }
    temp_name_.clear();
    return true;
  }

 private:
  int dir_fd_;
  int fd_;
  std::string temp_name_;
};

class PosixExtractFolder : public ExtractFolder {
 public:
  PosixExtractFolder(std::string folder, int dir_fd)
      : folder_(std::move(folder)), dir_fd_(dir_fd) {
    std::random_device device;
    salt_ = (static_cast<uint64_t>(device()) << 32) ^ device() ^
            static_cast<uint64_t>(getpid());
  }
  ~PosixExtractFolder() override { close(dir_fd_); }

  std::string ExistingSpelling(const std::string& name) const override {
    return FindEntryNoCase(folder_, name).value_or(name);
  }

  std::unique_ptr<PendingFile> CreatePending() override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      uint64_t serial = counter_.fetch_add(1, std::memory_order_relaxed);
      uint64_t mixed = (salt_ + serial) * 0x9E3779B97F4A7C15ull;
      char name[64];
      std::snprintf(name, sizeof name, ".mirvald-%016llx.part",
                    static_cast<unsigned long long>(mixed ^ (mixed >> 29)));
      int fd =
          openat(dir_fd_, name,
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) return std::make_unique<PosixPendingFile>(dir_fd_, fd, name);
      if (errno != EEXIST) return nullptr;
    }
    return nullptr;
  }

 private:
  std::string folder_;
  int dir_fd_;
  uint64_t salt_ = 0;
  std::atomic<uint64_t> counter_{0};
};

}  // namespace

std::unique_ptr<ExtractFolder> ExtractFolder::Open(
    const std::string& folder_native) {
  int fd = open(folder_native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixExtractFolder>(folder_native, fd);
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace mirvald
