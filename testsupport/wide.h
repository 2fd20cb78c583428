// UTF-8 <-> UTF-16 for the Windows sides of the test helpers.
#pragma once

#include <string>

namespace mirvald::testing {

// UTF-8 text; other bytes are read as Windows-1251.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace mirvald::testing
