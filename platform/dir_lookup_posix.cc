// Finding names without regard to case on a case-sensitive file system,
// through folded listings of the folders that are kept current with inotify.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dir_lookup.h"
#include "platform/name_rules.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace mirvald {
namespace {

// The names of one folder, grouped by their folded form.
class Listing {
 public:
  void Add(std::string_view name) {
    std::vector<std::string>& spellings = names_[FoldedName(name)];
    if (std::find(spellings.begin(), spellings.end(), name) ==
        spellings.end()) {
      spellings.emplace_back(name);
    }
  }

  void Remove(std::string_view name) {
    auto it = names_.find(FoldedName(name));
    if (it == names_.end()) return;
    std::erase(it->second, name);
    if (it->second.empty()) names_.erase(it);
  }

  std::optional<std::string> Find(std::string_view name) const {
    auto it = names_.find(FoldedName(name));
    if (it == names_.end()) return std::nullopt;
    return *std::min_element(it->second.begin(), it->second.end());
  }

  // As FindEntryNoCase answers: the exact spelling when it is there, else
  // as Find.
  std::optional<std::string> FindExactFirst(const std::string& name) const {
    auto it = names_.find(FoldedName(name));
    if (it == names_.end()) return std::nullopt;
    if (std::find(it->second.begin(), it->second.end(), name) !=
        it->second.end()) {
      return name;
    }
    return *std::min_element(it->second.begin(), it->second.end());
  }

  // The names that pattern matches: only those whose folded form starts
  // with the pattern's literal lead are looked at.
  std::vector<std::string> Matches(std::string_view pattern) const {
    std::string lead = FoldedName(pattern);
    if (lead.ends_with(".*")) lead.resize(lead.size() - 2);
    lead.resize(std::min(lead.size(), lead.find_first_of("*?")));
    std::vector<std::string> found;
    for (auto it = names_.lower_bound(lead);
         it != names_.end() && it->first.starts_with(lead); ++it) {
      for (const std::string& name : it->second) {
        if (WildcardMatch(pattern, name)) found.push_back(name);
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Reads the folder; false when it cannot be read.
  bool Read(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      Add(e->d_name);
    }
    closedir(d);
    return true;
  }

 private:
  // Ordered, so that the names with one lead are found together.
  std::map<std::string, std::vector<std::string>> names_;
};

// Folded listings of recently searched folders. Each cached folder carries
// an inotify watch; the queued events are applied before every use, so a
// listing reflects every change that finished before the lookup, by this
// process or any other. A folder is re-read when its path now leads to
// another inode, and dropped when it is deleted, moved or unmounted, or when
// the event queue overflowed. Without inotify (or beyond the watch limit)
// folders are read on every lookup: slower, equally correct.
class ListingCache {
 public:
  static ListingCache& Instance() {
    // Never destroyed: lookups may run during static destruction.
    static ListingCache* cache = new ListingCache;
    return *cache;
  }

  std::optional<std::string> Find(const std::string& dir,
                                  std::string_view name) {
    std::lock_guard<std::mutex> lock(mu_);
    bool readable = true;
    if (const Listing* kept = Kept(dir, &readable)) return kept->Find(name);
    if (!readable) return std::nullopt;
    Listing once;
    if (!once.Read(dir)) return std::nullopt;
    return once.Find(name);
  }

  // Each name's spelling from the kept listing; nullopt when the folder
  // has none (the caller looks name by name).
  std::optional<std::vector<std::optional<std::string>>> FindAll(
      const std::string& dir, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(mu_);
    bool readable = true;
    const Listing* kept = Kept(dir, &readable);
    if (kept == nullptr) {
      if (readable) return std::nullopt;
      return std::vector<std::optional<std::string>>(names.size());
    }
    std::vector<std::optional<std::string>> found;
    found.reserve(names.size());
    for (const std::string& name : names) {
      found.push_back(kept->FindExactFirst(name));
    }
    return found;
  }

  void ForgetBelow(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Entry*> gone;
    for (auto& [path, entry] : by_path_) {
      if (IsWithinNative(path, dir)) gone.push_back(entry.get());
    }
    for (Entry* entry : gone) Drop(entry);
  }

  std::optional<std::vector<std::string>> Matches(const std::string& dir,
                                                  std::string_view pattern) {
    std::lock_guard<std::mutex> lock(mu_);
    bool readable = true;
    if (const Listing* kept = Kept(dir, &readable)) {
      return kept->Matches(pattern);
    }
    return std::nullopt;
  }

 private:
  // The kept listing of dir, made when it is not there yet; null when the
  // folder cannot be watched, or is no folder (then *readable is false).
  // Called with mu_ held.
  const Listing* Kept(const std::string& dir, bool* readable) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *readable = false;
      return nullptr;
    }
    Drain();
    auto it = by_path_.find(dir);
    if (it != by_path_.end() &&
        (it->second->dev != st.st_dev || it->second->ino != st.st_ino)) {
      Drop(it->second.get());
      it = by_path_.end();
    }
    if (it == by_path_.end()) {
      std::unique_ptr<Entry> entry = Watch(dir, st);
      if (!entry) return nullptr;
      by_wd_[entry->wd] = entry.get();
      it = by_path_.emplace(dir, std::move(entry)).first;
    }
    it->second->last_use = ++clock_;
    return &it->second->listing;
  }

