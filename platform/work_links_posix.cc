#include "platform/work_links.h"

namespace mirvald {

// A file's names are independent: deleting one never stands in the way of
// opening another.
bool WorkLinksAllowed() { return true; }

}  // namespace mirvald
