/*
 * Turns a folder of packages into the INI text of a catalogue, and reads one package's URL and
 * expected size and hash back out of a catalogue file. ScanCatalogueFolder gathers each package's
 * fields, hash, preview flag and relations, and notes a reason for each package it skips;
 * CatalogueText then formats the result without touching the disk. Both directions use the same
 * key names, and PackageCheck is the gate through which size and hash text passes when read back.
 */
#include "online/online_catalogue.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "catalogue/catalogue_keys.h"
#include "formats/info_text.h"
#include "formats/ini_file.h"
#include "formats/mod_relations.h"
#include "formats/sha256.h"
#include "formats/string_list.h"
#include "formats/zip.h"
#include "platform/fs_path.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

constexpr std::string_view kPackageExtension = ".mvmd";
constexpr std::string_view kCrLf = "\r\n";

// The name must be strictly longer than the extension, so a file called just ".mvmd" does not
// count as a package. Case is ignored.
bool HasPackageExtension(std::string_view name) {
  return name.size() > kPackageExtension.size() &&
         EqualsNoCase(name.substr(name.size() - kPackageExtension.size()),
                      kPackageExtension);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The profile reader trims blanks and drops one pair of outer quotes; a
// value that either would change is written inside a pair of quotes, so it
// reads back as it was.
std::string IniValue(std::string_view value) {
  // For example, the value 'a' with its own single quotes is written as "'a'", and the reader
  // removes just the outer pair. A value that is one lone quote character has no pair to lose and
  // is written bare.
  bool protect =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         (value.size() >= 2 && IsQuote(value.front()) &&
                          value.front() == value.back()));
  if (!protect) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

void AddKey(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.push_back('=');
  out.append(IniValue(value));
  out.append(kCrLf);
}

}  // namespace

// Reads in blocks of 1 MiB, so memory use does not grow with the package. On failure *sha256 is
// left untouched, but *size may already hold zero or a partial count, so callers must use neither
// unless this returns true.
bool MeasureFile(const std::string& path, uint64_t* size, std::string* sha256) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return false;
  Sha256 sha;
  std::vector<char> buffer(1 << 20);
  *size = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    // A short last read puts the stream in a failed state yet still delivers bytes, so the count
    // is looked at before the loop tests the stream again. A file of exactly 1 MiB gets a second
    // read of zero bytes, which ends the loop here.
    if (got <= 0) break;
    sha.Update(buffer.data(), static_cast<size_t>(got));
    *size += static_cast<uint64_t>(got);
  }
  if (in.bad()) return false;
  *sha256 = sha.HexDigest();
  return true;
}

std::string CatalogueUrl() {
  return "http://" + std::string(MIRVALD_CATALOGUE_HOST) +
         std::string(kCataloguePath);
}

// A blank size or hash leaves that part of the check at its default, while nullopt means that a
// value was present but malformed. Callers have to keep the two apart: the first asks for no
// comparison, the second is an unusable entry.
std::optional<DownloadCheck> PackageCheck(std::string_view size,
                                          std::string_view sha256) {
  DownloadCheck check;
  size = TrimBlanks(size);
  sha256 = TrimBlanks(sha256);
  if (!size.empty()) {
    uint64_t bytes = 0;
    auto [end, ec] =
        std::from_chars(size.data(), size.data() + size.size(), bytes);
    // The number must fill the whole value: "12kB" stops at the k and is refused, as is a number
    // too large for 64 bits, which from_chars reports through ec.
    if (ec != std::errc() || end != size.data() + size.size()) {
      return std::nullopt;
    }
    check.size = bytes;
  }
  if (!sha256.empty()) {
    if (!IsSha256Hex(sha256)) return std::nullopt;
    check.sha256 = std::string(sha256);
  }
  return check;
}

OfferedPackage ReadOfferedPackage(const GameFolder& dir,
                                  std::string_view catalogue,
                                  std::string_view section) {
  TIniFile ini(dir, std::string(catalogue));
  OfferedPackage offered;
  offered.url = ini.ReadString(section, kPackageUrlKey, "");
  offered.check = PackageCheck(ini.ReadString(section, kPackageSizeKey, ""),
                               ini.ReadString(section, kPackageSha256Key, ""));
  return offered;
}

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Plain char may be signed, and a byte above 0x7F would then give a negative index into kHex.
    // As unsigned, 0xCF splits into 12 and 15 and becomes "%CF".
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                      c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// The file name is encoded as a single path segment, so a slash in it would come out as "%2F" and
// not as a separator.
std::string PackageUrlPath(std::string_view package_file) {
  return "/" + PercentEncode(package_file);
}

std::string PreviewUrlPath(std::string_view package_file) {
  return std::string(kPreviewPath) + PercentEncode(package_file) + ".gif";
}

