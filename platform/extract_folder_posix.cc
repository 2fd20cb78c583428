/*
 * Writes extracted files under hidden temporary names and renames them into the target folder.
 * Open takes a descriptor of the folder, CreatePending creates a file relative to it, and the
 * caller appends data and then commits. The pending files borrow that descriptor, so the folder
 * object must outlive them. UsableCores stands apart and tells how many processors this process
 * may run on.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/dir_lookup_posix.h"
#include "platform/extract_folder.h"
#include "platform/file_copy_posix.h"
#include "platform/posix_fd.h"

namespace mirvald {
namespace {

// Every name written goes through one descriptor of the folder, so the
// folder cannot be swapped for another one half-way.
class PosixPendingFile : public ExtractFolder::PendingFile {
 public:
  PosixPendingFile(int dir_fd, Fd fd, std::string temp_name)
      : dir_fd_(dir_fd), fd_(std::move(fd)), temp_name_(std::move(temp_name)) {}

  ~PosixPendingFile() override {
    fd_.Reset();
    // An empty temp_name_ means that Commit has renamed the file; otherwise the unfinished file is
    // removed here.
    if (!temp_name_.empty()) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  }

  bool Append(const char* data, size_t size) override {
    return WriteAll(fd_.get(), std::string_view(data, size));
  }

  bool Commit(const std::string& name) override {
    // Closing first lets a write error that shows only at close stop the rename, so an existing
    // entry called name stays as it was.
    if (fd_.Close() != 0) return false;
    if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name.c_str()) != 0) {
      return false;
    }
    temp_name_.clear();
    return true;
  }

 private:
  int dir_fd_;
  Fd fd_;
  std::string temp_name_;
};

class PosixExtractFolder : public ExtractFolder {
 public:
  PosixExtractFolder(std::string folder, Fd dir_fd)
      : folder_(std::move(folder)), dir_fd_(std::move(dir_fd)) {}

  std::string ExistingSpelling(const std::string& name) const override {
    return FindEntryNoCase(folder_, name).value_or(name);
  }

  std::unique_ptr<PendingFile> CreatePending() override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".mirvald" + UniqueNamePart() + ".part";
      Fd fd(openat(dir_fd_.get(), name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd.valid()) {
        return std::make_unique<PosixPendingFile>(dir_fd_.get(), std::move(fd),
                                                  std::move(name));
      }
      // Only a name already taken is worth another try with a new one.
      if (errno != EEXIST) return nullptr;
    }
    return nullptr;
  }

 private:
  std::string folder_;
  Fd dir_fd_;
};

}  // namespace

std::unique_ptr<ExtractFolder> ExtractFolder::Open(
    const std::string& folder_native) {
  Fd fd(open(folder_native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return nullptr;
  return std::make_unique<PosixExtractFolder>(folder_native, std::move(fd));
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can be smaller than the machine: a process bound to 2 of 8 processors gets
  // 2. If the call fails, the count of processors online is used, and at least 1 is returned.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace mirvald
