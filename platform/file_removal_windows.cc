#include "platform/file_removal.h"
#include "platform/native_fs.h"

namespace mirvald {

// The system frees the file as the name goes.
int RemoveFileFreeingLater(const std::string& path) { return RemoveFile(path); }

}  // namespace mirvald
