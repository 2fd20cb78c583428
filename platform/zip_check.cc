/*
 * Tells why an archive can't be used and whether it holds a member of a given name, changing
 * nothing on disk. CheckArchive settles the path's kind first, then lets libzip open it, and looks
 * at the leading bytes only when libzip finds no zip structure. HasMemberNamed opens the archive
 * anew, and gives false when that fails.
 */
#include "platform/zip_check.h"

#include <zip.h>

#include <memory>

#include "platform/native_fs.h"
#include "platform/text.h"

namespace mirvald {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// The first four bytes are a local file header's signature.
bool BeginsAsZip(const std::string& archive_native) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_file_create(archive_native.c_str(), 0, -1, &error);
  zip_error_fini(&error);
  if (source == nullptr) return false;
  unsigned char head[4] = {};
  // Stays -1 when the source can't be opened, so that case fails the length test below, as a file
  // shorter than four bytes does.
  zip_int64_t got = -1;
  if (zip_source_open(source) == 0) {
    got = zip_source_read(source, head, sizeof head);
    zip_source_close(source);
  }
  zip_source_free(source);
  return got == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 &&
         head[3] == 4;
}

}  // namespace

ArchiveCheck CheckArchive(const std::string& archive_native) {
  EntryInfo info;
  if (int error = Inspect(archive_native, true, &info)) {
    return {ArchiveProblem::kUnreadable, error};
  }
  // Must come before zip_open: its ZIP_ER_NOENT would reach the default case and be reported as
  // damage.
  if (info.kind == EntryKind::kMissing) return {ArchiveProblem::kMissing, 0};
  if (info.kind == EntryKind::kFolder) return {ArchiveProblem::kFolder, 0};
  int code = 0;
  Archive archive(zip_open(archive_native.c_str(), ZIP_RDONLY, &code));
  if (archive) return {};
  zip_error_t error;
  // For codes of system errors libzip takes the current errno here, so no call that may change
  // errno can go between zip_open and this.
  zip_error_init_with_code(&error, code);
  const int system = zip_error_code_system(&error);
  zip_error_fini(&error);
  switch (code) {
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      if (system != 0) return {ArchiveProblem::kUnreadable, system};
      return {ArchiveProblem::kDamaged, 0};
    case ZIP_ER_NOZIP:
      // An archive whose end (and directory) was cut off.
      return {BeginsAsZip(archive_native) ? ArchiveProblem::kDamaged
                                          : ArchiveProblem::kNotZip,
              0};
    default:
      return {ArchiveProblem::kDamaged, 0};
  }
}

bool HasMemberNamed(const std::string& archive_native,
                    std::string_view base_name) {
  int code = 0;
  Archive archive(zip_open(archive_native.c_str(), ZIP_RDONLY, &code));
  if (!archive) return false;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i),
                                    ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    std::string_view full(name);
    // Both separators count: "a/b\c.ltx" gives "c.ltx", while a folder entry "a/" gives an empty
    // base name.
    const size_t slash = full.find_last_of("/\\");
    std::string_view base =
        slash == std::string_view::npos ? full : full.substr(slash + 1);
    if (EqualsNoCase(base, base_name)) return true;
  }
  return false;
}

}  // namespace mirvald
