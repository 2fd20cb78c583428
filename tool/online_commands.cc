// download, serve and make-catalogue: the online catalogue from the command
// line, and a catalogue server for a folder of packages.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/sha256.h"
#include "formats/zip.h"
#include "online/download.h"
#include "online/online_catalogue.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/fs_path.h"
#include "platform/game_folder.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "tool/served_connection.h"
#include "tool/status_line.h"
#include "tool/stop_signal.h"
#include "tool/tool.h"

namespace mirvald {
namespace {

constexpr int kDefaultPort = 8480;
constexpr size_t kSendChunk = 256 * 1024;

int Download(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return UsageError(ctx, "download", "expects a URL and a target");
  }
  const std::string& url = args[0];
  const std::string& target = args[1];
  DownloadCheck check;
  if (const std::string* size = ctx.Value("size")) {
    std::optional<DownloadCheck> given = PackageCheck(*size, "");
    if (size->empty() || !given) {
      return UsageError(ctx, "download", "bad size '" + *size + "'");
    }
    check.size = given->size;
  }
  if (const std::string* sha256 = ctx.Value("sha256")) {
    if (!IsSha256Hex(*sha256)) {
      return UsageError(ctx, "download",
                        "bad SHA-256 '" + *sha256 + "' (64 hex digits)");
    }
    check.sha256 = *sha256;
  }
  // A native absolute path names its file anywhere, as install's package
  // path does; anything else is a name in the game folder.
  std::optional<GameFolder> elsewhere;
  std::string name = target;
  // A path typed by the user is the user's own: one above the game folder
  // is taken as the system writes it.
  std::string native = ToolPath(ctx, target);
  if (IsNativeAbsolute(native)) {
    elsewhere.emplace(NativeDirName(native));
    name = NativeBaseName(native);
  }
  // Ctrl+C or a stop signal cancels the transfer, which then removes its
  // partial file.
  StopSignals signals;
  std::atomic<int> stopped{0};
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    const int signal_number = signals.Wait();
    if (!finished) stopped = signal_number;
  });
  struct Join {
    StopSignals& signals;
    std::atomic<bool>& finished;
    std::thread& waiter;
    ~Join() {
      finished = true;
      signals.Interrupt();
      waiter.join();
    }
  } join{signals, finished, waiter};
  DownloadProgress show;
  const auto start = std::chrono::steady_clock::now();
  const std::string shown = DisplayUtf8(NativeBaseName(target));
  if (ctx.status->enabled()) {
    show = [&](uint64_t received, uint64_t total) {
      ctx.status->Show(DownloadStatus(
          shown, received, total, std::chrono::steady_clock::now() - start));
      return true;
    };
  }
  DownloadProgress progress = [&](uint64_t received, uint64_t total) {
    if (stopped != 0) return false;
    return !show || show(received, total);
  };
  const DownloadOutcome outcome = DownloadChecked(
      elsewhere ? *elsewhere : ctx.dir, url, name, check, {}, progress);
  if (stopped != 0 && outcome != DownloadOutcome::kDone) {
    ctx.err << "mirvald-tool download: interrupted\n";
    return 128 + stopped;
  }
  switch (outcome.kind) {
    case DownloadOutcome::kDone:
      return kExitDone;
    case DownloadOutcome::kCancelled:
      ctx.err << "mirvald-tool download: interrupted\n";
      return kExitRefused;
    case DownloadOutcome::kWrongSize:
      ctx.err << "mirvald-tool download: " << url << " is not " << *check.size
              << " bytes long; " << target << " was not written\n";
      return kExitRefused;
    case DownloadOutcome::kWrongHash:
      ctx.err << "mirvald-tool download: the SHA-256 of " << url << " is not "
              << check.sha256 << "; " << target << " was not written\n";
      return kExitRefused;
    case DownloadOutcome::kFailed:
      break;
  }
  ctx.err << "mirvald-tool download: cannot download " << url << '\n'
          << outcome.reason << '\n';
  return kExitRefused;
}

// The path of a package of the folder that a request names, or nullopt.
std::optional<std::string> ServedPackage(const std::string& folder,
                                         const std::string& file_name) {
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find('/') != std::string::npos || file_name.size() <= 5 ||
      !EqualsNoCase(file_name.substr(file_name.size() - 5), ".mvmd")) {
    return std::nullopt;
  }
  std::string path = JoinNative(folder, file_name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FsPath(path), ec)) return std::nullopt;
  return path;
}

void NotFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("Not found\n", "text/plain");
}

void ServePackage(const std::string& path, httplib::Response& res) {
  auto file = std::make_shared<std::ifstream>(FsPath(path), std::ios::binary);
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(FsPath(path), ec);
  if (!*file || ec) {
    NotFound(res);
    return;
  }
  res.set_content_provider(
      static_cast<size_t>(size), "application/octet-stream",
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min(length, kSendChunk));
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = file->gcount();
        if (got <= 0) return false;
        sink.write(buffer.data(), static_cast<size_t>(got));
        return true;
      });
}

