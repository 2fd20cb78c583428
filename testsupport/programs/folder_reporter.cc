// Stand-in program of the Windows tests: writes the folder it was started in
// (UTF-8) and a line break to the path named in the file beside it called
// like it with ".report" added, through a rename.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

int main() {
  wchar_t own[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
  std::ifstream where(fs::path(std::wstring(own) + L".report"),
                      std::ios::binary);
  const std::string report(std::istreambuf_iterator<char>(where), {});
  const fs::path target = fs::u8path(report);
  fs::path temporary = target;
  temporary += ".tmp";
  std::error_code ec;
  const std::u8string folder = fs::current_path(ec).u8string();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << std::string(folder.begin(), folder.end()) << "\n";
  }
  fs::rename(temporary, target, ec);
  return ec ? 1 : 0;
}
