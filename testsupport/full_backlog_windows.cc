/*
 * Keeps a loopback listener that accepts nothing and points four non-blocking connects at it;
 * listener, connecting sockets and the Winsock start-up last as long as the object.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "testsupport/full_backlog.h"

namespace mirvald::testing {

FullBacklog::FullBacklog() {
  WSADATA data;
  // Comes before the first socket call; the destructor's WSACleanup balances it, also after the
  // early return below.
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  listener_ = static_cast<intptr_t>(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(listener, 0) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  listening_ = true;
  for (int i = 0; i < 4; ++i) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long non_blocking = 1;
    // Set before connect, which then returns at once instead of waiting for the handshake.
    ioctlsocket(s, FIONBIO, &non_blocking);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(static_cast<intptr_t>(s));
  }
}

FullBacklog::~FullBacklog() {
  for (intptr_t s : fillers_) closesocket(static_cast<SOCKET>(s));
  closesocket(static_cast<SOCKET>(listener_));
  WSACleanup();
}

}  // namespace mirvald::testing
