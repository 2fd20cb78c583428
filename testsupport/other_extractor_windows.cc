#include <filesystem>
#include <string>

#include "testsupport/other_extractor.h"

namespace mirvald::testing {

// The Linux programs cannot be started from a Windows program.
bool ExtractWithOtherTool(const std::filesystem::path&,
                          const std::filesystem::path&, std::string*) {
  return false;
}

}  // namespace mirvald::testing
