/*
 * Builds the archive through one libzip handle: opens it, adds the members in order, and commits
 * by closing. The loop only registers files; libzip reads and deflates them inside zip_close.
 * Every failure after opening discards the handle, leaving the target untouched.
 */
#include "formats/zip_writer.h"

#include <zip.h>

#include "platform/text.h"

namespace mirvald {

std::string WriteZip(const std::string& out_native,
                     const std::vector<ZipMember>& members) {
  int error = 0;
  // libzip writes a temporary file beside the target and renames it over
  // the target at zip_close.
  zip_t* archive =
      zip_open(out_native.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string reason = zip_error_strerror(&e);
    zip_error_fini(&e);
    return "cannot create " + out_native + ": " + reason;
  }
  for (const ZipMember& m : members) {
    zip_source_t* source = zip_source_file(archive, m.source.c_str(), 0, -1);
    if (source == nullptr) {
      std::string reason = m.source + ": " + zip_strerror(archive);
      zip_discard(archive);
      return reason;
    }
    bool ascii = true;
    for (char c : m.name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // The UTF-8 flag needs both a byte of 0x80 or more and valid UTF-8; a lone 0xCC byte fails the
    // second test and stays raw.
    const zip_flags_t encoding =
        !ascii && IsValidUtf8(m.name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
    // A repeated name replaces the earlier entry instead of failing.
    const zip_int64_t index = zip_file_add(archive, m.name.c_str(), source,
                                           encoding | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // The archive owns the source only after a successful add.
      zip_source_free(source);
      std::string reason = m.name + ": " + zip_strerror(archive);
      zip_discard(archive);
      return reason;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             ZIP_CM_DEFLATE, 0);
    // A regular file readable by everybody, as Unix zip tools store it.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index),
                                     0, ZIP_OPSYS_UNIX, 0100644u << 16);
  }
  // A failed zip_close leaves the handle open, so it still has to be discarded.
  if (zip_close(archive) != 0) {
    std::string reason =
        "cannot write " + out_native + ": " + zip_strerror(archive);
    zip_discard(archive);
    return reason;
  }
  return "";
}

}  // namespace mirvald
