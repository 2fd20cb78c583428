/*
 * Writes a file under a temporary name and swaps it in by rename. Create refuses a folder or a
 * read-only target and hands the open descriptor to a StagedFile; Write appends through it; Commit
 * closes it and renames, so it is called once, after the last Write. The destructor unlinks the
 * file unless Commit succeeded. ProgramFileName stands apart from this.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "online/download_platform.h"
#include "platform/file_copy_posix.h"
#include "platform/posix_fd.h"

namespace mirvald {

std::string ProgramFileName() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error, so a full buffer may hold only part of it: the
    // loop doubles it, 4096 to 8192, and reads again.
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      return path.substr(path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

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
  std::string staged;
  Fd fd = CreateTempBeside(target_native, ".part", &staged);
  if (!fd.valid()) {
    *error_number = errno;
    return nullptr;
  }
  if (target_exists && fchmod(fd.get(), target_stat.st_mode & 07777) != 0) {
    *error_number = errno;
    fd.Reset();
    unlink(staged.c_str());
    return nullptr;
  }
  return std::unique_ptr<StagedFile>(
      new StagedFile(target_native, std::move(staged), fd.release()));
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(staged_path_.c_str());
}

bool StagedFile::Write(const char* data, size_t size, int* error_number) {
  if (WriteAll(fd_, std::string_view(data, size))) return true;
  *error_number = errno;
  return false;
}

bool StagedFile::Commit(int* error_number) {
  int fd = fd_;
  // Cleared before the close, so that the destructor does not close the same number again, which
  // may by then belong to another open file.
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
