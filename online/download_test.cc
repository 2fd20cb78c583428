/*
 * Downloads from a local HTTP server into a temporary game folder and checks the outcome, the
 * stored bytes and the files left beside the target. The fixture registers its routes before it
 * starts the server; a test then asks for a path whose answer has a known size, status or way of
 * breaking off. Where an old target has to survive, the test first writes kOldContent there, so an
 * untouched file can be told from a replaced one. Bytes lets the handler and the expectation
 * compute the same body independently. Handlers that have to hang wait on a gate owned by the
 * fixture.
 */
#include "online/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/sha256.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/process.h"
#include "testsupport/file_modes.h"
#include "testsupport/full_backlog.h"
#include "testsupport/http_server.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::Gate;
using testing::HttpServer;
using testing::TempDir;

// n bytes in which every byte value occurs, different at every offset.
std::string Bytes(size_t n, unsigned seed = 1) {
  // The sequence depends on the seed alone, so a shorter body is a prefix of a longer one:
  // Bytes(400) equals the first 400 bytes of Bytes(1000). Handlers and tests rely on this
  // repeatability.
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly, the
    // lowest simply alternates, so the byte is taken from the top eight bits.
    x = x * 1103515245u + 12345;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

// The resident-set high-water mark of this process, in kB.
long PeakResidentKb() {
  // "VmHWM:" has six characters, so substr(6) begins at the padding before the number. stol skips
  // that padding and stops at the unit behind the digits.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  // Reached when the file or the line is missing. MemoryStaysFlatForALargeBody asserts a positive
  // value, so it fails there instead of comparing two meaningless numbers.
  return -1;
}

// Differs from each body the server sends, so finding it at the target after a download proves
// that nothing was stored.
constexpr char kOldContent[] = "the earlier download, which must survive";

// These tests download from a real server into real files, so each gets a
// fresh game folder and its own server.
class DownloadTest : public ::testing::Test {
 protected:
  // Members are constructed in the order of their declaration, so temp_ already exists when dir_
  // takes its path.
  DownloadTest() : dir_(temp_.str()) {
    secret_ = (temp_ / "secret.txt").string();
    temp_.Write("secret.txt", "local file that no redirect may read");
    // Downloads do not create missing folders, and Entries() lists this one by default, so it has
    // to exist before a test starts.
    std::filesystem::create_directories(temp_ / "temp");
    Serve();
    server_.Start();
  }

  void Serve() {
    // The digits in the path are the length of the body: /body/1025 answers with Bytes(1025),
    // which a test can compute without asking the server.
    server_->Get(R"(/body/(\d+))",
                 [](const httplib::Request& req, httplib::Response& res) {
                   res.set_content(Bytes(std::stoul(req.matches[1])),
                                   "application/octet-stream");
                 });
    // Error answers carry a body as well, so a download that ignored the status would leave this
    // text in the target.
    server_->Get(R"(/status/(\d+))", [](const httplib::Request& req,
                                        httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("error page " + std::string(req.matches[1]), "text/html");
    });
    server_->Get(R"(/named/(.+))", [](const httplib::Request& req,
                                      httplib::Response& res) {
      res.set_content("name: " + std::string(req.matches[1]), "text/plain");
    });
    server_->Get("/no-content",
                 [](const httplib::Request&, httplib::Response& res) {
                   res.status = 204;
                 });
    // Without a Location there is nowhere to go on to, so the 301 itself is the final answer and
    // has to count as a failure.
    server_->Get("/moved-nowhere",
                 [](const httplib::Request&, httplib::Response& res) {
                   res.status = 301;
                   res.set_content("moved, but no Location", "text/plain");
                 });
    // Counts down by redirecting to itself: /redirect/3 leads to 2, 1 and 0, which makes three
    // redirects before "arrived" is sent. The number in the path is thus the length of the chain.
    server_->Get(R"(/redirect/(\d+))",
                 [](const httplib::Request& req, httplib::Response& res) {
                   int left = std::stoi(req.matches[1]);
                   if (left == 0) {
                     res.set_content("arrived", "text/plain");
                   } else {
                     res.set_redirect("/redirect/" + std::to_string(left - 1));
                   }
                 });
    // The target is a real, readable file, so a client that followed the redirect would succeed
    // and the test would notice.
    server_->Get("/to-file",
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_redirect("file://" + secret_);
                 });
    server_->Get(
        "/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
          // The port is read when the request arrives, not when the route is registered, because
          // Serve() runs before the server is started.
          res.set_redirect("ftp://127.0.0.1:" + std::to_string(server_.port()) +
                           "/body/10");
        });
    // Content-Length promises 1000 bytes; the connection closes after 400.
    server_->Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      // The first call, at offset 0, sends 400 bytes. The second comes with offset 400 and returns
      // false, which makes the server drop the connection with 600 promised bytes unsent.
      res.set_content_provider(
          1000, "application/octet-stream",
          [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;
            std::string part = Bytes(400);
            sink.write(part.data(), part.size());
            return true;
          });
    });
    // A chunked body that breaks off before its last chunk.
    server_->Get("/cut-chunked",
                 [](const httplib::Request&, httplib::Response& res) {
                   // sink.done() is never called, so the final empty chunk that ends a chunked
                   // body is not sent. With no Content-Length, that missing chunk is the only sign
                   // that the body is incomplete.
                   res.set_chunked_content_provider(
                       "application/octet-stream",
                       [](size_t offset, httplib::DataSink& sink) {
                         if (offset > 0) return false;
                         std::string part = Bytes(300);
                         sink.write(part.data(), part.size());
                         return true;
                       });
                 });
    // Answers only once the test opens the gate.
    server_->Get("/stall-before-headers",
                 [this](const httplib::Request&, httplib::Response& res) {
                   gate_.Wait();
                   res.set_content("late", "text/plain");
                 });
    // Sends half of the body, then nothing until the gate opens.
    server_->Get("/stall-in-body",
                 [this](const httplib::Request&, httplib::Response& res) {
                   // The call at offset 0 sends 100 of the 200 bytes. The call at offset 100 waits
                   // for the gate and then completes the body, so a download without a stall limit
                   // would end well.
                   res.set_content_provider(
                       200, "application/octet-stream",
                       [this](size_t offset, size_t, httplib::DataSink& sink) {
                         if (offset > 0) gate_.Wait();
                         std::string part = Bytes(100);
                         sink.write(part.data(), part.size());
                         return true;
                       });
                 });
    // A body of 64 MB made as it is sent, so the server holds none of it.
    server_->Get(
        "/generated", [](const httplib::Request&, httplib::Response& res) {
          constexpr size_t kSize = 64 << 20;
          res.set_content_provider(
              kSize, "application/octet-stream",
              [](size_t offset, size_t length, httplib::DataSink& sink) {
                // Made once and reused for each call, so the server's share of memory stays at 64
                // KB. The body is this block repeated 1024 times.
                static const std::string chunk = Bytes(1 << 16);
                // length is what remains of the promised body; the minimum keeps a call from
                // sending more than that.
                size_t n = std::min(length, chunk.size());
                sink.write(chunk.data(), n);
                (void)offset;
                return true;
              });
        });
  }

  std::string Url(const std::string& path) const { return server_.Url(path); }

  // Names in a folder of the game folder, to see that no staged file stays.
  std::vector<std::string> Entries(const std::string& rel = "temp") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp_ / rel)) {
      names.push_back(e.path().filename().string());
    }
    // A directory iterator gives names in no defined order, so they are sorted to be comparable
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of the members matters. temp_ comes first because dir_ is built from its path, and
  // as members are destroyed in reverse, the folder outlives the server and its handlers.
  TempDir temp_;
  GameFolder dir_;
  std::string secret_;
  HttpServer server_;
  Gate gate_;  // after the server: opened before the server stops
};

