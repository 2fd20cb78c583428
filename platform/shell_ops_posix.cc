// The shell's delete, copy and move of files and folder trees.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_lookup_posix.h"
#include "platform/file_copy_posix.h"
#include "platform/game_folder.h"
#include "platform/shell_ops.h"
#include "platform/text.h"

namespace mirvald {
namespace {

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

// A name split after its last separator: "A\B\*.txt" -> "A\B\", "*.txt".
struct SplitName {
  std::string_view folder;
  std::string_view last;
};

SplitName SplitLast(std::string_view name) {
  size_t sep = name.find_last_of("\\/");
  if (sep == std::string_view::npos) return {std::string_view(), name};
  return {name.substr(0, sep + 1), name.substr(sep + 1)};
}

// '*' any run of characters, '?' one character, letters without regard to
// case.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As Windows matches: a pattern ending in ".*" also takes names without that
// last extension, so "*.*" takes every name.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  return pattern.ends_with(".*") &&
         GlobMatch(pattern.substr(0, pattern.size() - 2), name);
}

// The entries of a folder, sorted by their bytes; empty when unreadable.
std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 &&
          std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// path is the folder `outer` itself or lies inside it.
bool IsWithin(const std::string& path, const std::string& outer) {
  if (path == outer || outer == "/") return true;
  return path.size() > outer.size() && path.starts_with(outer) &&
         path[outer.size()] == '/';
}

// The native folder of a name's folder part; an empty part is the game
// folder.
std::optional<std::string> ResolveFolderPart(const GameFolder& dir,
                                             std::string_view folder) {
  if (folder.empty()) return dir.root();
  return dir.Resolve(folder);
}

// Copies a symbolic link as a link: a new link beside `to`, renamed onto it.
int CopyLink(const std::string& from, const std::string& to, bool replace) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return errno;
  std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
  ssize_t n = readlink(from.c_str(), target.data(), target.size());
  if (n < 0) return errno;
  target.resize(static_cast<size_t>(n));
  const std::string temp = TempNameBeside(to, "-link" + UniqueNamePart());
  if (symlink(target.c_str(), temp.c_str()) != 0) return errno;
  int result = 0;
  if (replace) {
    if (rename(temp.c_str(), to.c_str()) != 0) result = errno;
  } else if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(),
                       RENAME_NOREPLACE) != 0) {
    result = errno;
  }
  if (result != 0) unlink(temp.c_str());
  return result;
}

