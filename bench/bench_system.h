// What the benchmark programs need of the system, on POSIX and on Windows:
// a fresh folder, the cores to run on, the load, and a command to run.
#pragma once

#include <filesystem>
#include <string>

namespace mirvald::bench {

// A new empty folder below the system's temporary folder, named after
// prefix; exits when none can be made.
std::filesystem::path MakeTempFolder(const std::string& prefix);

// Runs this process on the first `count` of the cores it was started on
// (all of them when count <= 0).
void SetCores(int count);

// The load average of the last minute, or -1 where the system has none.
double LoadAverage();

int ProcessId();

// Writes what the file systems hold in memory out to the disks, so that a
// measurement does not pay for the work before it (POSIX; nothing on
// Windows).
void FlushFileSystems();

// The CPU time of the calling thread, in seconds.
double ThreadSeconds();

// Runs a command of the system's shell; exits when it fails.
void Shell(const std::string& command);

// One argument for the system's shell, quoted.
std::string Quote(const std::string& s);

// The system's own copy of a folder tree to a new folder, as a command:
// `cp -r` on POSIX, `xcopy /e /i /q /h /y` on Windows.
std::string CopyTreeCommand(const std::filesystem::path& from,
                            const std::filesystem::path& to);
// Its name, for the reports.
const char* CopyTreeName();

}  // namespace mirvald::bench