// The rows share one target, so each also replaces what the row before left: the empty 204 body
// comes after the 10 MB one and has to leave zero bytes. The sizes around 1024 would show a byte
// lost or doubled at a block's edge.
TEST_F(DownloadTest, StoresTheWholeBodyByteForByte) {
  struct Row {
    const char* name;
    std::string path;
    std::string body;
  };
  const Row rows[] = {
      {"empty body", "/body/0", ""},
      {"one byte", "/body/1", Bytes(1)},
      {"one byte under 1024", "/body/1023", Bytes(1023)},
      {"exactly 1024", "/body/1024", Bytes(1024)},
      {"one byte over 1024", "/body/1025", Bytes(1025)},
      {"10 MB", "/body/10485760", Bytes(10485760)},
      {"204 no content", "/no-content", ""},
      {"redirect chain of 3", "/redirect/3", "arrived"},
      {"redirect chain of 10 (the limit)", "/redirect/10", "arrived"},
      {"space in the URL", "/named/my mod.mvmd", "name: my mod.mvmd"},
      {"encoded space", "/named/my%20mod.mvmd", "name: my mod.mvmd"},
      {"8-bit bytes in the URL", "/named/\xec\xee\xe4.mvmd",
       "name: \xec\xee\xe4.mvmd"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(DownloadFile(dir_, Url(row.path), ".\\temp\\got.bin"))
        << row.name;
    std::string got = temp_.Read("temp/got.bin");
    // The size is compared on its own to give two readable numbers on a mismatch. The contents go
    // through EXPECT_TRUE, since EXPECT_EQ would print bodies of up to 10 MB.
    EXPECT_EQ(got.size(), row.body.size()) << row.name;
    EXPECT_TRUE(got == row.body) << row.name;
    EXPECT_EQ(Entries(), std::vector<std::string>{"got.bin"}) << row.name;
  }
}

// Each row runs twice, once over an existing file and once towards a name that does not exist.
// Reasons are compared by their beginning, so details that follow, such as the text in brackets,
// may differ between systems.
TEST_F(DownloadTest, FailureLeavesAnExistingTargetAsItWasAndSaysWhy) {
  struct Row {
    const char* name;
    std::string url;
    std::string reason;          // how the failure's reason begins
    std::string or_reason = "";  // ... or this, where systems differ
  };
  const std::string port = std::to_string(server_.port());
  // What follows this text tells two paths apart: a bracket when a redirect led to the scheme, a
  // colon and the beginning of the address when the address was refused as given.
  const std::string kScheme = "адрес не http:// и не https://";
  // /redirect/11 is one step past the chain of 10 that StoresTheWholeBodyByteForByte accepts, so
  // together the two fix the limit. The NUL of the last row is added as a std::string of length 1,
  // because a literal converted from a char pointer would end at it.
  const Row rows[] = {
      {"404 with a body", Url("/status/404"), "сервер ответил кодом HTTP 404"},
      {"500 with a body", Url("/status/500"), "сервер ответил кодом HTTP 500"},
      {"final 301 without Location", Url("/moved-nowhere"),
       "сервер ответил кодом HTTP 301"},
      {"11 redirects", Url("/redirect/11"), "слишком много перенаправлений ("},
      // A Windows path makes no file:// address curl takes.
      {"redirect to file://", Url("/to-file"), kScheme + " (",
       "неправильный адрес ("},
      {"redirect to ftp://", Url("/to-ftp"), kScheme + " ("},
      {"body cut short of its Content-Length", Url("/cut"),
       "передача оборвалась ("},
      {"chunked body cut before its end", Url("/cut-chunked"),
       "передача оборвалась ("},
      {"empty URL", "", "адрес пуст"},
      {"ftp scheme", "ftp://127.0.0.1:" + port + "/body/10", kScheme + ": ftp"},
      {"file scheme", "file://" + secret_, kScheme + ": file"},
      {"unknown scheme", "gopher://127.0.0.1:" + port + "/body/10",
       kScheme + ": gopher"},
      {"no scheme", "127.0.0.1:" + port + "/body/10", kScheme + ": 127"},
      // curl takes "body" for the host.
      {"no host", "http:///body/10", "имя сервера не найдено ("},
      {"refused connection", "http://127.0.0.1:1/body/10",
       "не удалось соединиться с сервером ("},
      {"host that does not resolve", "http://no-such-host.invalid/body/10",
       "имя сервера не найдено ("},
      {"TLS to a server that speaks none", "https://127.0.0.1:" + port + "/x",
       "ошибка TLS ("},
      {"NUL inside the URL", Url("/body/10") + std::string(1, '\0') + "x",
       kScheme},
  };
  for (const Row& row : rows) {
    // Written anew for each row, so damage done by one row cannot show up as a failure of the
    // next.
    temp_.Write("temp/old.bin", kOldContent);
    const DownloadOutcome outcome =
        DownloadFile(dir_, row.url, ".\\temp\\old.bin");
    EXPECT_EQ(outcome.kind, DownloadOutcome::kFailed) << row.name;
    // The test for an empty or_reason is needed because each string starts with the empty string;
    // without it, rows that give no alternative would accept whatever reason came.
    EXPECT_TRUE(
        outcome.reason.starts_with(row.reason) ||
        (!row.or_reason.empty() && outcome.reason.starts_with(row.or_reason)))
        << row.name << ": " << outcome.reason;
    EXPECT_EQ(temp_.Read("temp/old.bin"), kOldContent) << row.name;
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"}) << row.name;
    // Nothing is created where there was nothing.
    EXPECT_FALSE(DownloadFile(dir_, row.url, ".\\temp\\new.bin")) << row.name;
    EXPECT_FALSE(temp_.Exists("temp/new.bin")) << row.name;
  }
}

// The callback agrees while nothing has arrived and refuses from the first byte on. Stopping on
// request has its own outcome with an empty reason, so a caller can tell it from a failure and has
// no message to show.
TEST_F(DownloadTest, ACancelledDownloadIsNoFailure) {
  temp_.Write("temp/old.bin", kOldContent);
  const DownloadOutcome outcome =
      DownloadFile(dir_, Url("/generated"), ".\\temp\\old.bin", {},
                   [](uint64_t received, uint64_t) { return received == 0; });
  EXPECT_EQ(outcome.kind, DownloadOutcome::kCancelled);
  EXPECT_EQ(outcome.reason, "");
  EXPECT_EQ(temp_.Read("temp/old.bin"), kOldContent);
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"});
}

// Silence has to be noticed in both phases: before the headers, when nothing has arrived yet, and
// in the middle of a body that began normally.
TEST_F(DownloadTest, AStalledServerFailsAtTheStallLimit) {
  DownloadLimits limits;
  limits.stall_timeout = std::chrono::seconds(1);
  for (const char* path : {"/stall-before-headers", "/stall-in-body"}) {
    temp_.Write("temp/old.bin", kOldContent);
    // Without the limit the gate would open after 30 s and the download
    // would succeed.
    const DownloadOutcome outcome =
        DownloadFile(dir_, Url(path), ".\\temp\\old.bin", limits);
    EXPECT_EQ(outcome.kind, DownloadOutcome::kFailed) << path;
    // The reason names the limit in seconds, so this text changes with the stall_timeout set
    // above.
    EXPECT_EQ(outcome.reason, "сервер ничего не присылает 1 с") << path;
    EXPECT_EQ(temp_.Read("temp/old.bin"), kOldContent) << path;
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"}) << path;
  }
  // Opened only after both paths have failed. Opened between them, it would let /stall-in-body
  // finish its body, and the second round would see a success.
  gate_.Open();
}

// Covers the phase before any request is sent. No route can imitate it, because a handler runs
// only once a connection stands.
TEST_F(DownloadTest, AConnectionThatCannotBeMadeFailsAtTheConnectLimit) {
  testing::FullBacklog backlog;
  // Stops the test at once when the port is not listening. Such a port refuses connections, which
  // gives another reason than the timeout expected below.
  ASSERT_TRUE(backlog.listening());
  DownloadLimits limits;
  limits.connect_timeout = std::chrono::seconds(1);
  // The stall limit must not be what ends it: without the connect limit
  // this would wait for curl's own default of 300 s.
  limits.stall_timeout = std::chrono::hours(1);
  temp_.Write("temp/old.bin", kOldContent);
  const DownloadOutcome outcome = DownloadFile(
      dir_, "http://127.0.0.1:" + std::to_string(backlog.port()) + "/x",
      ".\\temp\\old.bin", limits);
  EXPECT_EQ(outcome.kind, DownloadOutcome::kFailed);
  EXPECT_TRUE(outcome.reason.starts_with("сервер не ответил вовремя ("))
      << outcome.reason;
  EXPECT_EQ(temp_.Read("temp/old.bin"), kOldContent);
}

// The stall limit counts silence, not the whole duration. The gaps here are about 250 ms, well
// under the 2 s allowed, while the 12 bytes together take longer than the limit.
TEST_F(DownloadTest, SlowButSteadyBodyIsNoStall) {
  // Static, so the handler can use it without a capture and it still exists whenever the server's
  // thread reads it.
  static constexpr char kBody[] = "abcdefghijkl";
  server_.server().Get(
      "/trickle", [](const httplib::Request&, httplib::Response& res) {
        // sizeof counts the terminating NUL, 13 in all, so one is taken off to announce the 12
        // letters. offset then runs from 0 to 11 and picks one letter per call.
        res.set_content_provider(
            sizeof kBody - 1, "application/octet-stream",
            [](size_t offset, size_t, httplib::DataSink& sink) {
              // One byte every 250 ms: 3 s in all, longer than the limit.
              std::this_thread::sleep_for(std::chrono::milliseconds(250));
              sink.write(&kBody[offset], 1);
              return true;
            });
      });
  DownloadLimits limits;
  limits.stall_timeout = std::chrono::seconds(2);
  ASSERT_TRUE(DownloadFile(dir_, Url("/trickle"), "trickle.bin", limits));
  EXPECT_EQ(temp_.Read("trickle.bin"), kBody);
}

// Writing 10 bytes into the old file in place would leave 4990 old ones behind. The other seed
// also makes the first bytes differ, so an untouched file cannot pass.
TEST_F(DownloadTest, ALongerTargetIsReplacedCompletely) {
  temp_.Write("temp/old.bin", Bytes(5000, 7));
  ASSERT_TRUE(DownloadFile(dir_, Url("/body/10"), ".\\temp\\old.bin"));
  EXPECT_EQ(temp_.Read("temp/old.bin"), Bytes(10));
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"});
}

TEST_F(DownloadTest, AReplacedTargetKeepsItsPermissionBits) {
  if (!testing::HasPermissionBits()) {
    GTEST_SKIP() << "Windows keeps no permission bits";
  }
  temp_.Write("temp/old.bin", kOldContent);
  // 0640 is neither 0600 nor 0644, the modes a new file commonly gets, so a target that merely
  // took over the new file's own mode would be noticed.
  std::filesystem::permissions(temp_ / "temp/old.bin",
                               std::filesystem::perms(0640));
  ASSERT_TRUE(DownloadFile(dir_, Url("/body/10"), ".\\temp\\old.bin"));
  EXPECT_EQ(std::filesystem::status(temp_ / "temp/old.bin").permissions(),
            std::filesystem::perms(0640));
}

// The last row asks for TEMP while the folder is called temp. The file has to land in the existing
// folder, not in a second one that differs only in letter case.
TEST_F(DownloadTest, TargetNamesResolveInTheGameFolder) {
  struct Row {
    const char* name;
    std::string target;
    std::string stored_at;
  };
  const Row rows[] = {
      {"leading .\\", ".\\temp\\a.bin", "temp/a.bin"},
      {"no folder part", "b.bin", "b.bin"},
      {"forward slashes", "temp/c.bin", "temp/c.bin"},
      {"folder in another letter case", ".\\TEMP\\d.bin", "temp/d.bin"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(DownloadFile(dir_, Url("/body/5"), row.target)) << row.name;
    EXPECT_EQ(temp_.Read(row.stored_at), Bytes(5)) << row.name;
  }
}

// A target that cannot be created throws Error, unlike a failed transfer, which comes back as an
// outcome. The whole message is compared, including the path and the system's reason.
TEST_F(DownloadTest, ATargetThatCannotBeWrittenRaisesTheFileError) {
  temp_.Write("temp/readonly.bin", kOldContent);
  std::filesystem::permissions(temp_ / "temp/readonly.bin",
                               std::filesystem::perms(0444));
  std::filesystem::create_directories(temp_ / "temp/folder");
  const std::string root = temp_.str();
  struct Row {
    const char* name;
    std::string path;
    std::string target;
    std::string message;
  };
  // Paths in the game folder appear in their native form below root, but the drive-letter name
  // appears as it was given. The row with an empty body shows that the file is created even when
  // there is nothing to write.
  const Row rows[] = {
      {"missing folder", "/body/10", ".\\missing\\a.bin",
       "Cannot create file \"" + testing::NativeBelow(root, "missing/a.bin") +
           "\". " + SystemReason(ENOENT)},
      {"missing folder, empty body", "/body/0", ".\\missing\\a.bin",
       "Cannot create file \"" + testing::NativeBelow(root, "missing/a.bin") +
           "\". " + SystemReason(ENOENT)},
      {"read-only target", "/body/10", ".\\temp\\readonly.bin",
       "Cannot create file \"" +
           testing::NativeBelow(root, "temp/readonly.bin") + "\". " +
           SystemReason(EACCES)},
      {"target is a folder", "/body/10", ".\\temp\\folder",
       "Cannot create file \"" + testing::NativeBelow(root, "temp/folder") +
           "\". " + SystemReason(EISDIR)},
      {"drive-letter target", "/body/10", "C:\\temp\\a.bin",
       "Cannot create file \"C:\\temp\\a.bin\". " + SystemReason(ENOENT)},
  };
  for (const Row& row : rows) {
    // The server's list of requests grows over all rows, so each row compares with the count
    // before it and expects exactly one more.
    size_t asked_before = server_.requests().size();
    try {
      DownloadFile(dir_, Url(row.path), row.target);
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the checks below and the remaining rows still run.
      ADD_FAILURE() << row.name << ": no error raised";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), row.message) << row.name;
    }
    // The URL was opened (and answered) before the file failed.
    EXPECT_EQ(server_.requests().size(), asked_before + 1) << row.name;
    EXPECT_EQ(temp_.Read("temp/readonly.bin"), kOldContent) << row.name;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "readonly.bin"}))
        << row.name;
    EXPECT_FALSE(temp_.Exists("missing")) << row.name;
  }
}

