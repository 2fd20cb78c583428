// HTTP answers from a local server, whatever they hold, downloaded as the
// program downloads: a download succeeds only with the whole body, and a
// failed one leaves the earlier file. Every address, redirects included,
// goes through the server as the proxy, so nothing leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "online/download.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace {

// Answers every connection with the current answer's bytes, then closes.
class Server {
 public:
  // The zeroed sin_port asks the system for a free port, and getsockname reads back the chosen
  // one. Listening starts before the thread does, so an early connection waits in the queue until
  // accept.
  Server() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    mirvald::fuzz::Check(
        listener_ >= 0 &&
            bind(listener_, reinterpret_cast<sockaddr*>(&address),
                 sizeof address) == 0 &&
            listen(listener_, 16) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address),
                        &length) == 0,
        "no local server");
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int port() const { return port_; }
  // Serve copies the answer on its own thread, hence the lock. Set it before the download starts,
  // or a connection gets the previous input's bytes.
  void Answer(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(bytes);
  }

 private:
  void Serve() {
    for (;;) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // The request up to its blank line, then the answer.
      std::string request;
      char buffer[4096];
      // Whether the blank line, the size bound or a closed connection ends this loop, the answer
      // is still sent.
      while (request.find("\r\n\r\n") == std::string::npos &&
             request.size() < 65536) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      {
        // The copy lets the lock go before send, which may block.
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      // send may take only part: 10 bytes can go as 4, then 6. An empty answer skips the loop and
      // the connection just closes. MSG_NOSIGNAL makes a client that hung up an error return
      // instead of a SIGPIPE, which would end the process.
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(client, answer.data() + sent,
                               answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvald;
  static fuzz::ScratchGame game;
  static Server server;
  // Runs once, after server exists, because the address needs its port. The no_proxy variables are
  // cleared since an inherited one could exempt a host from the proxy.
  static const bool proxied = [] {
    const std::string proxy =
        "http://127.0.0.1:" + std::to_string(server.port());
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("https_proxy", proxy.c_str(), 1);
    setenv("HTTPS_PROXY", proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return true;
  }();
  (void)proxied;
  game.Reset();
  game.Write("temp/earlier.bin", "the earlier file");
  server.Answer(std::string(fuzz::Bytes(data, size)));
  GameFolder dir(game.root());
  DownloadLimits limits;
  limits.connect_timeout = std::chrono::milliseconds(2000);
  limits.stall_timeout = std::chrono::milliseconds(2000);
  bool done = false;
  try {
    // The target is the file just written, under its backslash name. An Error leaves done false,
    // so it counts as a failed download.
    done = static_cast<bool>(
        DownloadFile(dir, "http://mods.example/mirvald/modlist.php",
                     ".\\temp\\earlier.bin", limits));
  } catch (const Error&) {
  }
  const auto tree = game.Tree("temp");
  // Exactly one entry also rules out a missing target, and makes begin() valid below.
  fuzz::Check(tree.size() == 1, "a download left a file beside its target");
  if (!done) {
    fuzz::Check(tree.begin()->second == "the earlier file",
                "a failed download changed the earlier file");
  }
  game.CheckNothingOutside();
  return 0;
}
