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
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "formats/crc32.h"
#include "formats/pending_names.h"
#include "formats/zip_directory.h"
#include "platform/error.h"
#include "platform/extract_folder.h"
#include "platform/fast_paths.h"
#include "platform/file_facts.h"
#include "platform/helper_threads.h"
#include "platform/name_rules.h"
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
// zip writes what it reads from a pipe or a device as a member of that
// type, holding the data read.
constexpr uint32_t kUnixPipe = 0010000;
constexpr uint32_t kUnixCharacterDevice = 0020000;
constexpr uint32_t kUnixBlockDevice = 0060000;

constexpr size_t kReadBuffer = 1 << 20;
// Stored bytes are read in pieces of this size.
constexpr size_t kStoredPiece = 256 << 10;
// Below this much data per worker, another thread costs more than it saves.
constexpr uint64_t kBytesPerWorker = 4 << 20;
constexpr uint64_t kMembersPerWorker = 64;
constexpr unsigned kMaxWorkers = 8;
constexpr uint64_t kKeepFreeAtMost = uint64_t{256} << 20;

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

// A member that extraction would write (or, damaged, leave out).
using Candidate = ZipEntry;

// Whether the entry is a file with a usable base name: directory entries,
// empty, '.' and '..' base names, names holding NUL, links, sockets and unknown
// types of Unix archives, and encrypted members are not. Pipes and devices are
// files.
bool IsCandidate(const ZipEntry& e) {
  std::string_view base = BaseName(e.name);
  if (base.empty() || base == "." || base == ".." || e.encrypted() ||
      e.name.find('\0') != std::string::npos) {
    return false;
  }
  if (e.opsys != ZIP_OPSYS_UNIX) return true;
  const uint32_t type = (e.attributes >> 16) & kUnixTypeMask;
  return type == 0 || type == kUnixRegular || type == kUnixPipe ||
         type == kUnixCharacterDevice || type == kUnixBlockDevice;
}

// The members to write: for each base name (letter case aside, as the
// Windows file system sees names) only the last member that carries it, in
// archive order.
std::vector<Candidate> PlanExtraction(std::vector<ZipEntry>& entries) {
  std::vector<Candidate> members;
  std::unordered_map<std::string, size_t> by_base;
  for (ZipEntry& e : entries) {
    if (!IsCandidate(e)) continue;
    std::string key = FoldedName(BaseName(e.name));
    auto [it, added] = by_base.try_emplace(std::move(key), members.size());
    if (added) {
      members.push_back(std::move(e));
    } else {
      members[it->second] = std::move(e);
    }
  }
  return members;
}

bool Streamable(const Candidate& c) {
  return !c.damaged && (c.method == ZIP_CM_STORE || c.method == ZIP_CM_DEFLATE);
}

// Where bytes of a member go; false (with *error_number set) when a write
// fails.
using Sink = std::function<bool(const char*, size_t, int*)>;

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

// How decoding a member's stored bytes ended.
enum class Decoded {
  kWhole,        // all of it written and checked
  kDamaged,      // its data is damaged: more or less than it declares, a
                 // CRC mismatch, a broken deflate stream
  kUnread,       // its stored bytes could not be read, or it was stopped
  kWriteFailed,  // a write failed (*error_number set)
};

// Streams a member's stored bytes (compressed) from the archive file
// through inflate (or as they are) into sink, and checks size and CRC.
// Stops early, as unread, once *stop is set.
Decoded DecodeStored(ZipFile& raw, const Candidate& c, const Sink& sink,
                     std::vector<char>& in, std::vector<char>& out,
                     const std::atomic<bool>& stop, int* error_number) {
  if (!raw.Seek(c.data)) return Decoded::kUnread;
  uint32_t crc = 0;
  uint64_t total = 0;
  Decoded ended = Decoded::kWhole;
  auto emit = [&](const char* bytes, size_t size) {
    total += size;
    if (total > c.size) {  // damaged: never kept beyond it
      ended = Decoded::kDamaged;
      return false;
    }
    crc = Crc32(crc, bytes, size);
    if (!sink(bytes, size, error_number)) {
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
  if (total != c.size || crc != c.crc) return Decoded::kDamaged;
  return Decoded::kWhole;
}

// Members of other methods than store and deflate, decoded by libzip where
// it reads the archive and sees the member as the directory does, with the
// same checks of size and CRC.
Decoded DecodeByLibrary(zip_t* archive, const Candidate& c, const Sink& sink,
                        std::vector<char>& buffer,
                        const std::atomic<bool>& stop, int* error_number) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (archive == nullptr ||
      zip_stat_index(archive, c.index, ZIP_FL_ENC_RAW, &st) != 0 ||
      st.name == nullptr || c.raw_name != st.name ||
      (st.valid & ZIP_STAT_SIZE) == 0 || st.size != c.size ||
      (st.valid & ZIP_STAT_CRC) == 0 || st.crc != c.crc) {
    return Decoded::kUnread;
  }
  Member file(zip_fopen_index(archive, c.index, 0));
  if (!file) return Decoded::kUnread;
  uint32_t crc = 0;
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return Decoded::kDamaged;
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > c.size) return Decoded::kDamaged;  // never kept beyond it
    crc = Crc32(crc, buffer.data(), static_cast<size_t>(n));
    if (!sink(buffer.data(), static_cast<size_t>(n), error_number)) {
      return Decoded::kWriteFailed;
    }
    if (stop) return Decoded::kUnread;
  }
  if (total != c.size || crc != c.crc) return Decoded::kDamaged;
  if (zip_fclose(file.release()) != 0) return Decoded::kDamaged;
  return Decoded::kWhole;
}

