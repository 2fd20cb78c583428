// Threads that share a piece of work with the caller's own thread.
#pragma once

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace mirvald {

// For work done by threads in all, the caller's own included: starts up to
// threads - 1 more running work, and joins them at Join() or at the end of
// its scope. Where the system refuses a thread no more are started; the
// caller runs its share of the work too, so fewer threads do it all.
class HelperThreads {
 public:
  HelperThreads(unsigned threads, const std::function<void()>& work) {
    for (unsigned i = 1; i < threads; ++i) {
      try {
        threads_.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~HelperThreads() { Join(); }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  void Join() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

// Work on a thread of its own beside the caller's, waited for at Wait() or
// at the end of its scope; run at once where the system refuses a thread.
class BesideThread {
 public:
  BesideThread() = default;
  ~BesideThread() { Wait(); }
  BesideThread(const BesideThread&) = delete;
  BesideThread& operator=(const BesideThread&) = delete;

  void Start(std::function<void()> work) {
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    try {
      thread_ = std::thread([shared] { (*shared)(); });
    } catch (const std::system_error&) {
      (*shared)();
    }
  }
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace mirvald
