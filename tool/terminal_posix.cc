/*
 * Asks isatty about descriptor 2, the process's standard error, for StderrIsTerminal.
 */
#include <unistd.h>

#include "tool/terminal.h"

namespace mirvald {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace mirvald