// Limits of serve, so that no client can exhaust it.
constexpr auto kHeaderLimit = std::chrono::seconds(10);  // a request's header
constexpr auto kIdleLimit = std::chrono::seconds(5);     // between requests
constexpr auto kWriteLimit = std::chrono::seconds(30);   // room to send
constexpr uint64_t kMaxPreview = 16 << 20;
constexpr size_t kMaxConnections = 1024;

// One thread per connection, up to kMaxConnections at once (further ones
// wait in the listener's queue): an idle or slow client holds only its own
// thread, never one that a real request needs.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return running_ < kMaxConnections; });
    ++running_;
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard<std::mutex> done(mutex_);
      --running_;
      changed_.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t running_ = 0;
};

// Set by the routing of a request that the connection must not outlive.
thread_local bool close_after_answer = false;

// httplib's server over connections whose reads end at a deadline: the
// header of a request must arrive within kHeaderLimit, and a kept-alive
// connection closes after kIdleLimit without a new request.
class CatalogueServer : public httplib::Server {
 public:
  CatalogueServer() {
    new_task_queue = [] { return new ConnectionThreads; };
    // Only SO_REUSEADDR: another listener on the port makes the bind fail.
    set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR,
                 reinterpret_cast<const char*>(&yes), sizeof yes);
    });
  }

  // After a bind: a queue for many connections at once (httplib asks for 5,
  // and clients beyond that wait for the system to retry).
  void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    using Clock = ServedConnection::Clock;
    ServedConnection connection(sock, kWriteLimit);
    connection.set_read_deadline(Clock::now() + kHeaderLimit);
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
      if (left != keep_alive_max_count_) {
        connection.set_read_deadline(Clock::now() + kIdleLimit);
        if (!connection.WaitForData()) break;
        connection.set_read_deadline(Clock::now() + kHeaderLimit);
      }
      close_after_answer = false;
      bool closed = false;
      if (!process_request(connection, left == 1, closed,
                           [](httplib::Request&) {})) {
        break;
      }
      if (closed || close_after_answer) break;
    }
    return true;
  }
};

// The previews of the scanned packages, read once: each up to kMaxPreview.
std::map<std::string, std::string> ReadPreviews(const CatalogueFolder& scan,
                                                const std::string& folder,
                                                std::ostream& err) {
  std::map<std::string, std::string> previews;
  for (const CataloguePackage& p : scan.packages) {
    if (!p.has_preview) continue;
    bool too_large = false;
    std::optional<std::string> bytes =
        ReadMemberByBaseName(JoinNative(folder, p.file_name), "preview.gif",
                             kMaxPreview, &too_large);
    if (bytes) {
      previews.emplace(p.file_name, std::move(*bytes));
    } else if (too_large) {
      err << "mirvald-tool serve: the preview of " << p.file_name
          << " is larger than 16 MiB; it is not served\n";
    }
  }
  return previews;
}

