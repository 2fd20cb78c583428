/*
 * Supplies the Winsock calls behind ServedConnection: both waits share one WSAPoll helper, and
 * transfers pass their lengths through Clamp.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "tool/served_connection.h"

namespace mirvald {
namespace {

// Waits for events on the socket for up to ms milliseconds.
bool Poll(SOCKET sock, short events, int ms) {
  WSAPOLLFD p{sock, events, 0};
  // A timeout (0) and a failure (SOCKET_ERROR, which is negative) both come out as false.
  return WSAPoll(&p, 1, ms) > 0;
}

// Winsock takes lengths as int; a request for 3000000000 bytes becomes 2147483647, and the
// returned count tells the caller how much was moved.
int Clamp(size_t size) {
  return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

}  // namespace

bool ServedConnection::WaitReadable(socket_t sock, int ms) {
  return Poll(sock, POLLRDNORM, ms);
}

bool ServedConnection::WaitWritable(socket_t sock, int ms) {
  return Poll(sock, POLLWRNORM, ms);
}

ssize_t ServedConnection::Receive(socket_t sock, char* ptr, size_t size) {
  return recv(sock, ptr, Clamp(size), 0);
}

ssize_t ServedConnection::Send(socket_t sock, const char* ptr, size_t size) {
  return send(sock, ptr, Clamp(size), 0);
}

void ServedConnection::Close(socket_t sock) {
  shutdown(sock, SD_BOTH);
  closesocket(sock);
}

}  // namespace mirvald
