/*
 * Supplies the POSIX socket calls behind ServedConnection: both waits share one poll helper, and
 * transfers repeat only when a signal interrupted them, passing other errors and partial counts to
 * the caller.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tool/served_connection.h"

namespace mirvald {
namespace {

// Waits for events on the socket for up to ms milliseconds.
bool Poll(int sock, short events, int ms) {
  pollfd p{sock, events, 0};
  for (;;) {
    int n = poll(&p, 1, ms);
    // 0 means the time ran out. poll also reports hang-ups and errors unasked, so those count as
    // ready and the following recv or send reveals them.
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool ServedConnection::WaitReadable(socket_t sock, int ms) {
  return Poll(sock, POLLIN, ms);
}

bool ServedConnection::WaitWritable(socket_t sock, int ms) {
  return Poll(sock, POLLOUT, ms);
}

ssize_t ServedConnection::Receive(socket_t sock, char* ptr, size_t size) {
  for (;;) {
    ssize_t n = recv(sock, ptr, size, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t ServedConnection::Send(socket_t sock, const char* ptr, size_t size) {
  for (;;) {
    ssize_t n = send(sock, ptr, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void ServedConnection::Close(socket_t sock) {
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace mirvald
