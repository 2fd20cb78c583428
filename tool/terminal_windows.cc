/*
 * Answers StderrIsTerminal through the C runtime's descriptor, where nonzero means a character
 * device.
 */
#include <io.h>
#include <stdio.h>

#include "tool/terminal.h"

namespace mirvald {

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace mirvald
