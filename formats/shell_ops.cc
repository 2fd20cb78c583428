// The shell's delete, copy and move of files and folder trees.
#include "formats/shell_ops.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "formats/file_trace.h"
#include "platform/dir_lookup.h"
#include "platform/fast_paths.h"
#include "platform/game_folder.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/work_links.h"

namespace mirvald {
namespace {

// The native folder of a name's folder part; an empty part is the game
// folder.
std::optional<std::string> ResolveFolderPart(const GameFolder& dir,
                                             std::string_view folder) {
  if (folder.empty()) return dir.root();
  return dir.Resolve(folder);
}

// One copy or move: the source entries are listed first (so the total size
// is known and the operation never sees its own output), then carried out
// in order, folders before their content.
class Transfer {
 public:
  Transfer(bool move, ShellPrompt& prompt, FileTrace* trace)
      : move_(move), prompt_(prompt), trace_(trace) {}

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
          RemoveEmptyFolder(items_[i].source);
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
    State state = State::kPending;
    std::string target;  // where a folder item went
  };

  void Plan(const std::string& source, int parent, const std::string& name,
            const std::string& target_folder) {
    EntryInfo info;
    if (InspectKind(source, false, &info) != 0 ||
        info.kind == EntryKind::kMissing)
      return;
    Item item;
    item.source = source;
    item.parent = parent;
    item.name = name;
    item.target_folder = target_folder;
    item.kind = Kind::kOther;
    item.size = 0;
    if (info.kind == EntryKind::kFile) {
      item.kind = Kind::kFile;
      item.size = info.size;
      total_ += item.size;
    } else if (info.kind == EntryKind::kLink) {
      item.kind = Kind::kLink;
    } else if (info.kind == EntryKind::kFolder) {
      item.kind = Kind::kFolder;
    }
    items_.push_back(std::move(item));
    if (info.kind == EntryKind::kFolder) {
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
    EntryInfo info;
    const bool exists = existing && Inspect(target, false, &info) == 0 &&
                        info.kind != EntryKind::kMissing;
    // The same entry under another name is left alone, but a copy made as a
    // link is a file of its own.
    EntryInfo source;
    if (exists && Inspect(item.source, false, &source) == 0 &&
        info.device == source.device && info.id == source.id &&
        (target == item.source || !LinkedOut(source.device, source.id))) {
      return;
    }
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
    if (move_ && !MoveMustCopy(item.source, target)) {
      int error = RenameEntry(item.source, target, false);
      if (error == 0) {
        item.state = State::kWhole;
        if (trace_ != nullptr) trace_->Placed(item.source, target, true, true);
        return;
      }
      if (error != EXDEV) return;
    }
    if (MakeFolder(target) != 0) return;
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
    if (move_ && !MoveMustCopy(item.source, target)) {
      int error = RenameEntry(item.source, target, exists);
      if (error == 0) {
        item.state = State::kDone;
        if (trace_ != nullptr) trace_->Placed(item.source, target, true, false);
        return;
      }
      if (error != EXDEV) return;
    }
    if (item.kind == Kind::kFile && !move_ &&
        MoveInsteadOfCopy(item.source, target, exists) == 0) {
      // For the record, the copy that the script asked for.
      item.state = State::kDone;
      if (trace_ != nullptr) trace_->Placed(item.source, target, false, false);
      return;
    }
    int error = item.kind == Kind::kFile
                    ? LinkInsteadOfCopy(item.source, target, exists)
                    : kNotLinked;
    if (error != kNotLinked) {
      // Made as a link: no bytes to copy.
    } else if (item.kind == Kind::kLink) {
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
    if (move_) RemoveFile(item.source);
    if (trace_ != nullptr) trace_->Placed(item.source, target, move_, false);
  }

  static constexpr uint64_t kReportEvery = 8 << 20;

  const bool move_;
  ShellPrompt& prompt_;
  FileTrace* const trace_;
  std::vector<Item> items_;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  bool replace_all_ = false;
  bool cancelled_ = false;
};

// The entries of folder that pattern matches, sorted by their bytes: from
// the kept listing where there is one, so a big work folder is not read
// again for every command.
std::vector<std::string> Matching(const std::string& folder,
                                  std::string_view pattern) {
  if (FastPathsEnabled()) {
    if (std::optional<std::vector<std::string>> kept =
            KeptMatches(folder, pattern)) {
      return std::move(*kept);
    }
  }
  std::vector<std::string> matches;
  for (std::string& name : ListFolder(folder)) {
    if (WildcardMatch(pattern, name)) matches.push_back(std::move(name));
  }
  return matches;
}

void ShellTransfer(const GameFolder& dir, std::string_view from,
                   std::string_view to, ShellPrompt& prompt, bool move,
                   FileTrace* trace) {
  std::optional<std::string> source = dir.Resolve(from);
  std::optional<std::string> dest = dir.Resolve(to);
  if (!source || !dest) return;
  Transfer transfer(move, prompt, trace);

  const SplitName split = SplitLast(from);
  if (HasWildcard(split.last)) {
    std::optional<std::string> folder = ResolveFolderPart(dir, split.folder);
    if (!folder || !IsFolder(*folder)) return;
    // Files only: folders among the matches are left alone.
    std::vector<std::string> matches;
    for (const std::string& name : Matching(*folder, split.last)) {
      if (!IsFolder(JoinNative(*folder, name))) matches.push_back(name);
    }
    if (matches.empty()) return;
    if (EntryExists(*dest) ? !IsFolder(*dest) : MakeFolders(*dest) != 0) {
      return;
    }
    for (const std::string& name : matches) {
      transfer.Add(JoinNative(*folder, name), *dest, name);
    }
    transfer.Run();
    return;
  }

  EntryInfo info;
  if (Inspect(*source, false, &info) != 0 || info.kind == EntryKind::kMissing)
    return;
  const bool source_is_folder = info.kind == EntryKind::kFolder;
  // A destination written with a separator at the end is a folder, always.
  if (!to.empty() && (to.back() == '\\' || to.back() == '/') &&
      !IsFolder(*dest) && (EntryExists(*dest) || MakeFolders(*dest) != 0)) {
    return;
  }
  std::string target_folder;
  std::string name;
  if (IsFolder(*dest)) {
    // Into an existing folder, under the source's own name.
    target_folder = *dest;
    name = NativeBaseName(*source);
  } else {
    // The destination is the new name (or an existing file to replace).
    if (source_is_folder && EntryExists(*dest)) return;
    target_folder = NativeDirName(*dest);
    name = NativeBaseName(*dest);
  }
  // A folder never goes into itself; the game folder is in use and does not
  // move.
  if (source_is_folder &&
      IsWithinNative(JoinNative(target_folder, name), *source)) {
    return;
  }
  if (move && IsWithinNative(dir.root(), *source)) return;
  if (MakeFolders(target_folder) != 0) return;
  if (move && source_is_folder && !FindEntryNoCase(target_folder, name) &&
      !MoveMustCopy(*source, JoinNative(target_folder, name))) {
    // One rename where it can be; the tree is listed only when it cannot.
    if (!prompt.Progress(0, 0)) return;
    const std::string target = JoinNative(target_folder, name);
    const int error = RenameEntry(*source, target, false);
    if (error == 0 && trace != nullptr) {
      trace->Placed(*source, target, true, true);
    }
    if (error != EXDEV) return;
  }
  transfer.Add(*source, target_folder, name);
  transfer.Run();
}

}  // namespace

void ShellDeleteFolder(const GameFolder& dir, std::string_view path,
                       FileTrace* trace) {
  std::optional<std::string> native = dir.Resolve(path);
  if (!native) return;
  // The game folder is in use: neither it nor a folder holding it goes.
  auto removable = [&](const std::string& p) {
    return !IsWithinNative(dir.root(), p);
  };
  auto remove = [&](const std::string& p) {
    const bool told = trace != nullptr && EntryExists(p);
    RemoveTree(p);
    if (told) trace->Removed(p);
  };
  const SplitName split = SplitLast(path);
  if (HasWildcard(split.last)) {
    std::optional<std::string> folder = ResolveFolderPart(dir, split.folder);
    if (!folder) return;
    for (const std::string& name : Matching(*folder, split.last)) {
      const std::string entry = JoinNative(*folder, name);
      if (removable(entry)) remove(entry);
    }
    return;
  }
  if (removable(*native)) remove(*native);
}

void ShellCopyFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt,
                     FileTrace* trace) {
  ShellTransfer(dir, from, to, prompt, false, trace);
}

void ShellMoveFolder(const GameFolder& dir, std::string_view from,
                     std::string_view to, ShellPrompt& prompt,
                     FileTrace* trace) {
  ShellTransfer(dir, from, to, prompt, true, trace);
}

}  // namespace mirvald
