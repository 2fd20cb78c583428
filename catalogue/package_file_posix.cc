#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "catalogue/package_file.h"

namespace mirvald {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool CopyContent(int from, int to) {
  // The kernel copies without passing the bytes through us where it can.
  for (;;) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
        errno == EOPNOTSUPP) {
      break;
    }
    return false;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer.data() + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

bool CopyPackageFile(const std::string& from_native,
                     const std::string& to_native) {
  Fd from(open(from_native.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return false;
  struct stat st;
  if (fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  std::string temp = to_native + ".XXXXXX";
  Fd to(mkostemp(temp.data(), O_CLOEXEC));
  if (to.get() < 0) return false;
  bool ok = fchmod(to.get(), 0644) == 0 && CopyContent(from.get(), to.get());
  ok = close(to.release()) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), to_native.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace mirvald
