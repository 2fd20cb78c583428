// Removing a file whose space may be slow to give back.
#pragma once

#include <string>

namespace mirvald {

// As RemoveFile: the name is gone when it returns. Where the system frees a
// removed file's blocks at the last close of it, that close is made on a
// thread of its own, since freeing blocks that were written out can wait for
// the device to discard them (ext4 mounted with discard).
int RemoveFileFreeingLater(const std::string& path);

}  // namespace mirvald