// The target is the one that throws in ATargetThatCannotBeWrittenRaisesTheFileError. Creating the
// file before looking at the status would throw here as well and fail the test.
TEST_F(DownloadTest, AnErrorAnswerNeverTouchesTheDisk) {
  // The status decides before any file is made: no file error for a 404.
  EXPECT_FALSE(DownloadFile(dir_, Url("/status/404"), ".\\missing\\a.bin"));
}

TEST_F(DownloadTest, SendsTheProgramFileNameAsUserAgent) {
  ASSERT_TRUE(DownloadFile(dir_, Url("/body/1"), "a.bin"));
  std::vector<HttpServer::Seen> seen = server_.requests();
  // An assertion, because seen[0] below may be read only if there is an entry.
  ASSERT_EQ(seen.size(), 1u);
  // This is the file name of the test program itself, so renaming that program in the build means
  // changing both expectations.
  EXPECT_EQ(seen[0].user_agent, "online_tests");
  EXPECT_EQ(ProgramFileName(), "online_tests");
}

TEST_F(DownloadTest, ProgressCountsTheStoredBody) {
  // A chunked body announces no size.
  server_.server().Get("/chunked", [](const httplib::Request&,
                                      httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
          // Offsets 0, 1000 and 2000 each send 1000 bytes. The call at 3000 ends the body properly
          // with sink.done(), unlike /cut-chunked.
          if (offset >= 3000) {
            sink.done();
            return true;
          }
          std::string part = Bytes(1000);
          sink.write(part.data(), part.size());
          return true;
        });
  });
  struct Row {
    const char* name;
    std::string path;
    uint64_t size;
    uint64_t announced;
  };
  // A total of 0 stands for an unknown size. After a redirect just the final body counts: 7 is the
  // length of "arrived".
  const Row rows[] = {
      {"announced size", "/body/300000", 300000, 300000},
      {"after a redirect", "/redirect/2", 7, 7},
      {"chunked", "/chunked", 3000, 0},
  };
  for (const Row& row : rows) {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    ASSERT_TRUE(DownloadFile(dir_, Url(row.path), "p.bin", {},
                             [&](uint64_t received, uint64_t total) {
                               calls.emplace_back(received, total);
                               return true;
                             }))
        << row.name;
    ASSERT_FALSE(calls.empty()) << row.name;
    for (size_t i = 1; i < calls.size(); ++i) {
      // Equal neighbours are allowed, as progress may be reported again without new bytes; the
      // count must only never go back.
      EXPECT_LE(calls[i - 1].first, calls[i].first) << row.name;
    }
    EXPECT_EQ(calls.back().first, row.size) << row.name;
    EXPECT_EQ(calls.back().second, row.announced) << row.name;
    for (auto [received, total] : calls) {
      // Calls made before the size is known may report 0, but a total that is given must already
      // be the final one.
      EXPECT_TRUE(total == 0 || total == row.announced) << row.name;
    }
  }
}

