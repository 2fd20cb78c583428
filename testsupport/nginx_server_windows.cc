// nginx is a Linux program: there is none to start here.
#include "testsupport/nginx_server.h"

namespace mirvald::testing {

bool NginxServer::Supported() { return false; }

NginxServer::NginxServer(const std::string&, const std::string& state_dir)
    : state_dir_(state_dir), error_("no nginx on this system") {}

NginxServer::~NginxServer() = default;

std::string NginxServer::ErrorLog() const { return ""; }

void NginxServer::WriteConfig(const std::string&) {}

}  // namespace mirvald::testing
