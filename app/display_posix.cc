/*
 * Decides from the arguments, the environment and the file system whether a window system is
 * within reach, without connecting to one. The platform name is settled first, and only for xcb,
 * wayland or no name at all are the sockets looked up. A socket file that exists counts as
 * reachable, even if no server answers on it.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/display.h"

namespace mirvald {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same to the callers.
  return value == nullptr ? std::string() : std::string(value);
}

bool IsSocket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// ":0", ":0.1" and "unix:0" are served through /tmp/.X11-unix/X0; a display
// on another host ("host:0") is taken as there.
bool XDisplayReachable(std::string_view display) {
  if (display.empty()) return false;
  const size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return true;
  std::string_view number = display.substr(colon + 1);
  // Drops the screen number: ":0.1" gives "0". Without a dot find returns npos and the whole rest
  // is kept.
  number = number.substr(0, number.find('.'));
  if (number.empty()) return false;
  return IsSocket("/tmp/.X11-unix/X" + std::string(number));
}

bool WaylandReachable(const std::string& display) {
  if (display.empty()) return false;
  // An absolute path is used as it is; a bare name such as "wayland-0" is looked up in
  // XDG_RUNTIME_DIR.
  if (display.front() == '/') return IsSocket(display);
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  return !runtime.empty() && IsSocket(runtime + "/" + display);
}

}  // namespace

bool DisplayAvailable(const std::vector<std::string>& args) {
  std::string platform = Environment("QT_QPA_PLATFORM");
  // An argument overrides the environment, and the last one given wins. The bound i + 1 skips a
  // trailing -platform that has no value.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-platform" || args[i] == "--platform")
      platform = args[i + 1];
  }
  // "xcb:option=..." names xcb; a list "wayland;xcb" tries each in turn.
  const std::string name = platform.substr(0, platform.find_first_of(":;"));
  if (!name.empty() && name != "xcb" && !name.starts_with("wayland")) {
    return true;
  }
  const bool x = XDisplayReachable(Environment("DISPLAY"));
  const bool wayland = WaylandReachable(Environment("WAYLAND_DISPLAY"));
  if (name == "xcb") return x;
  // A list such as "wayland;xcb" falls through to the last line, where either display will do.
  if (name.starts_with("wayland") && platform.find(';') == std::string::npos) {
    return wayland;
  }
  return x || wayland;
}

}  // namespace mirvald