// One thread's way into an archive: the file for stored bytes, libzip
// (opened when first needed) for the other methods.
class MemberReader {
 public:
  explicit MemberReader(const std::string& archive_native)
      : path_(archive_native), raw_(archive_native) {}
  bool ok() const { return raw_.ok(); }

  // Every member, whichever way it is read, with the same checks; a
  // damaged one is never read.
  Decoded Decode(const Candidate& c, const Sink& sink,
                 const std::atomic<bool>& stop, int* error_number) {
    if (c.damaged) return Decoded::kDamaged;
    if (Streamable(c)) {
      if (in_.empty()) {
        in_.resize(kStoredPiece);
        out_.resize(kReadBuffer);
      }
      return DecodeStored(raw_, c, sink, in_, out_, stop, error_number);
    }
    if (!library_opened_) {
      library_opened_ = true;
      library_ = OpenArchive(path_);
    }
    if (out_.empty()) out_.resize(kReadBuffer);
    return DecodeByLibrary(library_.get(), c, sink, out_, stop, error_number);
  }

 private:
  std::string path_;
  ZipFile raw_;
  bool library_opened_ = false;
  Archive library_;
  std::vector<char> in_;
  std::vector<char> out_;
};

// Extracts one member into a pending file renamed in as target: a damaged
// or unreadable member leaves the folder as it was; a write that fails
// (a full disk) removes the partial file and is recorded in failure.
void ExtractMember(MemberReader& reader, const Candidate& c,
                   const std::string& target, ExtractFolder& folder,
                   MemberFailure& failure) {
  if (c.damaged) return;
  int error_number = 0;
  std::unique_ptr<StagedFile> pending =
      folder.CreatePending(target, &error_number);
  if (!pending) {
    failure.Set(error_number, JoinNative(folder.path(), target));
    return;
  }
  StagedFile* file = pending.get();
  const Decoded decoded = reader.Decode(
      c,
      [file](const char* bytes, size_t size, int* error) {
        return file->Append(bytes, size, error);
      },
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
  std::vector<Candidate> members;  // as PlanExtraction gives them
};

// False when there is nothing to extract: no archive, no members, or
// members that overlap (damaged).
bool ReadArchivePlan(const std::string& archive_native, ArchivePlan* plan) {
  ZipFile file(archive_native);
  std::optional<ZipDirectory> directory = ReadZipDirectory(file);
  if (!directory || directory->overlapping) return false;
  plan->members = PlanExtraction(directory->entries);
  return !plan->members.empty();
}

// At most this many members are held decoded ahead (each holds an open
// file), and never more than a quarter of the files the process may open.
constexpr size_t kMaxAheadFiles = 2048;

// The way ExtractFlat writes the members (taken from plan), once the plan
// is made: ahead, when given, holds members decoded already. held: files
// made ahead take room (NeedsTheSpaceBack where the free-space check
// refuses).
// later, when given, takes the naming of the members decoded ahead where
// it can be left to a thread (see ExtractFlatNamingLater).
void ExtractPlanned(const std::string& archive_native,
                    const std::string& dest_native, ArchivePlan& plan,
                    ExtractionAhead::State* ahead, bool held,
                    std::unique_ptr<PendingNames>* later = nullptr,
                    const std::vector<std::string>* order = nullptr);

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
      if (Streamable(members[i])) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return members[a].compressed_size > members[b].compressed_size;
    });
    const size_t budget =
        std::min<size_t>(kMaxAheadFiles, OpenFilesAllowed() / 4);
    if (order.size() > budget) order.resize(budget);
    std::atomic<size_t> next{0};
    auto work = [&] {
      MemberReader reader(archive_native);
      if (!reader.ok()) return;
      for (size_t n; (n = next.fetch_add(1)) < order.size();) {
        if (stop || failed) return;
        const size_t i = order[n];
        int error_number = 0;
        std::unique_ptr<StagedFile> file = folder->CreateUnnamed(&error_number);
        if (!file) {
          failed = true;
          return;
        }
        StagedFile* into = file.get();
        switch (reader.Decode(
            members[i],
            [into](const char* bytes, size_t size, int* error) {
              return into->Append(bytes, size, error);
            },
            stop, &error_number)) {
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

std::unique_ptr<PendingNames> ExtractFlatNamingLater(
    const std::string& archive_native, const std::string& dest_native,
    ExtractionAhead* ahead, ExtractionAhead* next,
    const std::vector<std::string>& order) {
  ExtractionAhead::State* made = ahead != nullptr ? ahead->state() : nullptr;
  if (made == nullptr) {
    ExtractFlat(archive_native, dest_native, ahead, next);
    return nullptr;
  }
  const bool held = true;
  try {
    made->Finish();
    if (made->StillHolds(archive_native, dest_native)) {
      std::unique_ptr<PendingNames> later;
      ExtractPlanned(archive_native, dest_native, made->plan, made, held,
                     &later, &order);
      return later;
    }
  } catch (const NeedsTheSpaceBack&) {
    // As ExtractFlat: the check is made again without the files made ahead.
    ahead->Drop();
    if (next != nullptr) next->Drop();
    ExtractFlat(archive_native, dest_native);
    return nullptr;
  }
  ExtractFlat(archive_native, dest_native, ahead, next);
  return nullptr;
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

// Where the members' names differ without regard to case: hands the
// naming of those decoded whole ahead to *later, those that order (folded
// names and patterns) gives first in its order, and returns true.
bool NameLater(ExtractionAhead::State* ahead,
               const std::vector<Candidate>& members,
               std::vector<std::string>& targets,
               const std::vector<size_t>& origin, const std::string& folder,
               const std::vector<std::string>& order,
               std::unique_ptr<PendingNames>* later) {
  using Mark = ExtractionAhead::State::Mark;
  std::map<std::string, size_t> rank;  // of names
  std::vector<std::pair<size_t, std::string_view>> patterns;
  for (size_t r = 0; r < order.size(); ++r) {
    if (HasWildcard(order[r])) {
      patterns.emplace_back(r, order[r]);
    } else {
      rank.emplace(order[r], r);
    }
  }
  std::vector<std::pair<size_t, size_t>> ranked;  // (rank, member)
  std::set<std::string> seen;
  std::vector<std::string> folded(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const Mark mark = ahead->marks[origin[i]];
    folded[i] = FoldedName(targets[i]);
    if (!seen.insert(folded[i]).second) return false;
    if (mark != Mark::kReady) continue;
    auto it = rank.find(folded[i]);
    size_t first = it != rank.end() ? it->second : order.size();
    for (const auto& [r, pattern] : patterns) {
      if (r >= first) break;
      if (WildcardMatch(pattern, targets[i])) first = r;
    }
    ranked.emplace_back(first, i);
  }
  std::stable_sort(
      ranked.begin(), ranked.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PendingNames::File> files;
  files.reserve(ranked.size());
  for (const auto& [unused, i] : ranked) {
    files.push_back({std::move(ahead->files[origin[i]]), targets[i],
                     std::move(folded[i]), JoinNative(folder, targets[i])});
  }
  *later = std::make_unique<PendingNames>(std::move(files));
  return true;
}

void ExtractPlanned(const std::string& archive_native,
                    const std::string& dest_native, ArchivePlan& plan,
                    ExtractionAhead::State* ahead, bool held,
                    std::unique_ptr<PendingNames>* later,
                    const std::vector<std::string>* order_hint) {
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
    members.push_back(std::move(plan.members[i]));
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
  // Members decoded ahead are linked in under their names now, or by a
  // thread of their own while the others are extracted here and after; a
  // damaged one is left out, as it would be.
  const bool naming_later = ahead != nullptr && later != nullptr &&
                            NameLater(ahead, members, targets, origin,
                                      folder->path(), *order_hint, later);
  if (ahead != nullptr) {
    std::vector<size_t> rest;
    for (size_t i : order) {
      using Mark = ExtractionAhead::State::Mark;
      const Mark mark = ahead->marks[origin[i]];
      if (mark == Mark::kNot) {
        rest.push_back(i);
        continue;
      }
      if (naming_later || mark == Mark::kDamaged || failure.failed) continue;
      int error_number = 0;
      if (!ahead->files[origin[i]]->CommitAs(targets[i], /*sync=*/false,
                                             &error_number) &&
          error_number == ENOSPC) {
        failure.Set(error_number, JoinNative(folder->path(), targets[i]));
      }
    }
    order = std::move(rest);
  }
  // Each worker reads the members it takes through a handle of its own, in
  // the one way every path reads them (MemberReader), and checks and
  // writes them.
  const unsigned workers = FastPathsEnabled() ? WorkerCount(members) : 1;
  if (!failure.failed && !order.empty()) {
    std::atomic<size_t> next{0};
    auto work = [&] {
      MemberReader reader(archive_native);
      if (!reader.ok()) return;
      for (size_t n; (n = next.fetch_add(1)) < order.size();) {
        if (failure.failed) return;
        const size_t i = order[n];
        ExtractMember(reader, members[i], targets[i], *folder, failure);
      }
    };
    HelperThreads helpers(workers, work);
    work();
    helpers.Join();
  }
  if (failure.failed)
    throw CannotCreateFile(failure.path, failure.error_number);
}

}  // namespace

namespace {

// The member ReadMemberByBaseName reads, decoded and checked whole: its
// first keep bytes; nullopt where it declares more than max_size (then
// *too_large) or is damaged.
std::optional<std::string> ReadMember(
    const std::string& archive_native, std::string_view base_name,
    uint64_t max_size, size_t keep, bool* too_large, bool* more,
    std::vector<std::string>* names = nullptr) {
  if (too_large != nullptr) *too_large = false;
  if (more != nullptr) *more = false;
  if (names != nullptr) names->clear();
  ZipFile file(archive_native);
  std::optional<ZipDirectory> directory = ReadZipDirectory(file);
  if (!directory || directory->overlapping) return std::nullopt;
  if (names != nullptr) {
    std::vector<ZipEntry> entries = directory->entries;
    for (const Candidate& c : PlanExtraction(entries)) {
      if (!c.damaged) names->emplace_back(BaseName(c.name));
    }
  }
  const std::string wanted = UnicodeName(base_name);
  for (size_t i = directory->entries.size(); i-- > 0;) {
    const Candidate& c = directory->entries[i];
    if (!IsCandidate(c) || BaseName(c.name) != wanted) continue;
    if (c.size > max_size) {
      if (too_large != nullptr) *too_large = true;
      return std::nullopt;
    }
    MemberReader reader(archive_native);
    std::string bytes;
    bool cut = false;
    const std::atomic<bool> never{false};
    int error_number = 0;
    const Decoded decoded = reader.Decode(
        c,
        [&](const char* data, size_t size, int*) {
          const size_t room = keep - bytes.size();
          if (size > room) cut = true;
          bytes.append(data, size < room ? size : room);
          return true;
        },
        never, &error_number);
    if (decoded != Decoded::kWhole) return std::nullopt;
    if (more != nullptr) *more = cut;
    return bytes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadMemberByBaseName(
    const std::string& archive_native, std::string_view base_name,
    uint64_t max_size, bool* too_large) {
  return ReadMember(archive_native, base_name, max_size, SIZE_MAX, too_large,
                    nullptr);
}

std::optional<std::string> ReadMemberAndBaseNames(
    const std::string& archive_native, std::string_view base_name,
    uint64_t max_size, std::vector<std::string>* names) {
  return ReadMember(archive_native, base_name, max_size, SIZE_MAX, nullptr,
                    nullptr, names);
}

std::optional<std::string> ReadMemberHead(const std::string& archive_native,
                                          std::string_view base_name,
                                          size_t max_size, bool* more) {
  return ReadMember(archive_native, base_name, UINT64_MAX, max_size, nullptr,
                    more);
}

std::vector<std::string> MemberBaseNames(const std::string& archive_native) {
  std::vector<std::string> names;
  ZipFile file(archive_native);
  std::optional<ZipDirectory> directory = ReadZipDirectory(file);
  if (!directory || directory->overlapping) return names;
  for (const Candidate& c : PlanExtraction(directory->entries)) {
    if (!c.damaged) names.emplace_back(BaseName(c.name));
  }
  return names;
}

}  // namespace mirvald
