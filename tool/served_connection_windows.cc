/*
 * Wraps a Winsock socket so that each recv and send comes after a WSAPoll with a bounded wait.
 * Reads share one absolute deadline, so their allowance shrinks from call to call, while every
 * write gets the full write_limit_ again. The deadline starts as the time of construction: until
 * set_read_deadline() is called, a read takes only what has already arrived.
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
  // A timeout (0) and a failed poll (negative) both give false. A hang-up or socket error counts
  // as ready, so recv or send gets to report it.
  return WSAPoll(&p, 1, ms) > 0;
}

void Describe(const sockaddr_storage& addr, std::string& ip, int& port) {
  // Starts empty, so an address of another family gives an empty ip and leaves port as it was.
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

// recv and send take an int length. A larger size is cut to INT_MAX, and the returned count tells
// the caller how much was moved.
int Clamp(size_t size) {
  return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

}  // namespace

ServedConnection::ServedConnection(socket_t sock,
                                   std::chrono::milliseconds write_limit)
    : sock_(sock), write_limit_(write_limit), deadline_(Clock::now()) {}

ServedConnection::~ServedConnection() {
  shutdown(sock_, SD_BOTH);
  closesocket(sock_);
}

int ServedConnection::ReadBudget() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - Clock::now());
  // Never negative, because WSAPoll takes a negative timeout as a wait without end.
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

bool ServedConnection::WaitForData() const {
  return Poll(sock_, POLLRDNORM, ReadBudget());
}

bool ServedConnection::is_readable() const { return WaitForData(); }

bool ServedConnection::is_writable() const {
  return Poll(sock_, POLLWRNORM, static_cast<int>(write_limit_.count()));
}

ssize_t ServedConnection::read(char* ptr, size_t size) {
  if (!WaitForData()) return -1;
  return recv(sock_, ptr, Clamp(size), 0);
}

ssize_t ServedConnection::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  return send(sock_, ptr, Clamp(size), 0);
}

void ServedConnection::get_remote_ip_and_port(std::string& ip,
                                              int& port) const {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    Describe(addr, ip, port);
  }
}

void ServedConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    Describe(addr, ip, port);
  }
}

}  // namespace mirvald
