#include "platform/zip.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/extract_folder.h"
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
// Below this much data per worker, another thread costs more than it saves.
constexpr uint64_t kBytesPerWorker = 4 << 20;
constexpr uint64_t kMembersPerWorker = 64;
constexpr unsigned kMaxWorkers = 8;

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

// Inflates one member into a pending file and renames it in as target. A
// read error (damaged data, CRC mismatch) leaves the folder as it was.
void ExtractMember(zip_t* archive, const Candidate& c,
                   const std::string& target, ExtractFolder& folder,
                   std::vector<char>& buffer) {
  Member file(zip_fopen_index(archive, c.index, 0));
  if (!file) return;
  std::unique_ptr<StagedFile> pending = folder.CreatePending();
  if (!pending) return;
  int error_number = 0;
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return;
    if (n == 0) break;
    if (!pending->Append(buffer.data(), static_cast<size_t>(n), &error_number))
      return;
    total += static_cast<uint64_t>(n);
  }
  if (total != c.size) return;
  if (zip_fclose(file.release()) != 0) return;
  pending->CommitAs(target, /*sync=*/false, &error_number);
}

// Same member as the plan saw, in an archive opened again by a worker.
bool SameMember(zip_t* archive, const Candidate& c) {
  zip_stat_t st;
  zip_stat_init(&st);
  return zip_stat_index(archive, c.index, ZIP_FL_ENC_RAW, &st) == 0 &&
         st.name != nullptr && c.raw_name == st.name;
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

}  // namespace

void ExtractFlat(const std::string& archive_native,
                 const std::string& dest_native) {
  Archive archive = OpenArchive(archive_native);
  if (!archive) return;
  std::vector<Candidate> members = PlanExtraction(archive.get());
  if (members.empty()) return;
  std::unique_ptr<ExtractFolder> folder = ExtractFolder::Open(dest_native);
  if (!folder) return;

  // A name that is there under another letter case is that file: it keeps
  // its spelling, as it would on Windows.
  // The archive itself, when it lies in the folder, is never replaced: it
  // is being read (Windows keeps a file in use, too).
  std::vector<std::string> targets;
  targets.reserve(members.size());
  EntryInfo archive_info;
  const bool archive_known = Inspect(archive_native, true, &archive_info) == 0;
  auto is_archive = [&](const std::string& path) {
    EntryInfo info;
    return archive_known && Inspect(path, true, &info) == 0 &&
           info.kind == EntryKind::kFile &&
           info.device == archive_info.device && info.id == archive_info.id;
  };
  for (size_t i = 0; i < members.size();) {
    std::string target =
        folder->ExistingSpelling(std::string(BaseName(members[i].name)));
    if (is_archive(JoinNative(dest_native, target))) {
      members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    targets.push_back(std::move(target));
    ++i;
  }
  if (members.empty()) return;

  // Largest members first, so that no worker is left with a big one at the
  // end while the others wait.
  std::vector<size_t> order(members.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return members[a].compressed_size > members[b].compressed_size;
  });

  std::atomic<size_t> next{0};
  auto work = [&](zip_t* own) {
    std::vector<char> buffer(kReadBuffer);
    for (size_t i; (i = next.fetch_add(1)) < order.size();) {
      const Candidate& c = members[order[i]];
      ExtractMember(own, c, targets[order[i]], *folder, buffer);
    }
  };
  auto reopened_work = [&]() {
    // Each thread reads through an archive handle of its own.
    Archive own = OpenArchive(archive_native);
    if (!own) return;
    std::vector<char> buffer(kReadBuffer);
    for (size_t i; (i = next.fetch_add(1)) < order.size();) {
      const Candidate& c = members[order[i]];
      if (!SameMember(own.get(), c)) continue;
      ExtractMember(own.get(), c, targets[order[i]], *folder, buffer);
    }
  };

  std::vector<std::thread> helpers;
  unsigned workers = WorkerCount(members);
  for (unsigned w = 1; w < workers; ++w) {
    try {
      helpers.emplace_back(reopened_work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(archive.get());
  for (std::thread& t : helpers) t.join();
}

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
