#include "platform/steady_folders.h"

namespace mirvald {

// A look at an entry gives its device at no extra cost, and the spellings of
// names are kept by the folder lookup itself: nothing to remember here.
SteadyFolders::SteadyFolders() = default;
SteadyFolders::~SteadyFolders() = default;

}  // namespace mirvald
