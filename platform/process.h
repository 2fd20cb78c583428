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

}  // namespace mirvald
