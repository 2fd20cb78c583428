// serve under clients that try to exhaust it: idle and slow connections,
// request bodies, a huge preview, a port that is taken.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "online/download.h"
#include "platform/game_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::InfoText;
using testing::TempDir;
using testing::ZipBuilder;

// A client socket connected to 127.0.0.1:port; -1 when it cannot connect.
int Connect(int port) {
  // If socket() fails, connect() on -1 fails as well, so that case also returns -1. SOCK_CLOEXEC
  // keeps the descriptor out of programs the test executes.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the test program. ASSERT_EQ returns from this function only; the caller goes on after a
// failure.
void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// Everything the server sends until it closes (or limit passes).
std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit) {
  std::string got;
  const auto end = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - Clock::now());
    // The marker lets callers tell a timeout from a close, since both return whatever arrived.
    // Less than a millisecond left is rounded down to 0 and counts as passed.
    if (left.count() <= 0) return got + "<still open>";
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time is worked
    // out again, so the limit holds over the whole call and not for each wait.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative result an error such as a reset; both count as closed.
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

// The real serve on a folder of packages.
class Serve {
 public:
  explicit Serve(const TempDir& site, int port = 0) {
    std::vector<std::string> argv = {MIRVALD_TOOL_PATH, "serve", site.str(),
                                     "--port", std::to_string(port)};
    ChildProcess::Options options;
    options.capture_stdout = true;
    // Standard error goes to a file, so Err() can read it while the server runs and also after it
    // has ended.
    options.stderr_path = (streams_ / "err").string();
    child_ = std::make_unique<ChildProcess>(argv, options);
    if (std::optional<std::string> line = child_->ReadLine()) {
      std::smatch m;
      if (std::regex_search(*line, m,
                            std::regex("at http://127\\.0\\.0\\.1:(\\d+)/"))) {
        port_ = std::stoi(m[1]);
      }
    }
  }
  ~Serve() { child_->Stop(ChildProcess::StopBy::kTerminate); }

  int port() const { return port_; }  // 0 when it did not start
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Err() const { return testing::ReadBytes(streams_ / "err"); }
  std::optional<int> Wait() { return child_->Wait(); }

 private:
  // Declared before child_ and therefore destroyed after it: the folder with the child's error
  // file outlives the child.
  TempDir streams_;
  std::unique_ptr<ChildProcess> child_;
  int port_ = 0;
};

void SmallSite(const TempDir& site) {
  ZipBuilder()
      .File("info.txt", InfoText({"a", "Alpha", "t", "a", "1", "1"}))
      .File("preview.gif", "GIF89a small")
      .Write(site / "alpha.mvmd");
}

