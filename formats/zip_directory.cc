#include "formats/zip_directory.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "formats/crc32.h"
#include "platform/text.h"

namespace mirvald {

ZipFile::ZipFile(const std::string& path) {
  zip_error_t error;
  zip_error_init(&error);
  source_ = zip_source_file_create(path.c_str(), 0, -1, &error);
  zip_error_fini(&error);
  if (source_ != nullptr && zip_source_open(source_) != 0) {
    zip_source_free(source_);
    source_ = nullptr;
  }
}

ZipFile::~ZipFile() {
  if (source_ != nullptr) {
    zip_source_close(source_);
    zip_source_free(source_);
  }
}

uint64_t ZipFile::Size() {
  if (zip_source_seek(source_, 0, SEEK_END) != 0) return 0;
  zip_int64_t at = zip_source_tell(source_);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool ZipFile::Read(uint64_t offset, void* into, size_t size) {
  return Seek(offset) && ReadOn(into, size);
}

bool ZipFile::Seek(uint64_t offset) {
  return offset <= static_cast<uint64_t>(INT64_MAX) &&
         zip_source_seek(source_, static_cast<zip_int64_t>(offset), SEEK_SET) ==
             0;
}

bool ZipFile::ReadOn(void* into, size_t size) {
  return size == 0 ||
         zip_source_read(source_, into, size) == static_cast<zip_int64_t>(size);
}

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint16_t kUtf8Flag = 1 << 11;
constexpr uint16_t kDataDescriptorFlag = 1 << 3;

uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const unsigned char* p) {
  return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// What the extra fields of a record add: the ZIP64 values of the fields
// whose 32-bit value is all ones, and the Info-ZIP Unicode path. Fields are
// read as far as they are whole; filler after the last whole one is
// skipped.
struct Extras {
  bool zip64_missing = false;  // a value is all ones and no field gives it
  bool unicode = false;
  std::string unicode_name;
};

Extras ReadExtras(const unsigned char* extra, size_t length,
                  std::string_view raw_name, uint64_t* size,
                  uint64_t* compressed, uint64_t* local) {
  Extras out;
  bool zip64_seen = false;
  for (size_t e = 0; e + 4 <= length;) {
    const uint32_t id = Le16(extra + e);
    const size_t field = Le16(extra + e + 2);
    if (field > length - e - 4) break;  // filler, not a field
    const unsigned char* data = extra + e + 4;
    if (id == 0x0001 && !zip64_seen) {
      zip64_seen = true;
      size_t f = 0;
      for (uint64_t* v : {size, compressed, local}) {
        if (v == nullptr || *v != kAllOnes) continue;
        if (f + 8 > field) break;
        *v = Le64(data + f);
        f += 8;
      }
    } else if (id == 0x7075 && field >= 5 && data[0] == 1 && !out.unicode &&
               Le32(data + 1) == Crc32(0, raw_name.data(), raw_name.size())) {
      // Only a name that is one: valid UTF-8 without NUL.
      std::string name(reinterpret_cast<const char*>(data + 5), field - 5);
      if (IsValidUtf8(name) && name.find('\0') == std::string::npos) {
        out.unicode = true;
        out.unicode_name = std::move(name);
      }
    }
    e += 4 + field;
  }
  for (const uint64_t* v : {size, compressed, local}) {
    if (v != nullptr && *v == kAllOnes && !zip64_seen) out.zip64_missing = true;
  }
  return out;
}

// The Unicode form of a member's name, by the zip rules: the name as UTF-8
// when the member's UTF-8 flag is set or an Info-ZIP Unicode path field
// gives it; otherwise, from an archive made on DOS or Windows, code page
// 866 (what archivers on a Russian Windows write); from anywhere else the
// rule of every name (valid UTF-8, else Windows-1251).
std::string MemberName(const std::string& raw, bool utf8, uint8_t opsys) {
  if (utf8 && IsValidUtf8(raw)) return raw;
  if (!utf8 && (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
                opsys == ZIP_OPSYS_VFAT || opsys == ZIP_OPSYS_OS_2)) {
    return Cp866ToUtf8(raw);
  }
  return UnicodeName(raw);
}

// Checks entry against its local header and finds where its data begins;
// marks it damaged where they contradict each other or the data is not in
// the file.
void CheckLocalHeader(ZipFile& file, uint64_t file_size, ZipEntry* entry) {
  unsigned char l[kLocalSize];
  if (!file.Read(entry->local_header, l, sizeof l) ||
      Le32(l) != kLocalSignature) {
    entry->damaged = true;
    return;
  }
  const uint32_t flags = Le16(l + 6);
  const size_t name_length = Le16(l + 26);
  const size_t extra_length = Le16(l + 28);
  const uint64_t data =
      entry->local_header + kLocalSize + name_length + extra_length;
  if (data + entry->compressed_size < data ||
      data + entry->compressed_size > file_size) {
    entry->damaged = true;
    return;
  }
  entry->data = data;
  std::string rest(name_length + extra_length, '\0');
  if (!file.ReadOn(rest.data(), rest.size()) ||
      std::string_view(rest).substr(0, name_length) != entry->raw_name ||
      Le16(l + 8) != entry->method) {
    entry->damaged = true;
    return;
  }
  if ((flags & kDataDescriptorFlag) == 0) {
    uint64_t compressed = Le32(l + 18);
    uint64_t size = Le32(l + 22);
    ReadExtras(
        reinterpret_cast<const unsigned char*>(rest.data()) + name_length,
        extra_length, entry->raw_name, &size, &compressed, nullptr);
    if (Le32(l + 14) != entry->crc || size != entry->size ||
        compressed != entry->compressed_size) {
      entry->damaged = true;
    }
  }
}

// The end record's view of the directory.
struct EndRecord {
  uint64_t at = 0;  // where the directory must end in the file
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;  // as recorded
};

// The last end record that the file's tail holds, its comment reaching the
// end of the file where one does; ZIP64 records are followed.
std::optional<EndRecord> FindEndRecord(ZipFile& file, uint64_t file_size) {
  const uint64_t tail = std::min<uint64_t>(file_size, kEndSize + 0xFFFF);
  if (tail < kEndSize) return std::nullopt;
  std::vector<unsigned char> end(tail);
  if (!file.Read(file_size - tail, end.data(), tail)) return std::nullopt;
  size_t eocd = std::string::npos;
  for (size_t i = tail - kEndSize + 1; i-- > 0;) {
    if (Le32(&end[i]) != kEndSignature) continue;
    if (eocd == std::string::npos) eocd = i;
    if (i + kEndSize + Le16(&end[i + 20]) == tail) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) return std::nullopt;
  EndRecord r;
  r.at = file_size - tail + eocd;
  r.entries = Le16(&end[eocd + 10]);
  r.directory_size = Le32(&end[eocd + 12]);
  r.directory_offset = Le32(&end[eocd + 16]);
  // ZIP64: the locator just before the record gives the ZIP64 end record,
  // recorded where it is without data in front, else found just before
  // the locator.
  unsigned char locator[kZip64LocatorSize];
  if (r.at < kZip64LocatorSize ||
      !file.Read(r.at - kZip64LocatorSize, locator, sizeof locator) ||
      Le32(locator) != kZip64LocatorSignature) {
    return r;
  }
  const uint64_t locator_at = r.at - kZip64LocatorSize;
  unsigned char record[kZip64EndSize];
  uint64_t record_at = Le64(locator + 8);
  if (record_at > locator_at || !file.Read(record_at, record, sizeof record) ||
      Le32(record) != kZip64EndSignature) {
    record_at = locator_at >= kZip64EndSize ? locator_at - kZip64EndSize : 0;
    if (!file.Read(record_at, record, sizeof record) ||
        Le32(record) != kZip64EndSignature) {
      return r;
    }
  }
  r.at = record_at;
  r.entries = Le64(record + 32);
  r.directory_size = Le64(record + 40);
  r.directory_offset = Le64(record + 48);
  return r;
}

}  // namespace

std::optional<ZipDirectory> ReadZipDirectory(ZipFile& file) {
  if (!file.ok()) return std::nullopt;
  const uint64_t file_size = file.Size();
  std::optional<EndRecord> end = FindEndRecord(file, file_size);
  if (!end) return std::nullopt;
  ZipDirectory out;
  // The directory ends where the end record begins; where the recorded
  // offset says otherwise, the difference is data in front of the archive.
  // It is taken when a directory record is there and not at the offset as
  // recorded.
  const uint64_t recorded_end = end->directory_offset + end->directory_size;
  uint64_t start = end->directory_offset;
  auto directory_at = [&](uint64_t at) {
    unsigned char s[4];
    return at + 4 <= end->at && file.Read(at, s, 4) &&
           Le32(s) == kCentralSignature;
  };
  if (recorded_end >= end->directory_offset && recorded_end < end->at &&
      !directory_at(start) && directory_at(start + (end->at - recorded_end))) {
    out.prefix = end->at - recorded_end;
    start += out.prefix;
  }
  if (start > end->at) return std::nullopt;
  if (end->at - start > kMaxZipDirectory) return std::nullopt;
  std::vector<unsigned char> directory(end->at - start);
  if (!file.Read(start, directory.data(), directory.size())) {
    return std::nullopt;
  }
  if (end->entries > 0 && !directory_at(start)) return std::nullopt;

  // Every whole record up to the end record; a count that says otherwise is
  // taken as wrong.
  for (size_t at = 0; at + kCentralSize <= directory.size();) {
    const unsigned char* h = &directory[at];
    if (Le32(h) != kCentralSignature) break;
    const size_t name_length = Le16(h + 28);
    const size_t extra_length = Le16(h + 30);
    const size_t comment_length = Le16(h + 32);
    const size_t record =
        kCentralSize + name_length + extra_length + comment_length;
    if (record > directory.size() - at) break;
    ZipEntry entry;
    entry.index = static_cast<uint32_t>(out.entries.size());
    entry.opsys = static_cast<uint8_t>(Le16(h + 4) >> 8);
    entry.flags = static_cast<uint16_t>(Le16(h + 8));
    entry.method = static_cast<uint16_t>(Le16(h + 10));
    entry.crc = Le32(h + 16);
    entry.compressed_size = Le32(h + 20);
    entry.size = Le32(h + 24);
    entry.attributes = Le32(h + 38);
    entry.local_header = Le32(h + 42);
    entry.raw_name.assign(reinterpret_cast<const char*>(h + kCentralSize),
                          name_length);
    Extras extras =
        ReadExtras(h + kCentralSize + name_length, extra_length, entry.raw_name,
                   &entry.size, &entry.compressed_size, &entry.local_header);
    const bool utf8 = (entry.flags & kUtf8Flag) != 0 || extras.unicode;
    entry.name =
        MemberName(extras.unicode ? extras.unicode_name : entry.raw_name, utf8,
                   entry.opsys);
    entry.local_header += out.prefix;
    if (extras.zip64_missing || entry.local_header < out.prefix) {
      entry.damaged = true;
    } else {
      CheckLocalHeader(file, file_size, &entry);
    }
    out.entries.push_back(std::move(entry));
    at += record;
  }

  // Each entry's extent runs from its local header to the end of its
  // compressed data, where both are in the file.
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  for (const ZipEntry& e : out.entries) {
    if (e.data != 0) {
      extents.emplace_back(e.local_header, e.data + e.compressed_size);
    }
  }
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].first < extents[i - 1].second) out.overlapping = true;
  }
  return out;
}

}  // namespace mirvald
