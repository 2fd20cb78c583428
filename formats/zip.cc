#include "formats/zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "formats/crc32.h"
#include "platform/error.h"
#include "platform/extract_folder.h"
#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/helper_threads.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// File types of the Unix mode that Unix zip tools keep in the high 16 bits
// of a member's external attributes.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegular = 0100000;

constexpr size_t kReadBuffer = 1 << 20;
// Stored bytes are read in pieces of this size.
constexpr size_t kStoredPiece = 256 << 10;
// Below this much data per worker, another thread costs more than it saves.
constexpr uint64_t kBytesPerWorker = 4 << 20;
constexpr uint64_t kMembersPerWorker = 64;
constexpr unsigned kMaxWorkers = 8;
constexpr uint64_t kKeepFreeAtMost = uint64_t{256} << 20;
// A central directory up to this size is read in one piece.
constexpr uint64_t kMaxDirectoryPiece = 64 << 20;
// A member whose data cannot be found in the archive file.
constexpr uint64_t kNoData = UINT64_MAX;

// Raised where members decoded ahead would make the space check fail.
struct NeedsTheSpaceBack {};

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Member = std::unique_ptr<zip_file_t, MemberCloser>;

Archive OpenArchive(const std::string& path) {
  int error = 0;
  return Archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

std::string_view BaseName(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The Unicode form of a member's name, by the zip rules: the name as UTF-8
// when the member's UTF-8 flag is set (or an Info-ZIP Unicode path field
// gives it); otherwise, from an archive made on DOS or Windows, code page
// 866 (what archivers on a Russian Windows write); from anywhere else the
// rule of every name (valid UTF-8, else Windows-1251).
std::string MemberName(zip_t* archive, zip_uint64_t index, const char* raw,
                       zip_uint8_t opsys) {
  // libzip gives a name without the flag converted from code page 437, and
  // one with it as it is: the two differ only for a non-ASCII name without
  // the flag.
  const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
  const bool utf8 = strict != nullptr && std::string_view(strict) == raw;
  if (utf8 && IsValidUtf8(raw)) return raw;
  if (!utf8 && (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
                opsys == ZIP_OPSYS_VFAT || opsys == ZIP_OPSYS_OS_2)) {
    return Cp866ToUtf8(raw);
  }
  return UnicodeName(raw);
}

// A member that extraction would write.
struct Candidate {
  zip_uint64_t index = 0;
  std::string raw_name;  // full name, raw bytes
  std::string name;      // its Unicode form
  uint64_t size = 0;
  uint64_t compressed_size = 0;
  uint16_t method = ZIP_CM_STORE;
  bool crc_known = false;
  uint32_t crc = 0;
};

// The member at index when it is a plain file with a usable base name:
// directory entries, empty, '.' and '..' base names, links and other special
// files of Unix archives, and encrypted members give false.
bool ReadCandidate(zip_t* archive, zip_uint64_t index, Candidate* out) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) return false;
  if ((st.valid & ZIP_STAT_NAME) == 0 || st.name == nullptr) return false;
  std::string_view base = BaseName(st.name);
  if (base.empty() || base == "." || base == "..") return false;
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
      st.encryption_method != ZIP_EM_NONE) {
    return false;
  }
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys,
                                       &attributes) != 0) {
    return false;
  }
  if (opsys == ZIP_OPSYS_UNIX) {
    uint32_t type = (attributes >> 16) & kUnixTypeMask;
    if (type != 0 && type != kUnixRegular) return false;
  }
  out->index = index;
  out->raw_name = st.name;
  out->name = MemberName(archive, index, st.name, opsys);
  out->size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
  out->compressed_size =
      (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? st.comp_size : out->size;
  out->method =
      (st.valid & ZIP_STAT_COMP_METHOD) != 0 ? st.comp_method : ZIP_CM_STORE;
  out->crc_known = (st.valid & ZIP_STAT_CRC) != 0;
  out->crc = st.crc;
  return true;
}

