// Whether the window can be shown at all, asked before Qt starts (Qt
// aborts the program when its window system cannot be reached).
#pragma once

#include <string>
#include <vector>

namespace mirvald {

// True when the window system that Qt would use can be reached: on Windows
// always; elsewhere a platform chosen with -platform or QT_QPA_PLATFORM
// other than xcb and wayland, an X display whose local socket is there (or
// a remote one), or a Wayland socket that is there.
bool DisplayAvailable(const std::vector<std::string>& args);

// What the program says without a display: how to get one.
std::string NoDisplayText();

}  // namespace mirvald
