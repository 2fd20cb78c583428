// On Windows a file is held by a handle that shares neither deletion nor
// reading; the stand-in program is a copy of a small program of the build.
#include <windows.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "testsupport/file_traps.h"

namespace fs = std::filesystem;

namespace mirvald::testing {
namespace {

std::mutex held_mutex;
std::map<std::wstring, HANDLE> held;

bool Hold(const fs::path& file, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::lock_guard<std::mutex> lock(held_mutex);
  held[file.wstring()] = h;
  return true;
}

void Release(const fs::path& file) {
  std::lock_guard<std::mutex> lock(held_mutex);
  auto it = held.find(file.wstring());
  if (it == held.end()) return;
  CloseHandle(it->second);
  held.erase(it);
}

}  // namespace

bool MakeUnremovable(const fs::path& file) {
  return Hold(file, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

void MakeRemovable(const fs::path& file) { Release(file); }

bool MakeUnreadableFile(const fs::path& p) {
  { std::ofstream(p) << "new\n"; }
  return Hold(p, 0, OPEN_EXISTING);
}

void ReleaseUnreadableFile(const fs::path& p) { Release(p); }

// The program (MIRVALD_FOLDER_REPORTER) reads where to report from the file
// beside it named like it with ".report" added.
void WriteFolderReporter(const fs::path& path, const fs::path& report) {
  fs::copy_file(MIRVALD_FOLDER_REPORTER, path,
                fs::copy_options::overwrite_existing);
  fs::path where = path;
  where += ".report";
  std::ofstream out(where, std::ios::binary | std::ios::trunc);
  const std::u8string r = report.u8string();
  out << std::string(r.begin(), r.end());
}

// Windows keeps no ended child waiting for its parent.
bool UnwaitedChildLeft() { return false; }

}  // namespace mirvald::testing