// The members to write: for each base name (letter case aside, as the
// Windows file system sees names) only the last member that carries it, in
// archive order.
std::vector<Candidate> PlanExtraction(zip_t* archive) {
  zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<Candidate> members;
  std::unordered_map<std::string, size_t> by_base;
  for (zip_int64_t i = 0; i < count; ++i) {
    Candidate c;
    if (!ReadCandidate(archive, static_cast<zip_uint64_t>(i), &c)) continue;
    std::string key = FoldedName(BaseName(c.name));
    auto [it, added] = by_base.try_emplace(std::move(key), members.size());
    if (added) {
      members.push_back(std::move(c));
    } else {
      members[it->second] = std::move(c);
    }
  }
  return members;
}

// Reads raw bytes of the archive file through libzip, so that its name is
// taken as zip_open takes it on every system.
class RawArchive {
 public:
  explicit RawArchive(const std::string& path) {
    zip_error_t error;
    zip_error_init(&error);
    source_ = zip_source_file_create(path.c_str(), 0, -1, &error);
    zip_error_fini(&error);
    if (source_ != nullptr && zip_source_open(source_) != 0) {
      zip_source_free(source_);
      source_ = nullptr;
    }
  }
  ~RawArchive() {
    if (source_ != nullptr) {
      zip_source_close(source_);
      zip_source_free(source_);
    }
  }
  RawArchive(const RawArchive&) = delete;
  RawArchive& operator=(const RawArchive&) = delete;

  bool ok() const { return source_ != nullptr; }
  // The archive's size; 0 when unknown.
  uint64_t Size() {
    if (zip_source_seek(source_, 0, SEEK_END) != 0) return 0;
    zip_int64_t at = zip_source_tell(source_);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
  }
  bool Read(uint64_t offset, void* into, size_t size) {
    return Seek(offset) && ReadOn(into, size);
  }
  bool Seek(uint64_t offset) {
    return zip_source_seek(source_, static_cast<zip_int64_t>(offset),
                           SEEK_SET) == 0;
  }
  // The next size bytes from where the last read or seek ended.
  bool ReadOn(void* into, size_t size) {
    return zip_source_read(source_, into, size) ==
           static_cast<zip_int64_t>(size);
  }

 private:
  zip_source_t* source_ = nullptr;
};

uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const unsigned char* p) {
  return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// True when the data of two members shares bytes of the archive (several
// entries pointing at one compressed stream: the small-archive bomb), or
// the directory cannot be walked. Each member's extent runs from its local
// header to the end of its compressed data. *data_at gets, by member index,
// where each member's compressed data begins in the file (kNoData where
// its local header or data is not there).
bool MembersOverlap(const std::string& archive_native, zip_t* archive,
                    std::vector<uint64_t>* data_at) {
  RawArchive raw(archive_native);
  if (!raw.ok()) return true;
  const uint64_t file_size = raw.Size();
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // The central directory, found from the end record (the libzip reader
  // has accepted it already).
  const uint64_t tail = std::min<uint64_t>(file_size, 65557);
  std::vector<unsigned char> end(tail);
  if (tail < 22 || !raw.Read(file_size - tail, end.data(), tail)) return true;
  size_t eocd = std::string::npos;
  for (size_t i = tail - 22 + 1; i-- > 0;) {
    if (Le32(&end[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) return true;
  uint64_t entries = Le16(&end[eocd + 10]);
  uint64_t cd_size = Le32(&end[eocd + 12]);
  uint64_t cd_offset = Le32(&end[eocd + 16]);
  if ((entries == 0xFFFF || cd_offset == 0xFFFFFFFF) && eocd >= 20 &&
      Le32(&end[eocd - 20]) == 0x07064b50) {
    // ZIP64: the locator gives the ZIP64 end record.
    unsigned char record[56];
    if (!raw.Read(Le64(&end[eocd - 20 + 8]), record, sizeof record) ||
        Le32(record) != 0x06064b50) {
      return true;
    }
    entries = Le64(record + 32);
    cd_size = Le64(record + 40);
    cd_offset = Le64(record + 48);
  }
  if (count < 0 || entries != static_cast<uint64_t>(count)) return true;
  data_at->assign(entries, kNoData);
  // The directory is read in one piece where it is where the end record
  // says; what lies outside that piece is read from the file.
  std::vector<unsigned char> directory;
  if (cd_size <= kMaxDirectoryPiece && cd_offset <= file_size &&
      cd_size <= file_size - cd_offset) {
    directory.resize(static_cast<size_t>(cd_size));
    if (!raw.Read(cd_offset, directory.data(), directory.size())) {
      directory.clear();
    }
  }
  auto read_directory = [&](uint64_t offset, void* into, size_t size) {
    if (offset >= cd_offset && offset - cd_offset <= directory.size() &&
        size <= directory.size() - (offset - cd_offset)) {
      std::memcpy(into, directory.data() + (offset - cd_offset), size);
      return true;
    }
    return raw.Read(offset, into, size);
  };
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  uint64_t at = cd_offset;
  for (uint64_t i = 0; i < entries; ++i) {
    unsigned char h[46];
    if (!read_directory(at, h, sizeof h) || Le32(h) != 0x02014b50) return true;
    uint64_t compressed = Le32(h + 20);
    uint64_t size = Le32(h + 24);
    uint64_t local = Le32(h + 42);
    const uint32_t name_length = Le16(h + 28);
    const uint32_t extra_length = Le16(h + 30);
    const uint32_t comment_length = Le16(h + 32);
    std::vector<unsigned char> extra(extra_length);
    if (extra_length > 0 &&
        !read_directory(at + 46 + name_length, extra.data(), extra_length)) {
      return true;
    }
    // The ZIP64 field holds the values whose 32-bit fields are all ones.
    for (size_t e = 0; e + 4 <= extra.size();) {
      const uint32_t id = Le16(&extra[e]);
      const uint32_t length = Le16(&extra[e + 2]);
      if (id == 0x0001) {
        size_t f = e + 4;
        auto take = [&](uint64_t* v) {
          if (*v == 0xFFFFFFFF && f + 8 <= e + 4 + length &&
              f + 8 <= extra.size()) {
            *v = Le64(&extra[f]);
            f += 8;
          }
        };
        take(&size);
        take(&compressed);
        take(&local);
      }
      e += 4 + length;
    }
    at += 46 + name_length + extra_length + comment_length;
    // A member whose local header or data is not there cannot be read at
    // all; it takes no room from the others.
    unsigned char l[30];
    if (!raw.Read(local, l, sizeof l) || Le32(l) != 0x04034b50) continue;
    const uint64_t data = local + 30 + Le16(l + 26) + Le16(l + 28);
    if (data + compressed < data || data + compressed > file_size) continue;
    (*data_at)[i] = data;
    extents.emplace_back(local, data + compressed);
  }
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].first < extents[i - 1].second) return true;
  }
  return false;
}

// What a member's extraction ended in.
struct MemberFailure {
  std::mutex mutex;
  std::atomic<bool> failed{false};
  int error_number = 0;
  std::string path;

  void Set(int error, std::string where) {
    std::lock_guard<std::mutex> lock(mutex);
    if (failed) return;
    error_number = error;
    path = std::move(where);
    failed = true;
  }
};

// Inflates one member into a pending file and renames it in as target. A
// read error (damaged data, CRC mismatch, more data than the member
// declares) leaves the folder as it was; a write that fails (a full disk)
// removes the partial file and is recorded in failure.
void ExtractMember(zip_t* archive, const Candidate& c,
                   const std::string& target, ExtractFolder& folder,
                   std::vector<char>& buffer, MemberFailure& failure) {
  Member file(zip_fopen_index(archive, c.index, 0));
  if (!file) return;
  int error_number = 0;
  std::unique_ptr<StagedFile> pending =
      folder.CreatePending(target, &error_number);
  if (!pending) {
    failure.Set(error_number, JoinNative(folder.path(), target));
    return;
  }
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return;
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > c.size) return;  // damaged: never kept beyond what it says
    if (!pending->Append(buffer.data(), static_cast<size_t>(n),
                         &error_number)) {
      failure.Set(error_number, JoinNative(folder.path(), target));
      return;
    }
    if (failure.failed) return;
  }
  if (total != c.size) return;
  if (zip_fclose(file.release()) != 0) return;
  if (!pending->CommitAs(target, /*sync=*/false, &error_number) &&
      error_number == ENOSPC) {
    failure.Set(error_number, JoinNative(folder.path(), target));
  }
}

