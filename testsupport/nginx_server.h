// A real nginx (/usr/sbin/nginx) serving a folder on 127.0.0.1, for tests and
// benchmarks. It runs as a child process in the foreground with a
// configuration of its own (a master and one worker): configuration, pid file,
// logs and temporary folders all lie in a state folder the caller provides, and
// nothing of the system's nginx set-up is read or written. The listening socket
// is made here, on a free port, and handed to nginx, so requests can be sent as
// soon as the constructor returns. Needs no test framework.
//
//   mirvald::testing::TempDir state;
//   mirvald::testing::NginxServer nginx(site_folder, state.str());
//   ASSERT_TRUE(nginx.running()) << nginx.error();
//   DownloadFile(dir, nginx.Url("/mirvald/modlist.php"), "modlist.ini");
#pragma once

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.h"

namespace mirvald::testing {

inline constexpr const char* kNginxBinary = "/usr/sbin/nginx";

class NginxServer {
 public:
  // root and state_dir: native absolute paths of existing folders.
  NginxServer(const std::string& root, const std::string& state_dir)
      : state_dir_(state_dir) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error_ = "socket() failed";
      return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 511) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      error_ = "cannot listen on 127.0.0.1";
      close(fd);
      return;
    }
    port_ = ntohs(address.sin_port);
    WriteConfig(root);

    // nginx takes over listening sockets named in NGINX (as on a binary
    // upgrade) when they match a listen directive.
    ChildProcess::Options options;
    options.inherited_fds = {fd};
    options.environment = {{"NGINX", std::to_string(fd) + ";"}};
    std::vector<std::string> args = {kNginxBinary,
                                     "-p",
                                     state_dir_ + "/",
                                     "-c",
                                     state_dir_ + "/nginx.conf",
                                     "-e",
                                     state_dir_ + "/error.log"};
    std::vector<std::string> check = args;
    check.push_back("-t");
    ChildProcess::Options check_options = options;
    check_options.stderr_path = state_dir_ + "/check.log";
    std::optional<int> status = ChildProcess(check, check_options).Wait();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      error_ = "nginx -t failed: " + ReadText(check_options.stderr_path);
      close(fd);
      return;
    }
    process_ = std::make_unique<ChildProcess>(args, options);
    // Only nginx holds the socket now: should it die, requests are refused
    // instead of waiting.
    close(fd);
    if (!process_->started()) error_ = "cannot start nginx";
  }
  ~NginxServer() {
    if (process_) process_->Stop(SIGTERM);
  }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool running() const { return process_ && process_->started(); }
  // Why it does not run, with nginx's error log.
  std::string error() const { return error_.empty() ? ErrorLog() : error_; }
  int port() const { return port_; }
  std::string base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }
  std::string Url(const std::string& path) const { return base_url() + path; }
  std::string ErrorLog() const { return ReadText(state_dir_ + "/error.log"); }

 private:
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  }

  void WriteConfig(const std::string& root) {
    const std::string& s = state_dir_;
    std::ofstream conf(s + "/nginx.conf", std::ios::binary | std::ios::trunc);
    // A single worker under a master: nginx crashes when it takes over a
    // socket with master_process off. As root the worker must keep the
    // caller's rights to read the caller's private folders.
    conf << "daemon off;\n"
            "worker_processes 1;\n";
    if (geteuid() == 0) {
      const passwd* user = getpwuid(geteuid());
      const group* user_group = getgrgid(getegid());
      if (user != nullptr && user_group != nullptr) {
        conf << "user " << user->pw_name << " " << user_group->gr_name << ";\n";
      }
    }
    conf << "pid " << Quoted(s + "/nginx.pid") << ";\n"
         << "error_log " << Quoted(s + "/error.log") << " info;\n"
         << "events { worker_connections 256; }\n"
            "http {\n"
         << "  access_log " << Quoted(s + "/access.log") << ";\n"
         << "  client_body_temp_path " << Quoted(s + "/client_body") << ";\n"
         << "  proxy_temp_path " << Quoted(s + "/proxy") << ";\n"
         << "  fastcgi_temp_path " << Quoted(s + "/fastcgi") << ";\n"
         << "  uwsgi_temp_path " << Quoted(s + "/uwsgi") << ";\n"
         << "  scgi_temp_path " << Quoted(s + "/scgi") << ";\n"
         << "  types { image/gif gif; text/plain php; }\n"
            "  default_type application/octet-stream;\n"
            "  sendfile on;\n"
            "  server {\n"
         << "    listen 127.0.0.1:" << port_ << ";\n"
         << "    root " << Quoted(root) << ";\n"
         << "  }\n"
            "}\n";
  }

  std::string state_dir_;
  int port_ = 0;
  std::string error_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace mirvald::testing
