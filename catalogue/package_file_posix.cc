#include "catalogue/package_file.h"
#include "platform/file_copy_posix.h"

namespace mirvald {

bool CopyPackageFile(const std::string& from_native,
                     const std::string& to_native) {
  // The stored package stays writable, so that removing the mod can delete
  // it, whatever the bits of the file it came from.
  return CopyRegularFile(from_native, to_native, /*replace=*/true,
                         /*progress=*/nullptr, 0644) == 0;
}

}  // namespace mirvald
