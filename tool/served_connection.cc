// The portable part of ServedConnection; httplib.h brings each system's
// socket headers, whose address functions both systems spell alike.
#include "tool/served_connection.h"

#include <algorithm>
#include <cstdint>

namespace mirvald {
namespace {

// Turns a socket address into text and a port in host byte order. For a family other than IPv4 or
// IPv6, ip becomes empty and port keeps the caller's value.
void Describe(const sockaddr_storage& addr, std::string& ip, int& port) {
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

}  // namespace

// The deadline starts as already reached, so until set_read_deadline is called a read succeeds
// only if data is waiting at once.
ServedConnection::ServedConnection(socket_t sock,
                                   std::chrono::milliseconds write_limit)
    : sock_(sock), write_limit_(write_limit), deadline_(Clock::now()) {}

ServedConnection::~ServedConnection() { Close(sock_); }

int ServedConnection::ReadBudget() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - Clock::now());
  // A passed deadline gives a negative difference, which is raised to 0 because poll takes a
  // negative timeout as waiting without end. The cast drops fractions: 0.9 ms left counts as 0.
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

bool ServedConnection::WaitForData() const {
  return WaitReadable(sock_, ReadBudget());
}

bool ServedConnection::is_readable() const { return WaitForData(); }

bool ServedConnection::is_writable() const {
  return WaitWritable(sock_, static_cast<int>(write_limit_.count()));
}

ssize_t ServedConnection::read(char* ptr, size_t size) {
  // Each read waits only for what is left until the one fixed deadline, so bytes that trickle in
  // do not extend it.
  if (!WaitForData()) return -1;
  return Receive(sock_, ptr, size);
}

ssize_t ServedConnection::write(const char* ptr, size_t size) {
  // Unlike the read deadline, the full write limit starts afresh with each call.
  if (!is_writable()) return -1;
  return Send(sock_, ptr, size);
}

void ServedConnection::get_remote_ip_and_port(std::string& ip,
                                              int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // If the lookup fails, ip and port stay as the caller passed them.
  if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    Describe(addr, ip, port);
  }
}

void ServedConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    Describe(addr, ip, port);
  }
}

}  // namespace mirvald