// With cancel_after 0 the first call already refuses, as 0 < 0 is false. With 1 the download goes
// on while nothing has arrived and stops at the first call that reports bytes.
TEST_F(DownloadTest, CancelledDownloadFailsAndReplacesNothing) {
  struct Row {
    const char* name;
    uint64_t cancel_after;  // bytes received
  };
  const Row rows[] = {
      {"before any byte", 0},
      {"part-way", 1},
  };
  for (const Row& row : rows) {
    temp_.Write("temp/old.bin", kOldContent);
    uint64_t seen = 0;
    EXPECT_FALSE(DownloadFile(dir_, Url("/generated"), ".\\temp\\old.bin", {},
                              [&](uint64_t received, uint64_t) {
                                seen = received;
                                return received < row.cancel_after;
                              }))
        << row.name;
    // Less than the full 64 MB shows that the transfer was stopped on the way, not fetched whole
    // and then thrown away.
    EXPECT_LT(seen, 64u << 20) << row.name;
    EXPECT_EQ(temp_.Read("temp/old.bin"), kOldContent) << row.name;
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"}) << row.name;
  }
}

TEST_F(DownloadTest, ChecksOfSizeAndHashDecideWhetherTheBodyIsStored) {
  const std::string body = Bytes(300000);
  const std::string hash = Sha256Hex(body);
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  std::string other = hash;
  // Changes a single digit and leaves 64 valid hex digits, so only the comparison with the body's
  // hash can refuse it.
  other[10] = other[10] == '0' ? '1' : '0';
  struct Row {
    const char* name;
    DownloadCheck check;
    DownloadOutcome::Kind outcome;
  };
  // The body has 300000 bytes. A missing size or an empty hash switches that check off, whereas a
  // size of 0 is a real demand for an empty body and has to refuse this one.
  const Row rows[] = {
      {"no checks", {}, DownloadOutcome::kDone},
      {"size and hash", {300000, hash}, DownloadOutcome::kDone},
      {"hash in capitals", {std::nullopt, upper}, DownloadOutcome::kDone},
      {"size only", {300000, ""}, DownloadOutcome::kDone},
      {"one byte short of the size",
       {300001, hash},
       DownloadOutcome::kWrongSize},
      {"one byte over the size", {299999, hash}, DownloadOutcome::kWrongSize},
      {"size of nothing", {0, ""}, DownloadOutcome::kWrongSize},
      {"another hash", {300000, other}, DownloadOutcome::kWrongHash},
      {"hash of nothing",
       {std::nullopt, Sha256Hex("")},
       DownloadOutcome::kWrongHash},
  };
  for (const Row& row : rows) {
    temp_.Write("temp/old.bin", kOldContent);
    EXPECT_EQ(DownloadChecked(dir_, Url("/body/300000"), ".\\temp\\old.bin",
                              row.check)
                  .kind,
              row.outcome)
        << row.name;
    EXPECT_TRUE(temp_.Read("temp/old.bin") ==
                (row.outcome == DownloadOutcome::kDone ? body : kOldContent))
        << row.name;
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"}) << row.name;
  }
  // A failed transfer stays a failure, whatever the checks.
  EXPECT_EQ(DownloadChecked(dir_, Url("/status/404"), "x.bin", {0, ""}).kind,
            DownloadOutcome::kFailed);
  // /cut delivers exactly 400 bytes, so the size check alone would be content. The broken promise
  // of 1000 bytes still makes it a failure.
  EXPECT_EQ(DownloadChecked(dir_, Url("/cut"), "x.bin", {400, ""}).kind,
            DownloadOutcome::kFailed);
  EXPECT_FALSE(temp_.Exists("x.bin"));
}

