#include "app/program_files.h"

#include <filesystem>
#include <system_error>

namespace mirvald {

std::string_view DataFolderFromProgram() { return MIRVALD_DATA_FROM_PROGRAM; }

std::string FindProgramPlaceholder(const std::string& program_folder) {
  namespace fs = std::filesystem;
  const fs::path folder(program_folder);
  for (const fs::path& candidate :
       {folder / "noimg.gif",
        folder / fs::path(std::string(DataFolderFromProgram())) /
            "noimg.gif"}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      return candidate.lexically_normal().string();
    }
  }
  return "";
}

}  // namespace mirvald
