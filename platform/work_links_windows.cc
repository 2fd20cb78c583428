#include "platform/work_links.h"

namespace mirvald {

// Deleting a name opens the file for deletion, and an open that does not
// share deletion (what the game's file reads do) fails meanwhile, through
// any of the file's names.
bool WorkLinksAllowed() { return false; }

}  // namespace mirvald
