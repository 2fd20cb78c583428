// Texts in the tool's JSON output.
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

// A JSON string of valid UTF-8 text, quotes included.
std::string JsonString(std::string_view text);

}  // namespace mirvald
