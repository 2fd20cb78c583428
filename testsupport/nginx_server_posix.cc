// nginx started with fork and exec, on a socket made here.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "testsupport/nginx_server.h"

namespace mirvald::testing {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

bool NginxServer::Supported() { return true; }

NginxServer::NginxServer(const std::string& root, const std::string& state_dir)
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
  if (status != 0) {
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
NginxServer::~NginxServer() {
  if (process_) process_->Stop(ChildProcess::StopBy::kTerminate);
}
std::string NginxServer::ErrorLog() const {
  return ReadText(state_dir_ + "/error.log");
}

void NginxServer::WriteConfig(const std::string& root) {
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

}  // namespace mirvald::testing
