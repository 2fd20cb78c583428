// What the tool needs to know about the terminal it runs on.
#pragma once

namespace mirvald {

// Standard error is a terminal (not a file or a pipe).
bool StderrIsTerminal();

// Makes standard output and error carry the bytes as written: on Windows no
// CR is added before line breaks, and a console shows them as UTF-8.
void PrepareStandardStreams();

}  // namespace mirvald