// The server offers 64 MB where 1000 bytes are allowed. No progress call may report more than
// those 1000, so the rest cannot have been fetched first and measured afterwards.
TEST_F(DownloadTest, ABodyLongerThanItsSizeIsGivenUpAtOnce) {
  uint64_t received = 0;
  EXPECT_EQ(DownloadChecked(dir_, Url("/generated"), "big.bin", {1000, ""}, {},
                            [&](uint64_t got, uint64_t) {
                              received = got;
                              return true;
                            })
                .kind,
            DownloadOutcome::kWrongSize);
  EXPECT_LE(received, 1000u);
  EXPECT_FALSE(temp_.Exists("big.bin"));
}

TEST_F(DownloadTest, MemoryStaysFlatForALargeBody) {
  // The server makes the body as it goes, so what this process holds
  // beyond that is the download's own.
  long before = PeakResidentKb();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(DownloadFile(dir_, Url("/generated"), "large.bin"));
  long after = PeakResidentKb();
  EXPECT_EQ(std::filesystem::file_size(temp_ / "large.bin"), 64u << 20);
  // The high-water mark never falls, so the difference is the growth of the peak. The limit is 16
  // MB, a quarter of the body, so keeping the whole body in newly used memory would exceed it.
  EXPECT_LT(after - before, 16 * 1024) << "kB of peak growth";
}

}  // namespace
}  // namespace mirvald
