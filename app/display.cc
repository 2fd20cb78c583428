/*
 * Builds the multi-line text that tells a user without a reachable display how to run the program;
 * it only returns the text, and printing it is the caller's task.
 */
#include "app/display.h"

namespace mirvald {

std::string NoDisplayText() {
  return "mirvald: there is no display to show the window on ($DISPLAY and\n"
         "$WAYLAND_DISPLAY name none that can be reached).\n"
         "Run it on a desktop session, or give it a virtual display:\n"
         "    xvfb-run -a mirvald\n"
         "or run it without any screen at all (the window is drawn off "
         "screen):\n"
         "    QT_QPA_PLATFORM=offscreen mirvald\n";
}

}  // namespace mirvald
