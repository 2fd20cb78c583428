// The program's standard output and error as byte streams.
#pragma once

namespace mirvald {

// Makes standard output and error carry the bytes as written: on Windows no
// CR is added before line breaks, and a console shows them as UTF-8.
void PrepareStandardStreams();

}  // namespace mirvald
