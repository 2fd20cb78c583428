#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_removal.h"

namespace mirvald {
namespace {

// Descriptors closed by a thread of its own, which ends when none are left.
// Never destroyed: closes may be pending while the process ends.
class Closer {
 public:
  static Closer& Instance() {
    static Closer* closer = new Closer;
    return *closer;
  }

  void Close(int fd) {
    std::unique_lock<std::mutex> lock(mu_);
    // Never many files held: beyond that the caller waits for its own.
    if (fds_.size() >= kMaxHeld) {
      lock.unlock();
      close(fd);
      return;
    }
    fds_.push_back(fd);
    if (running_) return;
    try {
      std::thread([this] { Run(); }).detach();
      running_ = true;
    } catch (const std::system_error&) {
      for (int f : fds_) close(f);
      fds_.clear();
    }
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!fds_.empty()) {
      std::vector<int> now;
      now.swap(fds_);
      lock.unlock();
      for (int f : now) close(f);
      lock.lock();
    }
    running_ = false;
  }

  static constexpr size_t kMaxHeld = 256;

  std::mutex mu_;
  std::vector<int> fds_;
  bool running_ = false;
};

}  // namespace

int RemoveFileFreeingLater(const std::string& path) {
  // A descriptor of the file keeps it, and its blocks, past its last name.
  const int held = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (unlink(path.c_str()) != 0) {
    const int error = errno;
    if (held >= 0) close(held);
    return error;
  }
  if (held >= 0) Closer::Instance().Close(held);
  return 0;
}

}  // namespace mirvald