// Same member as the plan saw, in an archive opened again by a worker.
bool SameMember(zip_t* archive, const Candidate& c) {
  zip_stat_t st;
  zip_stat_init(&st);
  return zip_stat_index(archive, c.index, ZIP_FL_ENC_RAW, &st) == 0 &&
         st.name != nullptr && c.raw_name == st.name;
}

// The plain way: every worker reads through an archive handle of its own.
void ExtractReopening(zip_t* archive, const std::string& archive_native,
                      const std::vector<Candidate>& members,
                      const std::vector<std::string>& targets,
                      const std::vector<size_t>& order, unsigned workers,
                      ExtractFolder& folder, MemberFailure& failure) {
  std::atomic<size_t> next{0};
  auto work = [&](zip_t* own, bool check) {
    std::vector<char> buffer(kReadBuffer);
    for (size_t i; (i = next.fetch_add(1)) < order.size();) {
      const Candidate& c = members[order[i]];
      if (check && !SameMember(own, c)) continue;
      ExtractMember(own, c, targets[order[i]], folder, buffer, failure);
    }
  };
  auto reopened_work = [&] {
    Archive own = OpenArchive(archive_native);
    if (own) work(own.get(), true);
  };
  HelperThreads helpers(workers, reopened_work);
  work(archive, false);
}

// How decoding a member's stored bytes ended.
enum class Decoded {
  kWhole,        // all of it written and checked
  kDamaged,      // its data is damaged: more or less than it declares, a
                 // CRC mismatch, a broken deflate stream
  kUnread,       // its stored bytes could not be read, or it was stopped
  kWriteFailed,  // a write failed (*error_number set)
};

// Streams a member's stored bytes (compressed) from the archive file, where
// they begin at data, through inflate (or as they are) into pending, and
// checks size and CRC. Stops early, as unread, once *stop is set.
Decoded DecodeStored(RawArchive& raw, uint64_t data, const Candidate& c,
                     StagedFile& pending, std::vector<char>& in,
                     std::vector<char>& out, const std::atomic<bool>& stop,
                     int* error_number) {
  if (!raw.Seek(data)) return Decoded::kUnread;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  Decoded ended = Decoded::kWhole;
  auto emit = [&](const char* bytes, size_t size) {
    total += size;
    if (total > c.size) {  // damaged: never kept beyond it
      ended = Decoded::kDamaged;
      return false;
    }
    crc = Crc32(crc, bytes, size);
    if (!pending.Append(bytes, size, error_number)) {
      ended = Decoded::kWriteFailed;
      return false;
    }
    if (stop) {
      ended = Decoded::kUnread;
      return false;
    }
    return true;
  };
  uint64_t left = c.compressed_size;
  // The next piece of the stored bytes into in; 0 when they are not there.
  auto next_piece = [&]() -> size_t {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
    if (n == 0 || !raw.ReadOn(in.data(), n)) return 0;
    left -= n;
    return n;
  };
  if (c.method == ZIP_CM_STORE) {
    while (left > 0) {
      const size_t n = next_piece();
      if (n == 0) return Decoded::kUnread;
      if (!emit(in.data(), n)) return ended;
    }
  } else {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return Decoded::kUnread;
    int result = Z_OK;
    while (result == Z_OK) {
      if (zs.avail_in == 0 && left > 0) {
        const size_t n = next_piece();
        if (n == 0) {
          ended = Decoded::kUnread;
          result = Z_ERRNO;
          break;
        }
        zs.next_in = reinterpret_cast<Bytef*>(in.data());
        zs.avail_in = static_cast<uInt>(n);
      }
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      result = inflate(&zs, Z_NO_FLUSH);
      const size_t produced = out.size() - zs.avail_out;
      if ((result == Z_OK || result == Z_STREAM_END) && produced > 0 &&
          !emit(out.data(), produced)) {
        result = Z_ERRNO;
      }
      if (result == Z_OK && produced == 0 && zs.avail_in == 0 && left == 0) {
        result = Z_DATA_ERROR;  // the data ends before the stream does
      }
    }
    inflateEnd(&zs);
    if (result == Z_ERRNO) return ended;
    if (result != Z_STREAM_END) return Decoded::kDamaged;
  }
  if (total != c.size || (c.crc_known && crc != c.crc)) {
    return Decoded::kDamaged;
  }
  return Decoded::kWhole;
}

