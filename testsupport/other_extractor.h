// Extracting an archive with another program than the one under test
// (Info-ZIP's unzip for zip archives, 7z for 7z and rar archives, GNU tar
// for tar archives), to compare
// with what import made of it.
#pragma once

#include <filesystem>
#include <string>

namespace mirvald::testing {

// Extracts archive into the folder dest (made when missing) with another
// extractor. False where there is none on this system, or it failed;
// *tool names the one used.
bool ExtractWithOtherTool(const std::filesystem::path& archive,
                          const std::filesystem::path& dest, std::string* tool);

}  // namespace mirvald::testing
