#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "testsupport/file_traps.h"

namespace fs = std::filesystem;

namespace mirvald::testing {

// A folder without write permission keeps its files from an ordinary user;
// root needs the immutable flag.
bool MakeUnremovable(const fs::path& file) {
  if (geteuid() != 0) {
    fs::permissions(file.parent_path(),
                    fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    return true;
  }
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done =
      ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags)) == 0;
  close(fd);
  return done;
}

void MakeRemovable(const fs::path& file) {
  fs::permissions(file.parent_path(), fs::perms::owner_all,
                  fs::perm_options::replace);
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & FS_IMMUTABLE_FL) != 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

// A file without read permission serves when the tests do not run with root
// rights; otherwise a link to a file of /proc that refuses to be read.
bool MakeUnreadableFile(const fs::path& p) {
  { std::ofstream(p) << "new\n"; }
  fs::permissions(p, fs::perms::none);
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return true;
  ::close(fd);
  fs::remove(p);
  std::error_code ec;
  fs::create_symlink("/proc/self/mem", p, ec);
  return !ec;
}

void ReleaseUnreadableFile(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(p, ec))) {
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, ec);
  }
}

void WriteFolderReporter(const fs::path& path, const fs::path& report) {
  const std::string r = report.string();
  {
    std::ofstream script(path, std::ios::binary | std::ios::trunc);
    script << "#!/bin/sh\npwd > '" << r << ".tmp' && mv '" << r << ".tmp' '"
           << r << "'\n";
  }
  fs::permissions(path, fs::perms::owner_all);
}

bool UnwaitedChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

}  // namespace mirvald::testing
