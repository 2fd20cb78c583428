// A listening socket on 127.0.0.1 whose accept queue is full: the system
// drops further connection requests, so a connect neither succeeds nor is
// refused.
#pragma once

#include <cstdint>
#include <vector>

namespace mirvald::testing {

class FullBacklog {
 public:
  FullBacklog();
  ~FullBacklog();
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;

  // Whether the socket listens (port() is then its port).
  bool listening() const { return listening_; }
  int port() const { return port_; }

 private:
  intptr_t listener_ = -1;
  int port_ = 0;
  bool listening_ = false;
  std::vector<intptr_t> fillers_;
};

}  // namespace mirvald::testing