// Extracts one member through DecodeStored into a pending file renamed in
// as target: a damaged or unreadable member leaves the folder as it was; a
// write that fails is recorded in failure, as ExtractMember does.
void StreamStored(RawArchive& raw, uint64_t data, const Candidate& c,
                  const std::string& target, ExtractFolder& folder,
                  std::vector<char>& in, std::vector<char>& out,
                  MemberFailure& failure) {
  int error_number = 0;
  std::unique_ptr<StagedFile> pending =
      folder.CreatePending(target, &error_number);
  if (!pending) {
    failure.Set(error_number, JoinNative(folder.path(), target));
    return;
  }
  const Decoded decoded = DecodeStored(raw, data, c, *pending, in, out,
                                       failure.failed, &error_number);
  if (decoded == Decoded::kWriteFailed) {
    failure.Set(error_number, JoinNative(folder.path(), target));
  }
  if (decoded != Decoded::kWhole) return;
  if (!pending->CommitAs(target, /*sync=*/false, &error_number) &&
      error_number == ENOSPC) {
    failure.Set(error_number, JoinNative(folder.path(), target));
  }
}

unsigned WorkerCount(const std::vector<Candidate>& members) {
  uint64_t bytes = 0;
  for (const Candidate& c : members) bytes += c.size;
  uint64_t by_size = std::max<uint64_t>(
      {1, bytes / kBytesPerWorker, members.size() / kMembersPerWorker});
  unsigned cores = UsableCores();
  return static_cast<unsigned>(std::min<uint64_t>(
      {by_size, cores, kMaxWorkers, std::max<size_t>(1, members.size())}));
}

// What extraction reads of an archive before it writes anything.
struct ArchivePlan {
  Archive archive;
  std::vector<Candidate> members;  // as PlanExtraction gives them
  std::vector<uint64_t> data_at;   // by member index, as MembersOverlap
};

// False when there is nothing to extract: no archive, no members, or
// members that overlap (damaged).
bool ReadArchivePlan(const std::string& archive_native, ArchivePlan* plan) {
  plan->archive = OpenArchive(archive_native);
  if (!plan->archive) return false;
  plan->members = PlanExtraction(plan->archive.get());
  if (plan->members.empty()) return false;
  return !MembersOverlap(archive_native, plan->archive.get(), &plan->data_at);
}

bool Streamable(const ArchivePlan& plan, const Candidate& c) {
  return (c.method == ZIP_CM_STORE || c.method == ZIP_CM_DEFLATE) &&
         c.index < plan.data_at.size() && plan.data_at[c.index] != kNoData;
}

// At most this many members are held decoded ahead (each holds an open
// file), and never more than a quarter of the files the process may open.
constexpr size_t kMaxAheadFiles = 2048;

// The way ExtractFlat writes the members, once the plan is made: ahead,
// when given, holds members decoded already. held: files made ahead take
// room (NeedsTheSpaceBack where the free-space check refuses).
void ExtractPlanned(const std::string& archive_native,
                    const std::string& dest_native, ArchivePlan& plan,
                    ExtractionAhead::State* ahead, bool held);

}  // namespace

