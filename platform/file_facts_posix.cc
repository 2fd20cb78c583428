/*
 * Reads the facts of entries through stat calls, walks trees, makes hard links and hashes
 * contents. Lookups by path, lookups in an open folder and the walk all convert through FactsOf,
 * so their facts can be compared with each other. The lookups report a missing entry as result 0
 * with default facts, and other failures as errno values.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/content_hash.h"
#include "platform/file_facts.h"
#include "platform/native_path.h"
#include "platform/posix_fd.h"

namespace mirvald {
namespace {

FileFacts FactsOf(const struct stat& st) {
  FileFacts f;
  if (S_ISREG(st.st_mode)) {
    f.kind = EntryKind::kFile;
    f.size = static_cast<uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    // A folder's size stays 0, whatever st_size holds.
    f.kind = EntryKind::kFolder;
  } else if (S_ISLNK(st.st_mode)) {
    f.kind = EntryKind::kLink;
    f.size = static_cast<uint64_t>(st.st_size);
  } else {
    f.kind = EntryKind::kOther;
  }
  // The cast comes before the multiplication, so a narrower time_t cannot overflow: 2 s and 5 ns
  // give 2000000005.
  f.modified_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.device = static_cast<uint64_t>(st.st_dev);
  f.id = static_cast<uint64_t>(st.st_ino);
  f.read_only = IsReadOnlyMode(st.st_mode);
  return f;
}

// Walks the folder open as dir_fd; prefix is its relative path with a
// trailing '/' (empty at the top).
bool WalkAt(int dir_fd, const std::string& prefix, const TreeVisitor& visit) {
  // On success the stream owns dir_fd and closedir closes it; on failure it is still ours to
  // close.
  DIR* d = fdopendir(dir_fd);
  if (d == nullptr) {
    close(dir_fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  // readdir gives no useful order; sorting the complete list gives the byte order that WalkTree
  // promises.
  std::sort(names.begin(), names.end());
  bool all = true;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry removed since the listing was read is left out without making the walk fail.
      if (errno == ENOENT) continue;
      all = false;
      continue;
    }
    const std::string relative = prefix + name;
    visit(relative, FactsOf(st));
    if (!S_ISDIR(st.st_mode)) continue;
    // If a link has taken the folder's place since fstatat, O_NOFOLLOW makes the open fail instead
    // of leading out of the tree.
    int child = openat(dirfd(d), name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // WalkAt closes child on every path. A failure is only noted, so the siblings are still
    // visited. This folder stays open meanwhile, which costs one descriptor for each level of
    // depth.
    if (child < 0 || !WalkAt(child, relative + "/", visit)) all = false;
  }
  closedir(d);
  return all;
}

}  // namespace

int ReadFacts(const std::string& path, bool follow, FileFacts* facts) {
  struct stat st;
  *facts = FileFacts();
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    // ENOTDIR means an element above is no folder, as in "a.txt/x" where a.txt is a file, so the
    // entry counts as missing.
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  }
  *facts = FactsOf(st);
  return 0;
}

std::vector<int> ReadFactsIn(const std::string& folder,
                             const std::vector<std::string>& names,
                             std::vector<FileFacts>* facts) {
  facts->assign(names.size(), FileFacts());
  std::vector<int> results(names.size(), 0);
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // Other names (and all, where the folder cannot be opened) go by path,
    // which gives their own errors.
    if (!dir.valid() || name.empty() || name.find('/') != std::string::npos) {
      results[i] = ReadFacts(JoinNative(folder, name), false, &(*facts)[i]);
      continue;
    }
    struct stat st;
    if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) results[i] = errno;
      continue;
    }
    (*facts)[i] = FactsOf(st);
  }
  return results;
}

bool WalkTree(const std::string& folder, const TreeVisitor& visit) {
  // Without O_NOFOLLOW, a link given as the top folder is entered, unlike links met below it.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  return WalkAt(fd, std::string(), visit);
}

int MakeHardLink(const std::string& existing, const std::string& new_name) {
  return link(existing.c_str(), new_name.c_str()) == 0 ? 0 : errno;
}

uint64_t NameCount(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_nlink);
}

int ReadFactsAndNames(const std::string& path, FileFacts* facts,
                      uint64_t* names) {
  struct stat st;
  *facts = FileFacts();
  *names = 0;
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  }
  *facts = FactsOf(st);
  *names = static_cast<uint64_t>(st.st_nlink);
  return 0;
}

std::optional<uint64_t> HashFileContent(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  ContentHash hash;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read took no bytes and is repeated; another error discards the partial
      // hash. Short reads are fine, since only 0 ends the loop.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    hash.Update(buffer.data(), static_cast<size_t>(n));
  }
  return hash.Digest();
}

}  // namespace mirvald
