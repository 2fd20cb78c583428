#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/program_arguments.h"
#include "platform/windows_util.h"

namespace mirvald {
namespace {

// The ANSI code page form of a wide argument, as the C runtime puts it in argv.
std::string Ansi(const wchar_t* wide) {
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> narrow;
  if (argc > 1) narrow.assign(argv + 1, argv + argc);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return narrow;
  // Each argument left in argv, matched in order with the wide argument it
  // came from.
  std::vector<std::string> utf8;
  size_t next = 0;
  for (int i = 1; i < count && next < narrow.size(); ++i) {
    if (Ansi(wide[i]) == narrow[next]) {
      utf8.push_back(Narrow(wide[i]));
      ++next;
    }
  }
  LocalFree(wide);
  if (next != narrow.size()) return narrow;
  return utf8;
}

}  // namespace mirvald