  struct Entry {
    std::string path;
    dev_t dev;
    ino_t ino;
    int wd;
    uint64_t last_use;
    Listing listing;
  };

  // The folders a launch works in at once, the work folder among them; each
  // holds a watch (the system allows thousands).
  static constexpr size_t kMaxFolders = 1024;
  static constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;

  ListingCache() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

  // A new watched, read listing of dir; null when the folder cannot be
  // watched (the caller reads it once instead) or read.
  std::unique_ptr<Entry> Watch(const std::string& dir, const struct stat& st) {
    if (fd_ < 0) return nullptr;
    if (by_path_.size() >= kMaxFolders) DropLeastRecent();
    int wd = inotify_add_watch(fd_, dir.c_str(), kMask);
    if (wd < 0) return nullptr;
    // The same folder under another path already holds this watch.
    if (by_wd_.count(wd) != 0) return nullptr;
    struct stat now;
    auto entry = std::make_unique<Entry>();
    // Events from here on are applied to the listing; those that the
    // reading already saw change nothing when applied again.
    if (stat(dir.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino || !entry->listing.Read(dir)) {
      inotify_rm_watch(fd_, wd);
      return nullptr;
    }
    entry->path = dir;
    entry->dev = st.st_dev;
    entry->ino = st.st_ino;
    entry->wd = wd;
    return entry;
  }

  // Applies the queued change events to the cached listings.
  void Drain() {
    if (fd_ < 0) return;
    for (;;) {
      ssize_t n = read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      // Room left for the longest event: the queue held no more.
      const bool all =
          static_cast<size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <=
          buffer_.size();
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(&buffer_[at]);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
          DropAll();
          continue;
        }
        auto w = by_wd_.find(ev->wd);
        if (w == by_wd_.end()) continue;
        Entry* entry = w->second;
        if (ev->mask &
            (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          Drop(entry);
          continue;
        }
        if (ev->len == 0) continue;
        std::string_view name(ev->name, strnlen(ev->name, ev->len));
        if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
          entry->listing.Add(name);
        } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
          entry->listing.Remove(name);
        }
      }
      if (all) return;
    }
  }

  void Drop(Entry* entry) {
    inotify_rm_watch(fd_, entry->wd);
    by_wd_.erase(entry->wd);
    by_path_.erase(entry->path);
  }

  void DropAll() {
    for (auto& [path, entry] : by_path_) inotify_rm_watch(fd_, entry->wd);
    by_wd_.clear();
    by_path_.clear();
  }

  void DropLeastRecent() {
    auto oldest = std::min_element(
        by_path_.begin(), by_path_.end(), [](const auto& a, const auto& b) {
          return a.second->last_use < b.second->last_use;
        });
    if (oldest != by_path_.end()) Drop(oldest->second.get());
  }

  std::mutex mu_;
  int fd_;
  uint64_t clock_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Entry>> by_path_;
  std::unordered_map<int, Entry*> by_wd_;
  alignas(inotify_event) std::array<char, 64 * 1024> buffer_;
};

}  // namespace

std::optional<std::string> FindEntryNoCase(const std::string& native_dir,
                                           std::string_view name) {
  const std::string exact = JoinNative(native_dir, name);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  if (errno != ENOENT) return std::nullopt;
  return ListingCache::Instance().Find(native_dir, name);
}

namespace {

// A name that a folder's listing holds as it is: one element that the
// system takes.
bool ListedAsIs(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.size() <= NAME_MAX && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::vector<std::optional<std::string>> FindEntriesNoCase(
    const std::string& native_dir, const std::vector<std::string>& names) {
  std::vector<std::string> plain;
  for (const std::string& name : names) {
    if (ListedAsIs(name)) plain.push_back(name);
  }
  std::optional<std::vector<std::optional<std::string>>> kept =
      ListingCache::Instance().FindAll(native_dir, plain);
  std::vector<std::optional<std::string>> found;
  found.reserve(names.size());
  size_t next = 0;
  for (const std::string& name : names) {
    if (kept && ListedAsIs(name)) {
      found.push_back(std::move((*kept)[next++]));
    } else {
      found.push_back(FindEntryNoCase(native_dir, name));
    }
  }
  return found;
}

bool SpelledAsOnDisk(const std::string& native_path) {
  struct stat st;
  return lstat(native_path.c_str(), &st) == 0;
}

std::optional<std::vector<std::string>> KeptMatches(
    const std::string& native_dir, std::string_view pattern) {
  return ListingCache::Instance().Matches(native_dir, pattern);
}

void ForgetListingsBelow(const std::string& native) {
  ListingCache::Instance().ForgetBelow(native);
}

}  // namespace mirvald
