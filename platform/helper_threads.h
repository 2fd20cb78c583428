// Threads that share a piece of work with the caller's own thread.
#pragma once

#include <functional>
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

}  // namespace mirvald
