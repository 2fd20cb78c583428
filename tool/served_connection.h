// One accepted connection of serve, as an httplib stream whose reads end at
// a deadline: a client cannot hold a connection by sending slowly.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace mirvald {

class ServedConnection : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the socket over: it is shut down and closed with the object.
  // Each write waits at most write_limit for room to send.
  ServedConnection(socket_t sock, std::chrono::milliseconds write_limit);
  ~ServedConnection() override;
  ServedConnection(const ServedConnection&) = delete;
  ServedConnection& operator=(const ServedConnection&) = delete;

  // Reads fail once the deadline has passed.
  void set_read_deadline(Clock::time_point deadline) { deadline_ = deadline; }

  // Waits until a byte can be read, the peer closed, or the deadline: true
  // for a byte.
  bool WaitForData() const;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // Milliseconds left until the deadline, 0 when it has passed.
  int ReadBudget() const;

  // The system calls, in served_connection_posix.cc and _windows.cc.
  // Wait up to ms milliseconds until sock can be read (or the peer has
  // closed) or written: true when it can.
  static bool WaitReadable(socket_t sock, int ms);
  static bool WaitWritable(socket_t sock, int ms);
  // One recv or send, again when a signal interrupted it; a send to a peer
  // that has gone raises no signal.
  static ssize_t Receive(socket_t sock, char* ptr, size_t size);
  static ssize_t Send(socket_t sock, const char* ptr, size_t size);
  // Shuts sock down both ways and closes it.
  static void Close(socket_t sock);

  socket_t sock_;
  std::chrono::milliseconds write_limit_;
  Clock::time_point deadline_;
};

}  // namespace mirvald
