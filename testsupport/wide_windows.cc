#include <windows.h>

#include "testsupport/wide.h"

namespace mirvald::testing {

// Text that is not valid UTF-8 is read as Windows-1251, as the platform
// layer reads names: a test's Windows-1251 bytes stand for their letters.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  UINT code_page = CP_UTF8;
  int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  if (n == 0) {
    code_page = 1251;
    n = MultiByteToWideChar(code_page, 0, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, 0);
  }
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(),
                              static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace mirvald::testing
