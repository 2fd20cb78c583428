#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "catalogue/package_file.h"
#include "platform/file_copy_posix.h"
#include "platform/game_folder.h"

namespace mirvald {

bool CopyPackageFile(const std::string& from_native,
                     const std::string& to_native) {
  // The stored package stays writable, so that removing the mod can delete
  // it, whatever the bits of the file it came from.
  return CopyRegularFile(from_native, to_native, /*replace=*/true,
                         /*progress=*/nullptr, 0644) == 0;
}

bool RemoveLeftOver(const GameFolder& dir, std::string_view name) {
  // Each pass removes one spelling; the lookup then finds the next one.
  for (;;) {
    std::optional<std::string> path = dir.Resolve(name);
    if (!path) return true;
    struct stat st;
    if (lstat(path->c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return true;
    // The work folder is ours: a read-only bit does not keep a file in it.
    if (unlink(path->c_str()) != 0) return false;
  }
}

}  // namespace mirvald
