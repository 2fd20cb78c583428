// A real HTTP server on 127.0.0.1 for tests: cpp-httplib in a thread of the
// test process, on a free port. Link the test program with
// mirvald::httplib.
//
//   mirvald::testing::HttpServer server;
//   server->Get("/a", [](const httplib::Request&, httplib::Response& res) {
//     res.set_content("hello", "text/plain");
//   });
//   server.Start();
//   DownloadFile(dir, server.Url("/a"), "a.txt");
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirvald::testing {

class HttpServer {
 public:
  // Binds a free port at once: connections queue from here on, and are
  // answered after Start().
  HttpServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) ADD_FAILURE() << "cannot bind a port on 127.0.0.1";
    // Recorded before the request is routed, so before any answer leaves.
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response&) {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back({req.path, req.get_header_value("User-Agent")});
          return httplib::Server::HandlerResponse::Unhandled;
        });
  }
  ~HttpServer() {
    // stop() does nothing until the listener runs: a test that ends at once
    // must wait for it, or join() waits for ever.
    while (thread_.joinable() && !server_.is_running() && !listener_done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Register handlers through this before Start().
  httplib::Server* operator->() { return &server_; }
  httplib::Server& server() { return server_; }

  void Start() {
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listener_done_ = true;
    });
  }

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  struct Seen {
    std::string path;
    std::string user_agent;
  };
  // Requests received so far, each recorded before it is answered.
  std::vector<Seen> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> listener_done_{false};
  mutable std::mutex mutex_;
  std::vector<Seen> requests_;
};

// A gate that server handlers wait at until the test opens it (or a time
// limit passes, so a failing test cannot hang the server's shutdown).
class Gate {
 public:
  ~Gate() { Open(); }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Returns whether the gate was opened in time.
  bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace mirvald::testing