// Members decoded ahead into files without a name, by a thread of its own.
struct ExtractionAhead::State {
  enum class Mark { kNot, kReady, kDamaged };

  std::string archive_native;
  std::string dest_native;
  FileFacts archive_facts;  // when the work began
  EntryInfo dest_info;
  std::unique_ptr<ExtractFolder> folder;
  ArchivePlan plan;
  bool planned = false;
  std::vector<Mark> marks;  // by member position in plan.members
  std::vector<std::unique_ptr<StagedFile>> files;
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};  // a file could not be made or written
  std::thread thread;

  ~State() {
    stop = true;
    Finish();
  }

  void Finish() {
    if (thread.joinable()) thread.join();
  }

  void Run() {
    planned = ReadArchivePlan(archive_native, &plan);
    if (!planned) return;
    const std::vector<Candidate>& members = plan.members;
    marks.assign(members.size(), Mark::kNot);
    files.resize(members.size());
    std::vector<size_t> order;
    for (size_t i = 0; i < members.size(); ++i) {
      if (Streamable(plan, members[i])) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return members[a].compressed_size > members[b].compressed_size;
    });
    const size_t budget =
        std::min<size_t>(kMaxAheadFiles, OpenFilesAllowed() / 4);
    if (order.size() > budget) order.resize(budget);
    std::atomic<size_t> next{0};
    auto work = [&] {
      RawArchive raw(archive_native);
      if (!raw.ok()) return;
      std::vector<char> in(kStoredPiece);
      std::vector<char> out(kReadBuffer);
      for (size_t n; (n = next.fetch_add(1)) < order.size();) {
        if (stop || failed) return;
        const size_t i = order[n];
        int error_number = 0;
        std::unique_ptr<StagedFile> file = folder->CreateUnnamed(&error_number);
        if (!file) {
          failed = true;
          return;
        }
        switch (DecodeStored(raw, plan.data_at[members[i].index], members[i],
                             *file, in, out, stop, &error_number)) {
          case Decoded::kWhole:
            marks[i] = Mark::kReady;
            files[i] = std::move(file);
            break;
          case Decoded::kDamaged:
            marks[i] = Mark::kDamaged;
            break;
          case Decoded::kUnread:
            break;
          case Decoded::kWriteFailed:
            failed = true;
            return;
        }
      }
    };
    HelperThreads helpers(WorkerCount(members), work);
    work();
  }

  // What was decoded is what extraction would decode now: the same archive,
  // unchanged, for the same folder.
  bool StillHolds(const std::string& archive, const std::string& dest) const {
    if (!planned || failed || archive != archive_native ||
        dest != dest_native) {
      return false;
    }
    FileFacts now;
    EntryInfo folder_now;
    return ReadFacts(archive, true, &now) == 0 && now == archive_facts &&
           Inspect(dest, true, &folder_now) == 0 &&
           folder_now.kind == EntryKind::kFolder &&
           folder_now.device == dest_info.device &&
           folder_now.id == dest_info.id;
  }
};

ExtractionAhead::ExtractionAhead(std::unique_ptr<State> state)
    : state_(std::move(state)) {}
ExtractionAhead::~ExtractionAhead() = default;
void ExtractionAhead::Drop() { state_.reset(); }

