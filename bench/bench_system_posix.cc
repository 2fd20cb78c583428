/*
 * Gives the benchmarks folders, core selection, load, thread time and shell commands through POSIX
 * and Linux calls. The functions stand alone, except that CopyTreeCommand builds its line with
 * Quote, ready for Shell, and SetCores remembers the starting cores between calls. A failed folder
 * or command ends the program, while an unreadable load gives -1.
 */
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "bench/bench_system.h"

namespace mirvald::bench {

std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

void SetCores(int count) {
  // The cores the process was started on (under taskset, say) are all it
  // may use.
  static const cpu_set_t given = [] {
    // Runs once, before the first change of the mask. A later SetCores(0) can thus bring back
    // every starting core after SetCores(1).
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  // Takes the lowest numbered cores first: from 2, 3 and 6, a count of 2 picks 2 and 3.
  for (int c = 0; c < CPU_SETSIZE && (count <= 0 || taken < count); ++c) {
    if (CPU_ISSET(c, &given)) {
      CPU_SET(c, &set);
      ++taken;
    }
  }
  // Pid 0 means the calling thread; threads it starts afterwards inherit the mask.
  sched_setaffinity(0, sizeof set, &set);
}

void FlushFileSystems() { sync(); }

double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

int ProcessId() { return static_cast<int>(getpid()); }

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Shell(const std::string& command) {
  int status = std::system(command.c_str());
  // A command killed by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "command failed: %s\n", command.c_str());
    std::exit(1);
  }
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes: close, add an escaped one, reopen. it's
      // becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string CopyTreeCommand(const std::filesystem::path& from,
                            const std::filesystem::path& to) {
  return "cp -r " + Quote(from.string()) + " " + Quote(to.string());
}

const char* CopyTreeName() { return "cp -r"; }

}  // namespace mirvald::bench
