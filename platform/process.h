// Starting another program.
#pragma once

#include <string>

namespace mirvald {

// Starts the program file executable_native as a process of its own, with
// working_folder_native as its working folder, and does not wait for it.
// Where the system is not Windows, a Windows program (a file that begins with
// "MZ") is started through "wine" from the PATH, anything else directly.
// Returns false when it could not be started.
bool StartDetached(const std::string& executable_native,
                   const std::string& working_folder_native);

// The file name of the running program, without its folder ("mirvald").
// Empty when it cannot be found.
std::string ProgramFileName();

// This process's number, as the system gives it.
unsigned long ProcessNumber();

// The number of processors this process may run on (at least 1).
unsigned UsableCores();

// About what starting one more thread and joining it costs the thread that
// starts it, in microseconds: work that takes less than a few times this
// is better done without.
unsigned ThreadStartMicros();

// How many files this process may hold open at once, all told. Where the
// system lets the process raise its own limit, the first call raises it as
// far as allowed; a program that StartDetached starts gets the limit the
// process started with.
unsigned OpenFilesAllowed();

}  // namespace mirvald
