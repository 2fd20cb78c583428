/*
 * Gives the benchmarks the same helpers through the Windows API and cmd. CopyTreeCommand quotes
 * its paths with Quote, and Shell adds the outer quotes that cmd needs. Where the system has no
 * counterpart, the function does nothing or returns -1.
 */
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/bench_system.h"

namespace mirvald::bench {

std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 (prefix + "-" + std::to_string(random()));
    std::error_code ec;
    // create_directory returns false for a folder that already exists as well as on an error, so
    // only a newly made one is returned; otherwise another number is tried.
    if (std::filesystem::create_directory(path, ec)) return path;
  }
  std::fprintf(stderr, "cannot make a temporary folder\n");
  std::exit(1);
}

void SetCores(int count) {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return;
  DWORD_PTR mask = 0;
  int taken = 0;
  for (int bit = 0; bit < 64 && (count <= 0 || taken < count); ++bit) {
    const DWORD_PTR one = DWORD_PTR{1} << bit;
    if ((system & one) != 0) {
      mask |= one;
      ++taken;
    }
  }
  // An empty mask is not applied, which leaves the process on its present cores.
  if (mask != 0) SetProcessAffinityMask(GetCurrentProcess(), mask);
}

double LoadAverage() { return -1; }

void FlushFileSystems() {}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

double ThreadSeconds() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
    return 0;
  }
  auto ticks = [](const FILETIME& t) {
    // Joins the two 32-bit halves into one count of 100 ns ticks: high 1 and low 0 are 4294967296
    // ticks, about 429.5 s.
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // Kernel and user time together are the CPU time; the call also demands the two other times,
  // which go unused.
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

void Shell(const std::string& command) {
  // cmd /c takes the line whole when it is quoted once more.
  if (std::system(("\"" + command + "\"").c_str()) != 0) {
    std::fprintf(stderr, "command failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Nothing is escaped, since a Windows file name cannot contain a double quote.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string CopyTreeCommand(const std::filesystem::path& from,
                            const std::filesystem::path& to) {
  // Without /i, xcopy may stop to ask whether a missing target is a file or a folder.
  return "xcopy /e /i /q /h /y " + Quote(from.string()) + " " +
         Quote(to.string()) + " >NUL";
}

const char* CopyTreeName() { return "xcopy"; }

}  // namespace mirvald::bench
