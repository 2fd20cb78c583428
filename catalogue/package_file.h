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

namespace mirvald {

// Why extracting the package (a native path) left no file `member`
// ("info.txt") in the work folder, as a line for the user: the package is
// missing, a folder, unreadable, no zip archive, cut short or damaged,
// lacks the member or holds it damaged; or the work folder cannot be
// written (with the system's reason).
std::string MissingMemberReason(const GameFolder& dir,
                                const std::string& package_native,
                                std::string_view member);

}  // namespace mirvald
