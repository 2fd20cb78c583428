// The About page's text, its command lines read from the dispatcher's
// command table.
#pragma once

#include <string>

namespace mirvald {

// UTF-8, lines separated by '\n'.
std::string AboutText();

}  // namespace mirvald
