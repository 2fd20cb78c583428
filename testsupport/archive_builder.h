// Builds plain archives for tests with libarchive's writer: zip (names
// marked UTF-8, or in code page 866 unmarked as archivers on a Russian
// Windows write them), 7z and gzip-compressed tar, with files and links
// under any name the test chooses (hostile ones included).
//
//   ArchiveBuilder(ArchiveBuilder::k7z)
//       .File("Mod/gamedata/config/a.ltx", "[s]\r\n")
//       .Write(dir / "mod.7z");
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive_system.h"
#include "platform/text.h"

namespace mirvald::testing {

class ArchiveBuilder {
 public:
  enum Format { kZip, kZipCp866, k7z, kTarGz };

  explicit ArchiveBuilder(Format format) : format_(format) {}

  ArchiveBuilder& File(std::string name, std::string bytes) {
    members_.push_back({std::move(name), std::move(bytes), false});
    return *this;
  }
  ArchiveBuilder& Symlink(std::string name, std::string target) {
    members_.push_back({std::move(name), std::move(target), true});
    return *this;
  }

  // The archive's bytes.
  std::string Bytes() const {
    ArchiveNameLocale locale;
    archive* a = archive_write_new();
    switch (format_) {
      case kZip:
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8");
        break;
      case kZipCp866:
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "hdrcharset", "CP866");
        break;
      case k7z:
        archive_write_set_format_7zip(a);
        break;
      case kTarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    }
    archive_write_set_bytes_in_last_block(a, 1);
    std::string out;
    archive_write_open2(a, &out, nullptr, &Append, nullptr, nullptr);
    for (const Member& m : members_) {
      archive_entry* entry = archive_entry_new();
      archive_entry_copy_pathname_w(entry, Wide(m.name).c_str());
      archive_entry_set_mtime(entry, 1700000000, 0);
      if (m.link) {
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_copy_symlink_w(entry, Wide(m.bytes).c_str());
      } else {
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(m.bytes.size()));
      }
      if (archive_write_header(a, entry) < ARCHIVE_WARN) {
        ADD_FAILURE() << "cannot write " << m.name << ": "
                      << archive_error_string(a);
      }
      if (!m.link && !m.bytes.empty()) {
        archive_write_data(a, m.bytes.data(), m.bytes.size());
      }
      archive_entry_free(entry);
    }
    if (archive_write_close(a) != ARCHIVE_OK) {
      ADD_FAILURE() << "cannot finish the archive: " << archive_error_string(a);
    }
    archive_write_free(a);
    return out;
  }

  void Write(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Bytes();
  }

 private:
  struct Member {
    std::string name;
    std::string bytes;  // a link's target
    bool link;
  };

  // UTF-8 as the system's wide characters (UTF-16 on Windows, UTF-32
  // elsewhere): the form of names that libarchive converts on every system.
  static std::wstring Wide(const std::string& utf8) {
    if constexpr (sizeof(wchar_t) == 2) {
      const std::u16string u16 = Utf8ToUtf16(utf8);
      return std::wstring(u16.begin(), u16.end());
    } else {
      const std::u32string u32 = DecodeUtf8(utf8);
      return std::wstring(u32.begin(), u32.end());
    }
  }

  static la_ssize_t Append(archive*, void* data, const void* buffer,
                           size_t size) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer),
                                            size);
    return static_cast<la_ssize_t>(size);
  }

  Format format_;
  std::vector<Member> members_;
};

}  // namespace mirvald::testing
