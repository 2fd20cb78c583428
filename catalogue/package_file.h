// Copying a package file into the catalogue, and clearing the work folder's
// left-overs before an extraction.
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

class GameFolder;

// Copies the regular file from_native (a package or its picture) to
// to_native, replacing what is there: the bytes go into a new file beside
// the target, renamed over it, so a failure never leaves half a package and
// a link at the target is replaced, not followed. Returns 0 or the errno
// value of the failure.
int StoreCatalogueCopy(const std::string& from_native,
                       const std::string& to_native);

// Removes every file (or link) that name finds, under any letter case,
// read-only ones included, so that no left-over of an earlier extraction
// can pass for the next package's own file. Folders are left alone. True
// when name then finds no file; false (errno set) when one could not be
// removed.
bool RemoveLeftOver(const GameFolder& dir, std::string_view name);

}  // namespace mirvald