// Renames, failing with EEXIST when `to` exists (unless replace).
int Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (Exists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// One copy or move: the source entries are listed first (so the total size
// is known and the operation never sees its own output), then carried out
// in order, folders before their content.
class Transfer {
 public:
  Transfer(bool move, ShellPrompt& prompt) : move_(move), prompt_(prompt) {}

  // Plans the entry `source` to arrive as target_folder/name.
  void Add(const std::string& source, const std::string& target_folder,
           const std::string& name) {
    Plan(source, -1, name, target_folder);
  }

  void Run() {
    if (!Report()) return;
    for (size_t i = 0; i < items_.size() && !cancelled_; ++i) {
      RunItem(items_[i]);
      if (cancelled_) break;
      done_ += items_[i].size;
      if (!Report()) break;
    }
    if (move_ && !cancelled_) {
      // Folders whose content went elsewhere piece by piece go when empty;
      // what was kept (skipped files) keeps its folders.
      for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i].kind == Kind::kFolder &&
            items_[i].state == State::kMerged) {
          rmdir(items_[i].source.c_str());
        }
      }
    }
  }

 private:
  enum class Kind { kFile, kLink, kFolder, kOther };
  enum class State {
    kPending,
    kSkipped,  // left alone, and for a folder its content too
    kMerged,   // a folder at the target that the content goes into
    kWhole,    // moved with everything in it
    kDone,
  };

  struct Item {
    std::string source;
    int parent;                 // index of the folder item, -1 at the top
    std::string name;           // name at the target
    std::string target_folder;  // top-level items only
    Kind kind;
    uint64_t size;
    dev_t dev;
    ino_t ino;
    State state = State::kPending;
    std::string target;  // where a folder item went
  };

  void Plan(const std::string& source, int parent, const std::string& name,
            const std::string& target_folder) {
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return;
    Item item;
    item.source = source;
    item.parent = parent;
    item.name = name;
    item.target_folder = target_folder;
    item.kind = Kind::kOther;
    item.size = 0;
    item.dev = st.st_dev;
    item.ino = st.st_ino;
    if (S_ISREG(st.st_mode)) {
      item.kind = Kind::kFile;
      item.size = static_cast<uint64_t>(st.st_size);
      total_ += item.size;
    } else if (S_ISLNK(st.st_mode)) {
      item.kind = Kind::kLink;
    } else if (S_ISDIR(st.st_mode)) {
      item.kind = Kind::kFolder;
    }
    items_.push_back(std::move(item));
    if (S_ISDIR(st.st_mode)) {
      const int index = static_cast<int>(items_.size() - 1);
      for (const std::string& child : ListFolder(source)) {
        Plan(JoinNative(source, child), index, child, std::string());
      }
    }
  }

  // Progress with what is done so far; false once the user cancelled.
  bool Report() {
    if (!prompt_.Progress(std::min(done_, total_), total_)) cancelled_ = true;
    return !cancelled_;
  }

  void RunItem(Item& item) {
    std::string folder;
    if (item.parent < 0) {
      folder = item.target_folder;
    } else {
      const Item& parent = items_[static_cast<size_t>(item.parent)];
      if (parent.state != State::kMerged) {
        item.state =
            parent.state == State::kWhole ? State::kWhole : State::kSkipped;
        return;
      }
      folder = parent.target;
    }
    item.state = State::kSkipped;
    if (item.kind == Kind::kOther) return;
    std::optional<std::string> existing = FindEntryNoCase(folder, item.name);
    const std::string target =
        JoinNative(folder, existing ? *existing : item.name);
    struct stat st;
    const bool exists = existing && lstat(target.c_str(), &st) == 0;
    if (exists && st.st_dev == item.dev && st.st_ino == item.ino) return;
    if (item.kind == Kind::kFolder) {
      RunFolder(item, target, exists);
    } else {
      RunFile(item, target, exists);
    }
  }

  void RunFolder(Item& item, const std::string& target, bool exists) {
    if (exists) {
      if (!IsFolder(target)) return;  // a file stands in the way
      item.state = State::kMerged;
      item.target = target;
      return;
    }
    if (move_) {
      int error = Rename(item.source, target, false);
      if (error == 0) {
        item.state = State::kWhole;
        return;
      }
      if (error != EXDEV) return;
    }
    if (mkdir(target.c_str(), 0777) != 0) return;
    item.state = State::kMerged;
    item.target = target;
  }

  void RunFile(Item& item, const std::string& target, bool exists) {
    if (exists) {
      if (IsFolder(target)) return;  // a file never replaces a folder
      if (!replace_all_) {
        switch (prompt_.AskReplace(target)) {
          case ReplaceAnswer::kReplace:
            break;
          case ReplaceAnswer::kReplaceAll:
            replace_all_ = true;
            break;
          case ReplaceAnswer::kSkip:
            return;
          case ReplaceAnswer::kCancel:
            cancelled_ = true;
            return;
        }
      }
    }
    if (move_) {
      int error = Rename(item.source, target, exists);
      if (error == 0) {
        item.state = State::kDone;
        return;
      }
      if (error != EXDEV) return;
    }
    int error = 0;
    if (item.kind == Kind::kLink) {
      error = CopyLink(item.source, target, exists);
    } else {
      // A large file reports its progress as it goes; the caller adds the
      // whole size afterwards.
      const uint64_t before = done_;
      CopyProgress progress = nullptr;
      if (item.size > kReportEvery) {
        progress = [this, sent = uint64_t{0}](uint64_t bytes) mutable {
          sent += bytes;
          if (sent < kReportEvery) return true;
          done_ += sent;
          sent = 0;
          return Report();
        };
      }
      error = CopyRegularFile(item.source, target, exists, progress);
      done_ = before;
      if (error == ECANCELED) cancelled_ = true;
    }
    if (error != 0) return;
    item.state = State::kDone;
    if (move_) unlink(item.source.c_str());
  }

  static constexpr uint64_t kReportEvery = 8 << 20;

  const bool move_;
  ShellPrompt& prompt_;
  std::vector<Item> items_;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  bool replace_all_ = false;
  bool cancelled_ = false;
};