std::unique_ptr<ExtractionAhead> ExtractAhead(const std::string& archive_native,
                                              const std::string& dest_native) {
  if (!FastPathsEnabled()) return nullptr;
  auto state = std::make_unique<ExtractionAhead::State>();
  state->archive_native = archive_native;
  state->dest_native = dest_native;
  if (ReadFacts(archive_native, true, &state->archive_facts) != 0 ||
      state->archive_facts.kind != EntryKind::kFile ||
      Inspect(dest_native, true, &state->dest_info) != 0 ||
      state->dest_info.kind != EntryKind::kFolder) {
    return nullptr;
  }
  state->folder = ExtractFolder::Open(dest_native);
  if (!state->folder || !state->folder->TakesUnnamed()) return nullptr;
  ExtractionAhead::State* running = state.get();
  try {
    state->thread = std::thread([running] { running->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::make_unique<ExtractionAhead>(std::move(state));
}

void ExtractFlat(const std::string& archive_native,
                 const std::string& dest_native, ExtractionAhead* ahead,
                 ExtractionAhead* next) {
  ExtractionAhead::State* made = ahead != nullptr ? ahead->state() : nullptr;
  const bool held = made != nullptr || (next != nullptr && next->state());
  try {
    if (made != nullptr) {
      made->Finish();
      if (made->StillHolds(archive_native, dest_native)) {
        ExtractPlanned(archive_native, dest_native, made->plan, made, true);
        return;
      }
    }
    ArchivePlan plan;
    if (!ReadArchivePlan(archive_native, &plan)) return;
    ExtractPlanned(archive_native, dest_native, plan, nullptr, held);
  } catch (const NeedsTheSpaceBack&) {
    // The files made ahead take room that the check counts as taken: given
    // back, and the check made again, as without them.
    if (ahead != nullptr) ahead->Drop();
    if (next != nullptr) next->Drop();
    ExtractFlat(archive_native, dest_native);
  }
}

void ExtractFlat(const std::string& archive_native,
                 const std::string& dest_native) {
  ArchivePlan plan;
  if (!ReadArchivePlan(archive_native, &plan)) return;
  ExtractPlanned(archive_native, dest_native, plan, nullptr, false);
}

namespace {

void ExtractPlanned(const std::string& archive_native,
                    const std::string& dest_native, ArchivePlan& plan,
                    ExtractionAhead::State* ahead, bool held) {
  std::unique_ptr<ExtractFolder> folder = ExtractFolder::Open(dest_native);
  if (!folder) return;

  // A name that is there under another letter case is that file: it keeps
  // its spelling, as it would on Windows.
  // The archive itself, when it lies in the folder, is never replaced: it
  // is being read (Windows keeps a file in use, too).
  std::vector<std::string> bases;
  bases.reserve(plan.members.size());
  for (const Candidate& c : plan.members) bases.emplace_back(BaseName(c.name));
  std::vector<bool> there;
  std::vector<std::string> spellings = folder->ExistingSpellings(bases, &there);
  EntryInfo archive_info;
  const bool archive_known = Inspect(archive_native, true, &archive_info) == 0;
  auto is_archive = [&](const std::string& path) {
    EntryInfo info;
    return archive_known && Inspect(path, true, &info) == 0 &&
           info.kind == EntryKind::kFile &&
           info.device == archive_info.device && info.id == archive_info.id;
  };
  // Only an entry that is there can be the archive. origin: each member's
  // position in the plan.
  std::vector<Candidate> members;
  std::vector<std::string> targets;
  std::vector<size_t> origin;
  members.reserve(plan.members.size());
  for (size_t i = 0; i < plan.members.size(); ++i) {
    if (there[i] && is_archive(JoinNative(dest_native, spellings[i]))) continue;
    members.push_back(plan.members[i]);
    targets.push_back(std::move(spellings[i]));
    origin.push_back(i);
  }
  if (members.empty()) return;

  // What the members declare must fit, leaving free the smaller of 256 MiB
  // and 5% of the file system.
  uint64_t needed = 0;
  for (const Candidate& c : members) {
    needed = needed + c.size < needed ? UINT64_MAX : needed + c.size;
  }
  uint64_t available = 0, capacity = 0;
  if (FreeSpace(dest_native, &available, &capacity) == 0) {
    const uint64_t reserve = std::min(kKeepFreeAtMost, capacity / 20);
    if (available < reserve || needed > available - reserve) {
      if (held) throw NeedsTheSpaceBack();
      throw Error(Format(
          "Not enough disk space to unpack \"%s\": it needs %s, and %s must "
          "stay free, but only %s are free",
          {archive_native, SizeText(needed, "bytes"),
           SizeText(reserve, "bytes"), SizeText(available, "bytes")}));
    }
  }

  // Largest members first, so that no worker is left with a big one at the
  // end while the others wait.
  std::vector<size_t> order(members.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return members[a].compressed_size > members[b].compressed_size;
  });

  MemberFailure failure;
  // Members decoded ahead are linked in under their names now; a damaged
  // one is left out, as it would be. The others are extracted here.
  if (ahead != nullptr) {
    std::vector<size_t> rest;
    for (size_t i : order) {
      using Mark = ExtractionAhead::State::Mark;
      const Mark mark = ahead->marks[origin[i]];
      if (mark == Mark::kNot) {
        rest.push_back(i);
        continue;
      }
      if (mark == Mark::kDamaged || failure.failed) continue;
      int error_number = 0;
      if (!ahead->files[origin[i]]->CommitAs(targets[i], /*sync=*/false,
                                             &error_number) &&
          error_number == ENOSPC) {
        failure.Set(error_number, JoinNative(folder->path(), targets[i]));
      }
    }
    order = std::move(rest);
  }
  const unsigned workers = WorkerCount(members);
  if (failure.failed || order.empty()) {
    // Nothing more to write.
  } else if (workers <= 1 || !FastPathsEnabled()) {
    ExtractReopening(plan.archive.get(), archive_native, members, targets,
                     order, workers, *folder, failure);
  } else {
    // Each worker reads the stored bytes of the members it takes through
    // a file handle of its own, where the central directory (read once,
    // above) says they are, and inflates, checks and writes them. Members
    // of other methods than store and deflate this thread extracts first,
    // through the one archive handle, before it joins the workers.
    std::vector<size_t> streamed;
    std::vector<size_t> by_library;
    for (size_t i : order) {
      const Candidate& c = members[i];
      if (c.method != ZIP_CM_STORE && c.method != ZIP_CM_DEFLATE) {
        by_library.push_back(i);
      } else if (Streamable(plan, c)) {
        streamed.push_back(i);
      }
      // Otherwise its data is not in the file: nothing to extract.
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
      RawArchive raw(archive_native);
      if (!raw.ok()) return;
      std::vector<char> in(kStoredPiece);
      std::vector<char> out(kReadBuffer);
      for (size_t n; (n = next.fetch_add(1)) < streamed.size();) {
        if (failure.failed) return;
        const size_t i = streamed[n];
        StreamStored(raw, plan.data_at[members[i].index], members[i],
                     targets[i], *folder, in, out, failure);
      }
    };
    HelperThreads helpers(workers, work);
    std::vector<char> buffer(kReadBuffer);
    for (size_t i : by_library) {
      if (failure.failed) break;
      ExtractMember(plan.archive.get(), members[i], targets[i], *folder, buffer,
                    failure);
    }
    work();
    helpers.Join();
  }
  if (failure.failed)
    throw CannotCreateFile(failure.path, failure.error_number);
}

}  // namespace

std::optional<std::string> ReadMemberByBaseName(
    const std::string& archive_native, std::string_view base_name,
    uint64_t max_size, bool* too_large) {
  if (too_large != nullptr) *too_large = false;
  Archive archive = OpenArchive(archive_native);
  if (!archive) return std::nullopt;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = count - 1; i >= 0; --i) {
    Candidate c;
    if (!ReadCandidate(archive.get(), static_cast<zip_uint64_t>(i), &c) ||
        BaseName(c.name) != UnicodeName(base_name)) {
      continue;
    }
    if (c.size > max_size) {
      if (too_large != nullptr) *too_large = true;
      return std::nullopt;
    }
    Member file(zip_fopen_index(archive.get(), c.index, 0));
    if (!file) return std::nullopt;
    std::string bytes;
    std::vector<char> buffer(64 << 10);
    for (;;) {
      zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      bytes.append(buffer.data(), static_cast<size_t>(n));
      // More than it declares: damaged, and never held beyond that.
      if (bytes.size() > c.size) return std::nullopt;
    }
    if (bytes.size() != c.size) return std::nullopt;
    if (zip_fclose(file.release()) != 0) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

}  // namespace mirvald
