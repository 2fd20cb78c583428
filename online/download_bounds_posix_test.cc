// Answers whose size cannot be kept to: a server that writes its own bytes
// on a socket, headers that libraries would not let it send included.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "online/download.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::TempDir;

// Answers every connection on 127.0.0.1 with the same bytes, after reading
// the request's header, then closes it.
class RawServer {
 public:
  // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads it back
  // for Url. The socket listens before the thread starts, so a client that connects early waits in
  // the queue.
  explicit RawServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    // The thread must end before the listener is closed, or it could poll a descriptor that is
    // closed or already reused.
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/f";
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // Waits 50 ms at most, so that stop_ is looked at again even when nobody connects.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      // The request may come in several pieces; its header ends at the blank line.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      for (size_t at = 0; at < answer_.size();) {
        ssize_t n =
            send(fd, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      // Closing also marks the end of a body sent without a length.
      close(fd);
    }
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the destructor while the thread reads it, hence atomic; answer_ and listener_ are
  // set before the thread starts.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(DownloadBoundsTest, SizesThatCannotBeKeptToFail) {
  const std::string body(100, 'b');
  struct Row {
    const char* name;
    std::string headers;
    bool stored;
  };
  const Row rows[] = {
      {"declared size", "Content-Length: 100\r\n", true},
      {"declared with leading zeros", "Content-Length: 000100\r\n", true},
      {"chunked", "Transfer-Encoding: chunked\r\n", true},
      {"chunked in capitals", "transfer-encoding: CHUNKED\r\n", true},
      {"beyond 2^63", "Content-Length: 9223372036854775808\r\n", false},
      {"far beyond", "Content-Length: 99999999999999999999999999\r\n", false},
      {"negative", "Content-Length: -100\r\n", false},
      {"not a number", "Content-Length: lots\r\n", false},
      {"a number and more", "Content-Length: 100 bytes\r\n", false},
      {"empty", "Content-Length: \r\n", false},
      {"two sizes", "Content-Length: 100, 100\r\n", false},
      {"gzip", "Transfer-Encoding: gzip\r\n", false},
      {"gzip then chunked", "Transfer-Encoding: gzip, chunked\r\n", false},
      {"identity", "Transfer-Encoding: identity\r\n", false},
  };
  for (const Row& row : rows) {
    // Leaving out the first letter matches "chunked" in either capitalisation of it; the second
    // search covers all capitals. "gzip, chunked" matches too and gets a chunked body.
    const bool chunked = row.headers.find("hunked") != std::string::npos ||
                         row.headers.find("HUNKED") != std::string::npos;
    std::string answer =
        "HTTP/1.1 200 OK\r\n" + row.headers + "Connection: close\r\n\r\n";
    // 64 is hexadecimal for the 100 bytes of body; the chunk of size 0 and the blank line end it.
    answer += chunked ? "64\r\n" + body + "\r\n0\r\n\r\n" : body;
    RawServer server(answer);
    TempDir game;
    // An older target shows both outcomes: an accepted answer replaces it, a refused one leaves
    // "old".
    game.Write("old.bin", "old");
    GameFolder dir(game.str());
    EXPECT_EQ(static_cast<bool>(DownloadFile(dir, server.Url(), "old.bin")),
              row.stored)
        << row.name;
    EXPECT_EQ(game.Read("old.bin"), row.stored ? body : "old") << row.name;
    // Nothing else is left in the folder.
    EXPECT_EQ(Listing(game.path()), std::vector<std::string>{"old.bin"})
        << row.name;
  }
}

}  // namespace
}  // namespace mirvald
