#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "online/download_platform.h"

namespace mirvald {

std::string ProgramFileName() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      return path.substr(path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// A name no other download in this folder uses: ".<name>.part-<random>".
std::string StagedName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  std::mt19937 gen(random() ^ (counter++ * 2654435761u) ^
                   static_cast<unsigned>(getpid()));
  size_t slash = target.rfind('/');
  std::string folder = target.substr(0, slash + 1);
  // Keep the result within the usual 255-byte limit of a file name.
  std::string name = target.substr(slash + 1).substr(0, 200);
  std::string staged = folder + "." + name + ".part-";
  for (int i = 0; i < 8; ++i) staged.push_back(kDigits[gen() % 36]);
  return staged;
}

}  // namespace

std::unique_ptr<StagedFile> StagedFile::Create(const std::string& target_native,
                                               int* error_number) {
  struct stat target_stat;
  bool target_exists = stat(target_native.c_str(), &target_stat) == 0;
  if (target_exists) {
    if (S_ISDIR(target_stat.st_mode)) {
      *error_number = EISDIR;
      return nullptr;
    }
    // A read-only file is refused as Windows refuses to open it for writing.
    if ((target_stat.st_mode & S_IWUSR) == 0) {
      *error_number = EACCES;
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string staged = StagedName(target_native);
    int fd =
        open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error_number = errno;
      return nullptr;
    }
    if (target_exists && fchmod(fd, target_stat.st_mode & 07777) != 0) {
      *error_number = errno;
      close(fd);
      unlink(staged.c_str());
      return nullptr;
    }
    return std::unique_ptr<StagedFile>(
        new StagedFile(target_native, std::move(staged), fd));
  }
  *error_number = EEXIST;
  return nullptr;
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(staged_path_.c_str());
}

bool StagedFile::Write(const char* data, size_t size, int* error_number) {
  while (size > 0) {
    ssize_t n = write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool StagedFile::Commit(int* error_number) {
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    *error_number = errno;
    return false;
  }
  if (rename(staged_path_.c_str(), target_path_.c_str()) != 0) {
    *error_number = errno;
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace mirvald
