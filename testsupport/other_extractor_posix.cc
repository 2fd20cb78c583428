/*
 * Picks an extractor by the archive's file name, runs it as a child process with its standard
 * streams on the null device, and turns its exit code into the result.
 */
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/other_extractor.h"

namespace mirvald::testing {

bool ExtractWithOtherTool(const std::filesystem::path& archive,
                          const std::filesystem::path& dest,
                          std::string* tool) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dest, ec);
  const std::string name = archive.filename().string();
  std::vector<std::string> argv;
  // Only the exact, case-sensitive ending counts: "a.tar.gz" goes to tar, but "a.tgz" falls
  // through to 7z.
  if (name.ends_with(".tar.gz")) {
    argv = {"/usr/bin/tar", "-xzf", archive.string(), "-C", dest.string()};
  } else if (name.ends_with(".zip")) {
    // Names that zip archives do not mark as UTF-8 are code page 866.
    argv = {"/usr/bin/unzip", "-q", "-o",         "-O", "CP866",
            archive.string(), "-d", dest.string()};
  } else {
    argv = {"/usr/bin/7z",   "x", "-y", "-bd", "-o" + dest.string(),
            archive.string()};
  }
  // Without the program, *tool stays unset; after a failed run it still names the tool.
  if (!fs::exists(argv[0], ec)) return false;
  *tool = fs::path(argv[0]).filename().string();
  ChildProcess::Options options;
  options.stdin_path = kNullDevice;
  options.stdout_path = kNullDevice;
  options.stderr_path = kNullDevice;
  options.environment = {{"LC_ALL", "C.UTF-8"}};
  ChildProcess child(argv, options);
  if (!child.started()) return false;
  // 1 is a warning (a member left out): the rest is there.
  const int code = child.Wait().value_or(-1);
  // A tool ended by a signal gives 128 or more, such as 137 for SIGKILL, and so fails.
  return code == 0 || code == 1;
}

}  // namespace mirvald::testing
