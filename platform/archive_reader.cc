/*
 * Lists the entries of an archive and unpacks chosen ones with libarchive. ListArchive and
 * ExtractArchiveEntries both open the file through OpenReader and walk it with NextHeader, so an
 * entry's position in the listing is also the index of its target path. Each holds an
 * ArchiveNameLocale for the whole pass. Unpacked data goes into a StagedFile that is committed
 * once the entry has been read to its end, and failures are thrown.
 */
#include "platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "platform/archive_system.h"
#include "platform/error.h"
#include "platform/staged_file.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// Lets Reader free the handle on every way out, including the exceptions thrown in the middle of
// an archive.
struct ReaderCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderCloser>;

// libarchive gives null when it has set no error text, and a std::string must not be built from
// null.
std::string ArchiveReason(archive* a) {
  const char* reason = archive_error_string(a);
  return reason != nullptr ? reason : "unknown error";
}

Error CannotRead(const std::string& archive_native, std::string_view reason) {
  return Error(
      Format("Cannot read archive \"%s\". %s", {archive_native, reason}));
}

// A reader of the formats that mods travel in, opened on the file. Names
// without a Unicode mark in zip and rar archives are code page 866.
Reader OpenReader(const std::string& archive_native) {
  Reader a(archive_read_new());
  if (!a) throw CannotRead(archive_native, "out of memory");
  archive_read_support_format_zip_seekable(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_set_format_option(a.get(), "zip", "hdrcharset", "CP866");
  archive_read_set_format_option(a.get(), "rar", "hdrcharset", "CP866");
  if (OpenArchiveFile(a.get(), archive_native) != ARCHIVE_OK) {
    throw CannotRead(archive_native, ArchiveReason(a.get()));
  }
  return a;
}

std::string EntryName(archive_entry* entry) {
  if (std::optional<std::string> utf8 = EntryNameUtf8(entry)) return *utf8;
  if (const char* raw = archive_entry_pathname(entry)) return UnicodeName(raw);
  return "";
}

// The next header, or false at the end; a damaged archive raises.
bool NextHeader(archive* a, const std::string& archive_native,
                archive_entry** entry) {
  const int status = archive_read_next_header(a, entry);
  if (status == ARCHIVE_EOF) return false;
  // libarchive's status codes fall as they get worse, so a header that came with a mere warning is
  // still used, while ARCHIVE_FAILED and ARCHIVE_FATAL raise.
  if (status < ARCHIVE_WARN) {
    throw CannotRead(archive_native, ArchiveReason(a));
  }
  return true;
}

Error MoreThanDeclared(const std::string& archive_native,
                       const std::string& entry) {
  return Error(Format(
      "The archive \"%s\" holds more than it declares (%s): it is damaged or "
      "made to fill the disk",
      {archive_native, entry}));
}

}  // namespace

std::vector<ArchiveEntry> ListArchive(const std::string& archive_native) {
  ArchiveNameLocale locale;
  Reader a = OpenReader(archive_native);
  std::vector<ArchiveEntry> entries;
  archive_entry* entry = nullptr;
  while (NextHeader(a.get(), archive_native, &entry)) {
    ArchiveEntry e;
    e.name = EntryName(entry);
    const mode_t type = archive_entry_filetype(entry);
    // A hard link can carry the type of a regular file, so the link name is tested too.
    e.regular = type == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
    e.folder = type == AE_IFDIR;
    e.encrypted = archive_entry_is_data_encrypted(entry) != 0;
    e.size_known = archive_entry_size_is_set(entry) != 0;
    // 0 also stands for an unknown size; size_known tells that apart from an empty entry.
    e.size =
        e.size_known ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    entries.push_back(std::move(e));
  }
  return entries;
}

// targets[i] is the path for entry i; an empty string, or an index past the end, skips the entry.
// budget caps the bytes of all unpacked entries together. Files committed before a failure stay on
// disk.
void ExtractArchiveEntries(const std::string& archive_native,
                           const std::vector<std::string>& targets,
                           uint64_t budget) {
  ArchiveNameLocale locale;
  Reader a = OpenReader(archive_native);
  archive_entry* entry = nullptr;
  uint64_t total = 0;
  std::vector<char> buffer(256 * 1024);
  // The index also advances for skipped entries, which keeps it in step with ListArchive.
  for (size_t index = 0; NextHeader(a.get(), archive_native, &entry); ++index) {
    if (index >= targets.size() || targets[index].empty()) continue;
    const std::string& target = targets[index];
    const bool size_known = archive_entry_size_is_set(entry) != 0;
    const uint64_t declared =
        size_known ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    int error_number = 0;
    std::unique_ptr<StagedFile> file =
        StagedFile::Beside(target, &error_number);
    if (!file) throw CannotCreateFile(target, error_number);
    uint64_t written = 0;
    for (;;) {
      const la_ssize_t n =
          archive_read_data(a.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) throw CannotRead(archive_native, ArchiveReason(a.get()));
      written += static_cast<uint64_t>(n);
      total += static_cast<uint64_t>(n);
      // Tested before Append, so the excess is not written: with 100 bytes declared, a block that
      // brings written to 101 raises. When the size is unknown, only budget limits the entry.
      if ((size_known && written > declared) || total > budget) {
        throw MoreThanDeclared(archive_native, EntryName(entry));
      }
      if (!file->Append(buffer.data(), static_cast<size_t>(n), &error_number)) {
        throw CannotCreateFile(target, error_number);
      }
    }
    // Not reached when reading or writing the entry has thrown, so a partly read entry is not
    // committed.
    if (!file->Commit(false, &error_number)) {
      throw CannotCreateFile(target, error_number);
    }
  }
}

}  // namespace mirvald
