// Stand-in for the game in the Windows smoke run: records where it was
// started and what gamedata holds into ..\..\game-log.txt, then ends.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main() {
  std::error_code ec;
  // Appending keeps the records of earlier runs, and binary mode keeps "\n" a single byte on
  // Windows.
  std::ofstream log("..\\..\\game-log.txt", std::ios::binary | std::ios::app);
  const std::u8string cwd = fs::current_path(ec).generic_u8string();
  log << "working folder: " << std::string(cwd.begin(), cwd.end()) << "\n";
  const fs::path gamedata = "..\\gamedata";
  if (!fs::is_directory(gamedata, ec)) {
    log << "no gamedata folder\n";
    return 0;
  }
  std::vector<std::string> files;
  // On an error increment(ec) turns the iterator into the end, so the walk stops there instead of
  // throwing.
  for (auto it = fs::recursive_directory_iterator(gamedata, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      const std::u8string rel =
          it->path().lexically_relative(gamedata).generic_u8string();
      files.emplace_back(rel.begin(), rel.end());
    }
  }
  // The order of a directory walk is unspecified; sorting by bytes makes the logs of two runs
  // comparable.
  std::sort(files.begin(), files.end());
  for (const std::string& name : files) {
    // The names are held as UTF-8 bytes, so u8path is needed to turn them back into a native path.
    std::ifstream in(gamedata / fs::u8path(name), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    log << "--- gamedata/" << name << " (" << bytes.size() << " bytes)\n";
  }
  return 0;
}
