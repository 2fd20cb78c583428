// Why a file cannot be read as a zip archive, for messages: extraction
// itself reports nothing (a missing or damaged package extracts nothing).
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

enum class ArchiveProblem {
  kNone,        // a zip archive whose directory can be read
  kMissing,     // nothing at the path
  kFolder,      // a folder
  kUnreadable,  // it cannot be opened or read (error_number says why)
  kNotZip,      // a file that is no zip archive
  kDamaged,     // a zip archive cut short or damaged
};

struct ArchiveCheck {
  ArchiveProblem problem = ArchiveProblem::kNone;
  int error_number = 0;  // for kUnreadable: the errno value
};

// Opens the archive as extraction does. A file that begins as a zip archive
// (a local header) but whose directory is missing or inconsistent is cut
// short or damaged; one that does not begin so and has no directory is no
// zip archive.
ArchiveCheck CheckArchive(const std::string& archive_native);

// The archive has a member (a file, not a folder entry) whose base name is
// base_name, ASCII letter case aside.
bool HasMemberNamed(const std::string& archive_native,
                    std::string_view base_name);

}  // namespace mirvald