TEST(ServeLimitsTest, IdleAndSlowConnectionsDoNotDelayARealRequest) {
  TempDir site, game;
  SmallSite(site);
  Serve serve(site);
  ASSERT_NE(serve.port(), 0);
  // 100 connections that send nothing and 100 that send a header a byte at
  // a time.
  constexpr int kIdle = 100, kSlow = 100;
  // The order matters: entries 0 to 99 stay silent, and entries 100 to 199 are the ones the thread
  // feeds.
  std::vector<int> fds;
  for (int i = 0; i < kIdle + kSlow; ++i) {
    int fd = Connect(serve.port());
    ASSERT_GE(fd, 0) << i;
    fds.push_back(fd);
  }
  // There is no blank line at the end, so the request is never complete. Its 38 bytes, one every
  // 200 ms, last at least 7.6 s unless done is set earlier.
  const std::string slow_header = "GET /mirvald/modlist.php HTTP/1.1\r\nX: ";
  std::atomic<bool> done{false};
  // Started after the last ASSERT in this test: a fatal return while the thread is still joinable
  // would end the whole program. From here to join() only EXPECT checks may be used.
  std::thread trickle([&] {
    for (size_t at = 0; !done && at < slow_header.size(); ++at) {
      for (int i = kIdle; i < kIdle + kSlow; ++i) {
        // The result is ignored because the server may already have closed this connection.
        send(fds[i], &slow_header[at], 1, MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // Gives the slow clients time to send their first bytes, so the measurement starts with all 200
  // connections in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  GameFolder dir(game.str());
  double worst = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    EXPECT_TRUE(DownloadFile(dir, serve.Url("/mirvald/modlist.php"), "c.ini"))
        << round;
    EXPECT_TRUE(DownloadFile(dir, serve.Url("/alpha.mvmd"), "a.mvmd")) << round;
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    // The slowest of the five rounds is kept, so a single delayed pair fails the test where an
    // average could hide it.
    worst = std::max(worst, seconds);
  }
  EXPECT_LT(worst, 1.0) << "two real requests beside " << kIdle + kSlow
                        << " held connections";
  std::cout << "[ figure ] " << kIdle << " idle + " << kSlow
            << " slow connections held; slowest pair of real requests " << worst
            << " s\n";
  // Ends the loop after its current round. The sockets are closed only after the join, because the
  // thread would otherwise send on closed descriptors.
  done = true;
  trickle.join();
  for (int fd : fds) close(fd);
}

// Both connections are timed side by side, the slow one in a thread, so the test lasts about as
// long as the longer of the two limits. The lower bounds matter too: a server that closes early
// also fails.
TEST(ServeLimitsTest, SlowHeadersAndIdleKeepAliveAreClosed) {
  TempDir site;
  SmallSite(site);
  Serve serve(site);
  ASSERT_NE(serve.port(), 0);
  // A header that never ends, a byte a second.
  int slow = Connect(serve.port());
  ASSERT_GE(slow, 0);
  std::atomic<bool> closed_slow{false};
  const auto start = Clock::now();
  double slow_seconds = 0;
  std::thread trickle([&] {
    // More than 40 bytes at about one a second would run well past the 12 s allowed, so the loop
    // is expected to end by the server closing and not by running out of text.
    const std::string header = "GET / HTTP/1.1\r\nX-Padding: aaaaaaaaaaaaaaaaa";
    for (char c : header) {
      if (send(slow, &c, 1, MSG_NOSIGNAL) != 1) break;
      pollfd p{slow, POLLIN, 0};
      // This wait is both the one-second pause between bytes and the watch for a close. A byte of
      // an answer is thrown away and the sending goes on; only an end or an error stops it.
      if (poll(&p, 1, 1000) > 0) {
        char b;
        if (recv(slow, &b, 1, 0) <= 0) break;
      }
    }
    slow_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    closed_slow = true;
  });
  // One answered request, then nothing: the connection stays open for the
  // keep-alive time only.
  int idle = Connect(serve.port());
  ASSERT_GE(idle, 0);
  // HTTP/1.1 keeps a connection open unless told otherwise, so leaving out "Connection: close" is
  // what brings the keep-alive time into play.
  Send(idle, "GET /mirvald/modlist.php HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto asked = Clock::now();
  std::string answer = ReadUntilClosed(idle, std::chrono::seconds(15));
  const double idle_seconds =
      std::chrono::duration<double>(Clock::now() - asked).count();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_EQ(answer.find("<still open>"), std::string::npos);
  EXPECT_GE(idle_seconds, 4.5);
  EXPECT_LT(idle_seconds, 7.0);
  // slow_seconds is a plain double written by the thread, so it may be read only after this join.
  trickle.join();
  EXPECT_TRUE(closed_slow);
  EXPECT_GE(slow_seconds, 9.5);
  EXPECT_LT(slow_seconds, 12.0);
  std::cout << "[ figure ] idle keep-alive closed after " << idle_seconds
            << " s; unfinished header closed after " << slow_seconds << " s\n";
  close(idle);
  close(slow);
}

TEST(ServeLimitsTest, OnlyGetAndHeadWithoutABody) {
  TempDir site;
  SmallSite(site);
  Serve serve(site);
  ASSERT_NE(serve.port(), 0);
  struct Row {
    const char* name;
    std::string request;
    std::string status;
  };
  // The rows that expect 200 ask for "Connection: close": an idle connection is otherwise kept for
  // at least 4.5 s, longer than the 3 s each row waits. The refused rows do not ask, so there the
  // server must close by itself.
  const Row rows[] = {
      {"GET",
       "GET /mirvald/modlist.php HTTP/1.1\r\nHost: x\r\n"
       "Connection: close\r\n\r\n",
       "HTTP/1.1 200"},
      {"HEAD",
       "HEAD /alpha.mvmd HTTP/1.1\r\nHost: x\r\n"
       "Connection: close\r\n\r\n",
       "HTTP/1.1 200"},
      {"POST",
       "POST /mirvald/modlist.php HTTP/1.1\r\nHost: x\r\n"
       "Content-Length: 5\r\n\r\nhello",
       "HTTP/1.1 405"},
      {"PUT",
       "PUT /alpha.mvmd HTTP/1.1\r\nHost: x\r\n"
       "Content-Length: 5\r\n\r\nhello",
       "HTTP/1.1 405"},
      {"GET with a body",
       "GET /alpha.mvmd HTTP/1.1\r\nHost: x\r\n"
       "Content-Length: 5\r\n\r\nhello",
       "HTTP/1.1 413"},
      {"GET with a chunked body",
       "GET /alpha.mvmd HTTP/1.1\r\nHost: x\r\n"
       "Transfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      // A body announced but never sent is not waited for.
      {"huge body announced",
       "POST /x HTTP/1.1\r\nHost: x\r\n"
       "Content-Length: 99999999999\r\n\r\n",
       "HTTP/1.1 405"},
  };
  for (const Row& row : rows) {
    // A new connection for each row, since the server is expected to close the one before.
    int fd = Connect(serve.port());
    ASSERT_GE(fd, 0) << row.name;
    Send(fd, row.request);
    // Answered and closed at once, the body unread.
    const std::string answer = ReadUntilClosed(fd, std::chrono::seconds(3));
    EXPECT_TRUE(answer.starts_with(row.status)) << row.name << ": " << answer;
    EXPECT_EQ(answer.find("<still open>"), std::string::npos) << row.name;
    close(fd);
  }
}

TEST(ServeLimitsTest, AHugePreviewIsNotServedAndSaysSo) {
  TempDir site, game;
  SmallSite(site);
  // One byte over the limit: 16 << 20 is 16777216, so this preview has 16777217 bytes. The edge
  // package below has exactly 16777216 and must still be served, which fixes the limit as
  // inclusive.
  const std::string huge((16 << 20) + 1, '\0');
  ZipBuilder()
      .File("info.txt", InfoText({"h", "Huge", "t", "a", "1", "1"}))
      .File("preview.gif", huge)
      .Write(site / "huge.mvmd");
  ZipBuilder()
      .File("info.txt", InfoText({"e", "Edge", "t", "a", "1", "1"}))
      .File("preview.gif", std::string(16 << 20, 'e'))
      .Write(site / "edge.mvmd");
  Serve serve(site);
  ASSERT_NE(serve.port(), 0);
  // Serve's constructor returned on the first output line, so the warning must have been written
  // before it. Comparing the whole text also shows that the edge and alpha packages cause no
  // message.
  EXPECT_EQ(serve.Err(),
            "mirvald-tool serve: the preview of huge.mvmd is larger than 16 "
            "MiB; it is not served\n");
  GameFolder dir(game.str());
  EXPECT_FALSE(
      DownloadFile(dir, serve.Url("/mirvald/preview/huge.mvmd.gif"), "h.gif"));
  EXPECT_TRUE(
      DownloadFile(dir, serve.Url("/mirvald/preview/edge.mvmd.gif"), "e.gif"));
  EXPECT_EQ(game.Read("e.gif").size(), size_t{16 << 20});
  EXPECT_TRUE(
      DownloadFile(dir, serve.Url("/mirvald/preview/alpha.mvmd.gif"), "a.gif"));
  EXPECT_EQ(game.Read("a.gif"), "GIF89a small");
  // The package itself is still listed and served.
  EXPECT_TRUE(DownloadFile(dir, serve.Url("/huge.mvmd"), "huge.mvmd"));
}

TEST(ServeLimitsTest, APortInUseIsAnErrorAtStart) {
  TempDir site;
  SmallSite(site);
  Serve first(site);
  ASSERT_NE(first.port(), 0);
  // The first server still holds the port. The second must end without printing an address, which
  // leaves its port() at 0.
  Serve second(site, first.port());
  EXPECT_EQ(second.port(), 0);
  EXPECT_EQ(second.Wait(), std::optional<int>(1));
  EXPECT_EQ(second.Err(), "mirvald-tool serve: port " +
                              std::to_string(first.port()) + " is in use\n");
  // The first one still answers.
  TempDir game;
  GameFolder dir(game.str());
  // Shows that the failed start did not disturb the server already on the port.
  EXPECT_TRUE(DownloadFile(dir, first.Url("/mirvald/modlist.php"), "c.ini"));
}

}  // namespace
}  // namespace mirvald
