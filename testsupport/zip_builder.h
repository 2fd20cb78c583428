// Builds zip archives for tests with libzip's writer: files (stored or
// deflated, optionally encrypted), folder entries and symbolic links, each
// under any name the test chooses (hostile ones included), as a Unix zip
// tool writes them; and files as archivers on Windows write them.
//
//   mirvald::testing::ZipBuilder()
//       .File("mod/info.txt", "a\r\nb\r\n")
//       .File("big.bin", bytes, ZipBuilder::kStored)
//       .Folder("data/")
//       .Symlink("evil", "/etc/passwd")
//       .Write(dir / "mods" / "a.mvmd");
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mirvald::testing {

class ZipBuilder {
 public:
  enum Compression { kDeflated, kStored };

  // A regular file member. With a password it is AES-256 encrypted.
  ZipBuilder& File(std::string name, std::string bytes,
                   Compression compression = kDeflated,
                   std::string password = "") {
    members_.push_back({Kind::kFile, std::move(name), std::move(bytes),
                        compression, std::move(password), 0100644});
    return *this;
  }

  // A file member as an archiver on DOS or Windows writes one: made on DOS
  // (the archive attribute), the name's bytes as given (in the archiver's
  // code page, e.g. 866 on a Russian Windows) and no UTF-8 flag.
  ZipBuilder& DosFile(std::string name, std::string bytes) {
    members_.push_back({Kind::kFile, std::move(name), std::move(bytes),
                        kDeflated, "", kDosArchiveAttribute, Origin::kDos});
    return *this;
  }

  // A file member whose name (UTF-8) carries the UTF-8 flag.
  ZipBuilder& Utf8File(std::string name, std::string bytes) {
    members_.push_back({Kind::kFile, std::move(name), std::move(bytes),
                        kDeflated, "", 0100644, Origin::kUnixUtf8Flag});
    return *this;
  }

  // A regular file member with the given Unix mode bits (type included),
  // e.g. 0100755; used to give a member an unusual file type.
  ZipBuilder& FileWithMode(std::string name, std::string bytes, uint32_t mode) {
    members_.push_back(
        {Kind::kFile, std::move(name), std::move(bytes), kDeflated, "", mode});
    return *this;
  }

  // A folder entry; the name should end in '/'.
  ZipBuilder& Folder(std::string name) {
    members_.push_back(
        {Kind::kFolder, std::move(name), "", kStored, "", 040755});
    return *this;
  }

  // A symbolic link as Unix zip tools store one: the target as the member's
  // data, S_IFLNK in the high 16 bits of the external attributes.
  ZipBuilder& Symlink(std::string name, std::string target) {
    members_.push_back({Kind::kFile, std::move(name), std::move(target),
                        kStored, "", 0120777});
    return *this;
  }

  // Writes the archive, replacing an existing file; the parent folder must
  // exist. Failures are test failures.
  void Write(const std::filesystem::path& path) const {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    int error = 0;
    // libzip takes names in UTF-8 on Windows, as they are on POSIX.
    const std::u8string name = path.u8string();
    zip_t* archive = zip_open(reinterpret_cast<const char*>(name.c_str()),
                              ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
      ADD_FAILURE() << "zip_open " << path << ": error " << error;
      return;
    }
    for (const Member& m : members_) {
      zip_int64_t index = -1;
      if (m.kind == Kind::kFolder) {
        index = zip_dir_add(archive, m.name.c_str(), ZIP_FL_ENC_RAW);
      } else {
        // The archive copies the bytes only at close; m lives until then.
        zip_source_t* source =
            zip_source_buffer(archive, m.bytes.data(), m.bytes.size(), 0);
        if (source == nullptr) {
          ADD_FAILURE() << "zip_source_buffer: " << zip_strerror(archive);
          continue;
        }
        index =
            zip_file_add(archive, m.name.c_str(), source,
                         m.origin == Origin::kUnixUtf8Flag ? ZIP_FL_ENC_UTF_8
                                                           : ZIP_FL_ENC_RAW);
        if (index < 0) zip_source_free(source);
      }
      if (index < 0) {
        ADD_FAILURE() << "adding " << m.name << ": " << zip_strerror(archive);
        continue;
      }
      auto u = static_cast<zip_uint64_t>(index);
      if (m.kind == Kind::kFile) {
        zip_int32_t method =
            m.compression == kStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, u, method, 0) != 0) {
          ADD_FAILURE() << "compression of " << m.name << ": "
                        << zip_strerror(archive);
        }
      }
      const bool dos = m.origin == Origin::kDos;
      if (zip_file_set_external_attributes(archive, u, 0,
                                           dos ? ZIP_OPSYS_DOS : ZIP_OPSYS_UNIX,
                                           dos ? m.mode : m.mode << 16) != 0) {
        ADD_FAILURE() << "attributes of " << m.name << ": "
                      << zip_strerror(archive);
      }
      if (!m.password.empty() &&
          zip_file_set_encryption(archive, u, ZIP_EM_AES_256,
                                  m.password.c_str()) != 0) {
        ADD_FAILURE() << "encryption of " << m.name << ": "
                      << zip_strerror(archive);
      }
    }
    if (zip_close(archive) != 0) {
      ADD_FAILURE() << "zip_close " << path << ": " << zip_strerror(archive);
      zip_discard(archive);
    }
  }

 private:
  enum class Kind { kFile, kFolder };
  // Who made the member: a Unix zip tool (raw name bytes, no flag, or a
  // UTF-8 name with the flag) or an archiver on DOS or Windows.
  enum class Origin { kUnix, kUnixUtf8Flag, kDos };
  static constexpr uint32_t kDosArchiveAttribute = 0x20;
  struct Member {
    Kind kind;
    std::string name;
    std::string bytes;
    Compression compression;
    std::string password;
    uint32_t mode;  // Unix mode bits, or the DOS attributes
    Origin origin = Origin::kUnix;
  };
  std::vector<Member> members_;
};

// The text of an info.txt: every line followed by CR LF.
inline std::string InfoText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace mirvald::testing