int Serve(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return UsageError(ctx, "serve", "no folder given");
  if (args.size() > 1) return UsageError(ctx, "serve", "expects one folder");
  int port = kDefaultPort;
  if (const std::string* text = ctx.Value("port")) {
    auto [end, ec] =
        std::from_chars(text->data(), text->data() + text->size(), port);
    if (ec != std::errc() || end != text->data() + text->size() || port < 0 ||
        port > 65535) {
      return UsageError(ctx, "serve", "bad port '" + *text + "'");
    }
  }
  const std::string* folder_arg = &args[0];
  std::optional<std::string> folder =
      FolderArgument(ctx.dir.root(), *folder_arg);
  if (!folder) {
    return UsageError(ctx, "serve", "'" + *folder_arg + "' is no folder");
  }

  // Before any thread starts, so that every thread leaves them to Wait().
  StopSignals signals;
  CatalogueServer server;
  const std::string host = "127.0.0.1";
  const int requested_port = port;
  errno = 0;
  if (port == 0) {
    port = server.bind_to_any_port(host);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(host, port)) {
    port = 0;
  }
  if (port == 0) {
    if (requested_port != 0 && errno == EADDRINUSE) {
      ctx.err << "mirvald-tool serve: port " << requested_port
              << " is in use\n";
    } else {
      ctx.err << "mirvald-tool serve: cannot listen on " << host << ':'
              << requested_port << '\n';
    }
    return kExitFailure;
  }
  server.WidenBacklog();
  const std::string base_url = "http://" + host + ":" + std::to_string(port);

  // Everything that needs inflating or hashing is read here, once:
  // requests only send what is ready. Each package's size and SHA-256 are
  // published, so that downloads and modpacks can check them.
  const CatalogueFolder scan = ScanCatalogueFolder(*folder, true);
  const std::string catalogue = CatalogueText(scan, base_url);
  const std::map<std::string, std::string> previews =
      ReadPreviews(scan, *folder, ctx.err);

  // Only GET and HEAD, and never a request body.
  server.set_pre_routing_handler(
      [](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" && req.method != "HEAD") {
          close_after_answer = true;
          res.status = 405;
          res.set_header("Allow", "GET, HEAD");
          res.set_header("Connection", "close");
          res.set_content("Only GET and HEAD\n", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        if (req.has_header("Transfer-Encoding") ||
            (req.has_header("Content-Length") &&
             req.get_header_value("Content-Length") != "0")) {
          close_after_answer = true;
          res.status = 413;
          res.set_header("Connection", "close");
          res.set_content("No request body\n", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  server.Get(std::string(kCataloguePath),
             [&](const httplib::Request&, httplib::Response& res) {
               res.set_content(catalogue, "text/plain");
             });
  server.Get(std::string(kPreviewPath) + "([^/]+)\\.gif",
             [&](const httplib::Request& req, httplib::Response& res) {
               auto it = previews.find(req.matches[1]);
               if (it == previews.end()) return NotFound(res);
               res.set_content(it->second, "image/gif");
             });
  server.Get("/([^/]+)", [&](const httplib::Request& req,
                             httplib::Response& res) {
    std::optional<std::string> package = ServedPackage(*folder, req.matches[1]);
    if (!package) return NotFound(res);
    ServePackage(*package, res);
  });

  std::atomic<bool> stopping{false};
  std::atomic<bool> listener_done{false};
  std::thread listener([&] {
    server.listen_after_bind();
    listener_done = true;
    if (!stopping) signals.Interrupt();
  });
  ctx.out << "serving " << *folder << " at " << base_url << "/ (catalogue "
          << base_url << kCataloguePath << "); stop with Ctrl+C" << std::endl;
  signals.Wait();
  stopping = true;
  // stop() does nothing until the listener runs; a stop signal may come
  // before it has started.
  while (!server.is_running() && !listener_done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server.stop();
  listener.join();
  ctx.out << "stopped" << std::endl;
  return kExitDone;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  int error_number = 0;
  if (!ReplaceFileContent(path, bytes, false, &error_number)) {
    throw CannotCreateFile(path, error_number);
  }
}

void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    throw Error(Format("Cannot create folder \"%s\". %s",
                       {path, SystemReason(ec.value())}));
  }
}

int MakeCatalogue(ToolContext& ctx, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return UsageError(ctx, "make-catalogue", "expects a folder and a base URL");
  }
  std::optional<std::string> folder = FolderArgument(ctx.dir.root(), args[0]);
  if (!folder) {
    return UsageError(ctx, "make-catalogue", "'" + args[0] + "' is no folder");
  }
  CatalogueFolder scan = ScanCatalogueFolder(*folder, true);
  for (const SkippedPackage& s : scan.skipped) {
    ctx.err << "mirvald-tool make-catalogue: skipped " << s.file_name << ": "
            << s.reason << '\n';
  }
  // The same layout as serve's URLs: the catalogue path and the preview
  // path below the folder, the packages in it.
  const std::string catalogue = JoinNativeElements(*folder, kCataloguePath);
  const std::string previews = JoinNativeElements(*folder, kPreviewPath);
  MakeFolder(NativeDirName(catalogue));
  for (const CataloguePackage& p : scan.packages) {
    if (!p.has_preview) continue;
    bool too_large = false;
    std::optional<std::string> bytes =
        ReadMemberByBaseName(JoinNative(*folder, p.file_name), "preview.gif",
                             kMaxPreview, &too_large);
    if (too_large) {
      ctx.err << "mirvald-tool make-catalogue: the preview of " << p.file_name
              << " is larger than 16 MiB; it is not written\n";
    }
    if (!bytes) continue;
    MakeFolder(previews);
    std::string path = JoinNative(previews, p.file_name + ".gif");
    WriteFile(path, *bytes);
    ctx.out << "wrote " << path << '\n';
  }
  WriteFile(catalogue, CatalogueText(scan, args[1]));
  ctx.out << "wrote " << catalogue << " (" << scan.packages.size()
          << (scan.packages.size() == 1 ? " mod" : " mods") << ")\n";
  return kExitDone;
}

constexpr ToolOption kServeOptions[] = {
    {"--port", "N", "listen on port N (8480; 0 picks a free one)"},
};

constexpr ToolOption kDownloadOptions[] = {
    kQuietOption,
    {"--sha256", "HEX", "refuse a body whose SHA-256 is not HEX"},
    {"--size", "N", "refuse a body that is not N bytes long"},
};

constexpr ToolCommand kCommands[] = {
    {"download", "URL TARGET",
     "fetch URL into TARGET, a name in the game folder or a native path "
     "(exit 2 when the download fails)",
     &Download, kDownloadOptions},
    {"serve", "DIR",
     "serve the online catalogue of DIR's packages on 127.0.0.1", &Serve,
     kServeOptions},
    {"make-catalogue", "DIR BASEURL",
     "write DIR's online catalogue and previews for hosting DIR at BASEURL",
     &MakeCatalogue},
};

}  // namespace

std::span<const ToolCommand> OnlineToolCommands() { return kCommands; }

}  // namespace mirvald
