// Writing a zip archive from files on disk.
#pragma once

#include <string>
#include <vector>

namespace mirvald {

struct ZipMember {
  std::string name;    // in the archive, '/'-separated
  std::string source;  // the native path of a regular file
};

// Writes the members, deflated and in this order, into a new archive that
// replaces out_native only once it is complete. Names that are UTF-8 with
// other than ASCII characters are marked as UTF-8; other names are stored
// as they are. The archive says it was made on Unix, so extraction reads an
// unmarked name as UTF-8 when it is valid UTF-8, else as Windows-1251.
// Returns an empty text, or what failed (libzip's words).
std::string WriteZip(const std::string& out_native,
                     const std::vector<ZipMember>& members);

}  // namespace mirvald
