#include "catalogue/package_file.h"

#include <cerrno>
#include <optional>

#include "platform/game_folder.h"
#include "platform/native_fs.h"

namespace mirvald {

int StoreCatalogueCopy(const std::string& from_native,
                       const std::string& to_native) {
  // The stored copy stays writable, so that removing the mod can delete
  // it, whatever the bits of the file it came from.
  return CopyRegularFile(from_native, to_native, /*replace=*/true,
                         /*progress=*/nullptr, 0644);
}

bool RemoveLeftOver(const GameFolder& dir, std::string_view name) {
  // Each pass removes one spelling; the lookup then finds the next one.
  for (;;) {
    std::optional<std::string> path = dir.Resolve(name);
    if (!path) return true;
    EntryInfo info;
    if (int error = Inspect(*path, false, &info)) {
      errno = error;
      return false;
    }
    if (info.kind == EntryKind::kMissing || info.kind == EntryKind::kFolder) {
      return true;
    }
    // The work folder is ours: a read-only attribute does not keep a file
    // in it.
    if (int error = RemoveFile(*path)) {
      errno = error;
      return false;
    }
  }
}

}  // namespace mirvald