CatalogueFolder ScanCatalogueFolder(const std::string& folder_native,
                                    bool measure) {
  std::vector<std::string> names;
  for (std::string& name : ListFolder(folder_native)) {
    if (HasPackageExtension(name) && IsFile(JoinNative(folder_native, name))) {
      names.push_back(std::move(name));
    }
  }

  CatalogueFolder folder;
  // Folded mod name -> the file that uses it.
  std::unordered_map<std::string, std::string> taken;
  // Where two packages share a mod name, the first in this order that can be kept wins, so the
  // order ListFolder gives decides which one is offered.
  for (std::string& name : names) {
    std::string path = JoinNative(folder_native, name);
    // No further than what install reads of it.
    bool more = false;
    std::optional<std::string> info =
        ReadMemberHead(path, "info.txt", kInfoReadLimit, &more);
    if (!info) {
      folder.skipped.push_back({name, "no info.txt"});
      continue;
    }
    std::optional<PackageInfo> fields =
        ReadPackageInfo(SplitInfo(*info, more).lines);
    // The raw text has served its purpose once the fields are parsed, so it is released before the
    // package is measured.
    info.reset();
    if (!fields) {
      folder.skipped.push_back({name, "info.txt has fewer than six lines"});
      continue;
    }
    if (TrimBlanks(fields->mod_name).empty()) {
      folder.skipped.push_back({name, "the mod name (line 2) is blank"});
      continue;
    }
    // Names are compared trimmed and folded, so outer blanks do not make two packages distinct.
    std::string key = FoldedCopy(TrimBlanks(fields->mod_name));
    if (auto it = taken.find(key); it != taken.end()) {
      folder.skipped.push_back(
          {name, "the mod name is already used by " + it->second});
      continue;
    }
    // Only a package that is kept is read whole; one that cannot be leaves
    // its mod name to a later package.
    CataloguePackage package;
    if (measure && !MeasureFile(path, &package.size, &package.sha256)) {
      folder.skipped.push_back({name, "it cannot be read"});
      continue;
    }
    // This stores a copy of the name, which a later duplicate's message quotes; the original is
    // moved into the package further down and must not be moved before this point.
    taken.emplace(std::move(key), name);
    package.has_preview = ReadMemberHead(path, "preview.gif", 0).has_value();
    // A package without this member keeps an empty value, for which CatalogueText writes no key at
    // all. The same goes for the conflicts below.
    if (auto text = ReadMemberByBaseName(path, kRequiresFile, 64 * 1024)) {
      package.requires_value = RequiresValue(ParseRequires(*text, nullptr));
    }
    if (auto text = ReadMemberByBaseName(path, kConflictsFile, 64 * 1024)) {
      package.conflicts_value = ConflictsValue(ParseConflicts(*text, nullptr));
    }
    package.file_name = std::move(name);
    package.info = std::move(*fields);
    folder.packages.push_back(std::move(package));
  }
  return folder;
}

std::string CatalogueText(const CatalogueFolder& folder,
                          std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') {
    base_url.remove_suffix(1);
  }
  std::string out;
  for (const CataloguePackage& p : folder.packages) {
    const PackageInfo& info = p.info;
    out += "[" + info.mod_name + "]";
    out.append(kCrLf);
    AddKey(out, kFileNameKey, TrimBlanks(info.file_name));
    AddKey(out, kAuthorKey, info.author);
    AddKey(out, kVersionKey, info.version);
    AddKey(out, kGameVersionKey, info.game_version);
    AddKey(out, kTypeKey, info.type);
    AddKey(out, kDescriptionKey, info.DescriptionLine());
    if (p.has_preview) {
      AddKey(out, kPictureUrlKey,
             std::string(base_url) + PreviewUrlPath(p.file_name));
    }
    AddKey(out, kPackageUrlKey,
           std::string(base_url) + PackageUrlPath(p.file_name));
    // The hash is empty when the folder was scanned without measuring. The size is then left out
    // too, since a written 0 would be read back as an expected size of zero bytes.
    if (!p.sha256.empty()) {
      AddKey(out, kPackageSizeKey, std::to_string(p.size));
      AddKey(out, kPackageSha256Key, p.sha256);
    }
    if (!p.requires_value.empty()) AddKey(out, kRequiresKey, p.requires_value);
    if (!p.conflicts_value.empty()) {
      AddKey(out, kConflictsKey, p.conflicts_value);
    }
  }
  return out;
}

std::string BuildCatalogue(const std::string& folder_native,
                           std::string_view base_url) {
  return CatalogueText(ScanCatalogueFolder(folder_native), base_url);
}

}  // namespace mirvald