void ShellTransfer(const GameFolder& dir, std::string_view from,
                   std::string_view to, ShellPrompt& prompt, bool move) {
  std::optional<std::string> source = dir.Resolve(from);
  std::optional<std::string> dest = dir.Resolve(to);
  if (!source || !dest) return;
  Transfer transfer(move, prompt);

  const SplitName split = SplitLast(from);
  if (HasWildcard(split.last)) {
    std::optional<std::string> folder = ResolveFolderPart(dir, split.folder);
    if (!folder || !IsFolder(*folder)) return;
    // Files only: folders among the matches are left alone.
    std::vector<std::string> matches;
    for (const std::string& name : ListFolder(*folder)) {
      if (WildcardMatch(split.last, name) &&
          !IsFolder(JoinNative(*folder, name))) {
        matches.push_back(name);
      }
    }
    if (matches.empty()) return;
    if (Exists(*dest) ? !IsFolder(*dest) : MakeFolders(*dest) != 0) return;
    for (const std::string& name : matches) {
      transfer.Add(JoinNative(*folder, name), *dest, name);
    }
    transfer.Run();
    return;
  }

  struct stat st;
  if (lstat(source->c_str(), &st) != 0) return;
  const bool source_is_folder = S_ISDIR(st.st_mode);
  std::string target_folder;
  std::string name;
  if (IsFolder(*dest)) {
    // Into an existing folder, under the source's own name.
    target_folder = *dest;
    name = NativeBaseName(*source);
  } else {
    // The destination is the new name (or an existing file to replace).
    if (source_is_folder && Exists(*dest)) return;
    target_folder = NativeDirName(*dest);
    name = NativeBaseName(*dest);
  }
  // A folder never goes into itself; the game folder is in use and does not
  // move.
  if (source_is_folder && IsWithin(JoinNative(target_folder, name), *source)) {
    return;
  }
  if (move && IsWithin(dir.root(), *source)) return;
  if (MakeFolders(target_folder) != 0) return;
  if (move && source_is_folder && !FindEntryNoCase(target_folder, name)) {
    // One rename where it can be; the tree is listed only when it cannot.
    if (!prompt.Progress(0, 0)) return;
    if (Rename(*source, JoinNative(target_folder, name), false) != EXDEV) {
      return;
    }
  }
  transfer.Add(*source, target_folder, name);
  transfer.Run();
}

}  // namespace

void ShellDeleteFolder(const GameFolder& dir, std::string_view path) {
  std::optional<std::string> native = dir.Resolve(path);
  if (!native) return;
  // The game folder is in use: neither it nor a folder holding it goes.
  auto removable = [&](const std::string& p) {
    return !IsWithin(dir.root(), p);
  };
  const SplitName split = SplitLast(path);
  if (HasWildcard(split.last)) {
    std::optional<std::string> folder = ResolveFolderPart(dir, split.folder);
    if (!folder) return;
    for (const std::string& name : ListFolder(*folder)) {
      const std::string entry = JoinNative(*folder, name);
      if (WildcardMatch(split.last, name) && removable(entry)) {
        RemoveTree(entry);
      }
    }
    return;
  }
  if (removable(*native)) RemoveTree(*native);
}

void ShellCopyFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt) {
  ShellTransfer(dir, from, to, prompt, false);
}

void ShellMoveFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt) {
  ShellTransfer(dir, from, to, prompt, true);
}

}  // namespace mirvald
