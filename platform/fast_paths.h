// One switch for the launch's faster ways: the journal that lets a relaunch
// skip an unchanged rebuild, copies out of the work folder made as links,
// folder listings kept instead of read again, and big trees deleted off the
// critical path. On unless switched off; switched off, every operation takes
// its plain way with the same results (the two are compared in tests).
#pragma once

namespace mirvald {

bool FastPathsEnabled();
void EnableFastPaths(bool on);

}  // namespace mirvald
