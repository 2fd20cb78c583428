// Copying a package file into the catalogue.
#pragma once

#include <string>

namespace mirvald {

// Copies the regular file from_native to to_native, replacing what is
// there: the bytes go into a new file beside the target, renamed over it,
// so a failure never leaves half a package and a link at the target is
// replaced, not followed. Returns false on failure.
bool CopyPackageFile(const std::string& from_native,
                     const std::string& to_native);

}  // namespace mirvald
