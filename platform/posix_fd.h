// File descriptor helpers for the POSIX implementations. Not an interface
// header: only *_posix.cc files include it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace mirvald {

// Permission bits that stand for the read-only attribute of Windows: no
// write bit for anybody (as Wine maps it).
inline bool IsReadOnlyMode(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Owns a descriptor and closes it when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result (a delayed write error shows only
  // here): 0, or -1 with errno set.
  int Close() {
    int result = fd_ < 0 ? 0 : ::close(fd_);
    fd_ = -1;
    return result;
  }
  // Closes now, ignoring the result.
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Gives the descriptor up without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes all of bytes, retrying after interrupted and short writes. False
// with errno set on failure.
inline bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file for writing beside `path` under a hidden name of its
// own (TempNameBeside with suffix and a UniqueNamePart), never opening one
// that exists. The file gets the permission bits mode (less the umask).
// Returns the descriptor and sets *temp to the name; on failure the
// descriptor is invalid and errno is set.
Fd CreateTempBeside(const std::string& path, std::string_view suffix,
                    std::string* temp, unsigned mode = 0666);

}  // namespace mirvald
