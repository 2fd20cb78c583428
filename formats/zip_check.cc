/*
 * Sorts out why a path does not yield a zip directory, and looks up members by base name. The
 * check runs from the path to the content: what is at the path, whether it opens, whether its
 * directory reads, and last its first four bytes. Both entry points read through ZipFile and
 * ReadZipDirectory, as one-off calls that share no state.
 */
#include "formats/zip_check.h"

#include <zip.h>

#include <memory>
#include <optional>

#include "formats/zip_directory.h"
#include "platform/native_fs.h"
#include "platform/text.h"

namespace mirvald {
namespace {

struct ArchiveCloser {
  // Discarding closes the archive without writing anything back to the file.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// The system's reason why the file cannot be opened (0 when it can).
int OpenError(const std::string& archive_native) {
  int code = 0;
  Archive archive(zip_open(archive_native.c_str(), ZIP_RDONLY, &code));
  if (archive || (code != ZIP_ER_OPEN && code != ZIP_ER_READ)) return 0;
  zip_error_t error;
  // For system-type codes this picks up the current errno, so no call that could change errno may
  // come between zip_open and here.
  zip_error_init_with_code(&error, code);
  const int system = zip_error_code_system(&error);
  zip_error_fini(&error);
  return system;
}

}  // namespace

ArchiveCheck CheckArchive(const std::string& archive_native) {
  EntryInfo info;
  if (int error = Inspect(archive_native, true, &info)) {
    return {ArchiveProblem::kUnreadable, error};
  }
  if (info.kind == EntryKind::kMissing) return {ArchiveProblem::kMissing, 0};
  if (info.kind == EntryKind::kFolder) return {ArchiveProblem::kFolder, 0};
  ZipFile file(archive_native);
  if (!file.ok()) {
    const int error = OpenError(archive_native);
    return error != 0 ? ArchiveCheck{ArchiveProblem::kUnreadable, error}
                      : ArchiveCheck{ArchiveProblem::kDamaged, 0};
  }
  if (ReadZipDirectory(file)) return {};
  // No directory: an archive whose end was cut off begins with a local
  // header all the same.
  unsigned char head[4] = {};
  // A file shorter than four bytes fails the read and so counts as no zip.
  const bool begins_as_zip = file.Read(0, head, sizeof head) &&
                             head[0] == 'P' && head[1] == 'K' && head[2] == 3 &&
                             head[3] == 4;
  return {begins_as_zip ? ArchiveProblem::kDamaged : ArchiveProblem::kNotZip,
          0};
}

bool HasMemberNamed(const std::string& archive_native,
                    std::string_view base_name) {
  ZipFile file(archive_native);
  if (!file.ok()) return false;
  std::optional<ZipDirectory> directory = ReadZipDirectory(file);
  if (!directory) return false;
  for (const ZipEntry& entry : directory->entries) {
    std::string_view full(entry.raw_name);
    const size_t slash = full.find_last_of("/\\");
    // Compares the stored bytes, not the decoded name; "docs/" leaves an empty base, "docs\a.txt"
    // gives "a.txt". Damaged entries match too.
    std::string_view base =
        slash == std::string_view::npos ? full : full.substr(slash + 1);
    if (EqualsNoCase(base, base_name)) return true;
  }
  return false;
}

}  // namespace mirvald
