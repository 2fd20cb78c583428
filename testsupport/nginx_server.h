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

#include <memory>
#include <string>

#include "testsupport/child_process.h"

namespace mirvald::testing {

inline constexpr const char* kNginxBinary = "/usr/sbin/nginx";

class NginxServer {
 public:
  // Whether nginx can run here at all (it is a Linux program); where not,
  // running() is false and error() says why.
  static bool Supported();

  // root and state_dir: native absolute paths of existing folders.
  NginxServer(const std::string& root, const std::string& state_dir);
  ~NginxServer();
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
  std::string ErrorLog() const;

 private:
  void WriteConfig(const std::string& root);

  std::string state_dir_;
  int port_ = 0;
  std::string error_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace mirvald::testing
