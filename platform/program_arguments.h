// The program's command-line arguments as UTF-8.
#pragma once

#include <string>
#include <vector>

namespace mirvald {

// argv[1..argc) as the program's arguments. On POSIX the bytes as given; on
// Windows each argument's UTF-8 form, read from the wide command line (the
// narrow argv is in the ANSI code page). argv may have lost entries since
// the program started (an application object takes its own options out):
// the arguments left in argv are the ones returned.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace mirvald
