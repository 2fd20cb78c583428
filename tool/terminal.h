// What the tool needs to know about the terminal it runs on.
#pragma once

namespace mirvald {

// Standard error is a terminal (not a file or a pipe).
bool StderrIsTerminal();

}  // namespace mirvald
