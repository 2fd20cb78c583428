/*
 * Answers yes at once, whatever arguments are given.
 */
#include "app/display.h"

namespace mirvald {

bool DisplayAvailable(const std::vector<std::string>&) { return true; }

}  // namespace mirvald
