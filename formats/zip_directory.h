// The members of a zip archive as its central directory lists them, read as
// other extractors read archives. Every way of extracting (alone, decoded
// ahead, on one thread or many) and reading one member takes its members
// from here, so all of them keep and drop the same ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip_source;  // libzip's

namespace mirvald {

// Reads raw bytes of an archive file through libzip's file source, so that
// its name is taken as zip_open takes it on every system.
class ZipFile {
 public:
  explicit ZipFile(const std::string& path);
  ~ZipFile();
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  bool ok() const { return source_ != nullptr; }
  // The file's size; 0 when unknown.
  uint64_t Size();
  bool Read(uint64_t offset, void* into, size_t size);
  bool Seek(uint64_t offset);
  // The next size bytes from where the last read or seek ended.
  bool ReadOn(void* into, size_t size);

 private:
  ::zip_source* source_ = nullptr;
};

// One record of the central directory, checked against its local header.
struct ZipEntry {
  uint32_t index = 0;       // position in the central directory
  std::string raw_name;     // the name's bytes, as recorded
  std::string name;         // its Unicode form
  uint16_t method = 0;      // 0 stored, 8 deflated, ...
  uint16_t flags = 0;       // general purpose bits
  uint8_t opsys = 0;        // the system that made it (high byte of "made by")
  uint32_t attributes = 0;  // external attributes
  uint32_t crc = 0;
  uint64_t size = 0;
  uint64_t compressed_size = 0;
  uint64_t local_header = 0;  // in the file, data in front allowed for
  // Where its compressed data begins; 0 where its local header or data is
  // not in the file.
  uint64_t data = 0;
  // Its records contradict each other (local header against central record:
  // signature, method, sizes, CRC, name), or its data is not in the file.
  bool damaged = false;

  bool encrypted() const { return (flags & 1) != 0; }
};

struct ZipDirectory {
  std::vector<ZipEntry> entries;  // in directory order
  // Bytes in front of the archive (a self-extracting stub, padding) that
  // its recorded offsets do not count.
  uint64_t prefix = 0;
  // Entries whose data shares bytes of the file: several records on
  // one compressed stream (the small-archive bomb).
  bool overlapping = false;
};

// A central directory above this size is not read: no package has one.
constexpr uint64_t kMaxZipDirectory = 16 << 20;

// The archive's directory, found from the end-of-central-directory record
// (ZIP64 included): data in front of the archive is allowed for where the
// directory is not where the record says but that much further on; extra
// fields padded with filler bytes are read as far as they hold whole
// fields and the rest skipped; the Info-ZIP Unicode path field names a
// member when present (and its check of the recorded name holds); a record
// whose local header contradicts it is a damaged entry, not a damaged
// archive. nullopt when there is no such record or directory, or the
// directory is larger than kMaxZipDirectory.
std::optional<ZipDirectory> ReadZipDirectory(ZipFile& file);

}  // namespace mirvald
