// Permission bits, the read-only attribute and entry identities for tests,
// on either system. Windows keeps no permission bits: only the read-only
// attribute, which a mode without any write bit sets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "testsupport/temp_dir.h"

namespace mirvald::testing {

// The system keeps POSIX permission bits (and lets anybody make symbolic
// links); false on Windows.
inline bool HasPermissionBits() { return ::mirvald::kNativeSeparator == '/'; }

// File names are bytes as the program gives them (POSIX); on Windows they
// are UTF-16, so a file gets the Unicode form of its name.
inline bool NamesAreBytes() {
  return std::is_same_v<std::filesystem::path::value_type, char>;
}

// Sets the permission bits (on Windows: the read-only attribute when mode
// has no write bit). False on failure.
inline bool SetMode(const std::filesystem::path& p, unsigned mode) {
  std::error_code ec;
  std::filesystem::permissions(p, static_cast<std::filesystem::perms>(mode),
                               ec);
  return !ec;
}

// The permission bits of an entry (a link itself), 0 when it is missing.
inline unsigned ModeOf(const std::filesystem::path& p) {
  std::error_code ec;
  auto status = std::filesystem::symlink_status(p, ec);
  if (ec) return 0;
  return static_cast<unsigned>(status.permissions()) & 07777;
}

// What tells one entry from another (a link itself); 0 when it is missing.
inline uint64_t IdOf(const std::filesystem::path& p) {
  EntryInfo info;
  if (Inspect(Utf8(p), false, &info) != 0) return 0;
  return info.kind == EntryKind::kMissing ? 0 : info.id;
}

// The file system an entry lies on; nullopt when it is missing.
inline std::optional<uint64_t> DeviceOf(const std::filesystem::path& p) {
  EntryInfo info;
  if (Inspect(Utf8(p), true, &info) != 0 || info.kind == EntryKind::kMissing)
    return std::nullopt;
  return info.device;
}

// A new folder of a unique name inside parent; empty on failure.
inline std::filesystem::path MakeUniqueFolder(
    const std::filesystem::path& parent) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p =
        parent / ("mirvald" + ::mirvald::UniqueNamePart());
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p;
  }
  return {};
}

// Symbolic links can be made here (not under Wine, nor by a Windows user
// without the privilege). Tried once, in a temporary folder.
inline bool CanMakeSymbolicLinks() {
  static const bool can = [] {
    TempDir dir;
    std::error_code ec;
    std::filesystem::create_symlink("target", dir / "link", ec);
    return !ec;
  }();
  return can;
}

// Names that differ only in letter case name different files (as on
// Linux; not on Windows).
inline bool NamesTellCaseApart() {
  static const bool apart = [] {
    TempDir dir;
    dir.Write("a", "");
    return !dir.Exists("A");
  }();
  return apart;
}

// The native path of rel ('/'-separated) below the native folder root: the
// system's separators and, where names on disk are always Unicode
// (Windows), each element's Unicode form.
inline std::string NativeBelow(const std::string& root,
                               const std::string& rel) {
  std::string path = root;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string element = rel.substr(start, end - start);
    if (!element.empty()) {
      path = JoinNative(path,
                        HasPermissionBits() ? element : UnicodeName(element));
    }
    start = end + 1;
  }
  return path;
}

// An entry spelled exactly rel ('/'-separated; byte for byte, letter case
// included) is below root: what a case-insensitive file system would also
// find under another spelling, or a drive name such as "C:", does not count.
inline bool ExistsAsSpelled(const std::filesystem::path& root,
                            const std::string& rel) {
  std::filesystem::path folder = root;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string element = rel.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    const std::vector<std::string> names = Listing(folder);
    if (std::find(names.begin(), names.end(), element) == names.end()) {
      return false;
    }
    folder /= PathOf(element);
  }
  return true;
}

}  // namespace mirvald::testing
