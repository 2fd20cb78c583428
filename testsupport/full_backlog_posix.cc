/*
 * Listens on a loopback port without ever accepting, then fills the queue with connections of its
 * own, which stay open until the destructor closes them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testsupport/full_backlog.h"

namespace mirvald::testing {

FullBacklog::FullBacklog() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  listener_ = listener;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the system pick; getsockname writes the choice into address, which the connects
  // below reuse.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(listener, 0) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  listening_ = true;
  // Non-blocking, so connect returns at once even when the queue has no room left.
  for (int i = 0; i < 4; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
}

FullBacklog::~FullBacklog() {
  for (intptr_t fd : fillers_) close(static_cast<int>(fd));
  close(static_cast<int>(listener_));
}

}  // namespace mirvald::testing
