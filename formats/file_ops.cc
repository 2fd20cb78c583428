#include "formats/file_ops.h"

#include <cerrno>

#include "formats/file_trace.h"
#include "platform/dir_lookup.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/name_rules.h"
#include "platform/native_fs.h"
#include "platform/native_path.h"
#include "platform/text.h"
#include "platform/work_links.h"

namespace mirvald {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One level of the folder-creation routine; an empty name is the game
// folder, which exists.
bool ForceLevel(const GameFolder& dir, std::string_view path) {
  if (path.empty()) return true;
  if (IsSeparator(path.back())) path.remove_suffix(1);
  if (path.size() < 3 || DirectoryExists(dir, path)) return true;
  size_t sep = path.find_last_of("\\/");
  std::string_view parent = sep == std::string_view::npos
                                ? std::string_view()
                                : path.substr(0, sep + 1);
  if (parent == path) return true;  // a root
  return ForceLevel(dir, parent) && CreateDirectory(dir, path);
}

}  // namespace

namespace {

// A target written with a separator at the end is a folder, always: it is
// made when missing (once the source is there), and the file goes inside it
// under its own name (an entry there under another letter case is that
// one). Other targets resolve as written.
std::optional<std::string> IntoFolder(const GameFolder& dir,
                                      std::string_view from,
                                      std::string_view to) {
  std::optional<std::string> target = dir.Resolve(to);
  if (!target || to.empty() || !IsSeparator(to.back())) return target;
  std::optional<std::string> source = dir.Resolve(from);
  if (!source || !EntryExists(*source)) return std::nullopt;
  if (!IsFolder(*target) && MakeFolders(*target) != 0) return std::nullopt;
  const std::string name = NativeBaseName(*source);
  return JoinNative(*target, FindEntryNoCase(*target, name).value_or(name));
}

}  // namespace

bool CopyFile(const GameFolder& dir, std::string_view from, std::string_view to,
              bool fail_if_exists, FileTrace* trace) {
  std::optional<std::string> source = dir.Resolve(from);
  std::optional<std::string> target = IntoFolder(dir, from, to);
  if (!source || !target) return false;
  EntryInfo src;
  if (InspectKind(*source, true, &src) != 0 || src.kind != EntryKind::kFile) {
    return false;
  }
  EntryInfo dst;
  const bool inspected = InspectKind(*target, false, &dst) == 0;
  if (inspected && dst.kind != EntryKind::kMissing) {
    if (fail_if_exists || dst.kind == EntryKind::kFolder ||
        (dst.kind == EntryKind::kFile && dst.read_only)) {
      return false;
    }
    // Onto itself (under any spelling): Windows refuses, and nothing changes.
    // A copy made as a link is a file of its own.
    if (Inspect(*source, true, &src) != 0 ||
        Inspect(*target, false, &dst) != 0) {
      return false;
    }
    if (dst.device == src.device && dst.id == src.id &&
        (*source == *target || !LinkedOut(src.device, src.id))) {
      return false;
    }
  }
  // A last use out of the work folder moves the file: for the record it is
  // the copy that the script asked for.
  const bool maybe_there = !inspected || dst.kind != EntryKind::kMissing;
  int error =
      MoveInsteadOfCopy(*source, *target, !fail_if_exists && maybe_there);
  if (error == kNotLinked) {
    error = LinkInsteadOfCopy(*source, *target, !fail_if_exists);
  }
  if (error == kNotLinked) {
    error = CopyRegularFile(*source, *target, !fail_if_exists);
  }
  if (error != 0) return false;
  if (trace != nullptr) trace->Placed(*source, *target, false, false);
  return true;
}

bool MoveFile(const GameFolder& dir, std::string_view from, std::string_view to,
              FileTrace* trace) {
  std::optional<std::string> source = dir.Resolve(from);
  std::optional<std::string> target = IntoFolder(dir, from, to);
  if (!source || !target) return false;
  // A pipe, socket or device is no file to move.
  EntryInfo source_info;
  if (InspectKind(*source, false, &source_info) != 0 ||
      source_info.kind == EntryKind::kMissing ||
      source_info.kind == EntryKind::kOther) {
    return false;
  }
  // The game folder is in use: it cannot move, nor can a folder holding it.
  if (IsWithinNative(dir.root(), *source)) return false;
  if (*target == *source) {
    // The same entry: only a new letter case renames it, as on Windows.
    const std::string written = UnicodeName(LastElement(to));
    if (written.empty() || written == "." || written == ".." ||
        written == NativeBaseName(*source)) {
      return false;
    }
    const std::string renamed = JoinNative(NativeDirName(*source), written);
    const std::string folder = NativeDirName(*source);
    auto renamed_to = [&] {
      if (trace != nullptr) {
        trace->Placed(*source, renamed, true,
                      source_info.kind == EntryKind::kFolder);
      }
      return true;
    };
    if (RenameEntry(*source, renamed, /*replace=*/false) == 0 &&
        FindEntryNoCase(folder, written) == written) {
      return renamed_to();
    }
    // A file system that takes both spellings for one name may refuse that
    // as a rename onto an existing entry, or do nothing: then through a
    // temporary name.
    const std::string temp = TempNameBeside(*source, UniqueNamePart());
    if (RenameEntry(*source, temp, /*replace=*/false) != 0) return false;
    if (RenameEntry(temp, renamed, /*replace=*/false) == 0) return renamed_to();
    RenameEntry(temp, *source, /*replace=*/false);
    return false;
  }
  if (EntryExists(*target)) return false;
  // A file that shares its content with a name outside the work folder is
  // not taken out of it by a rename: it is copied.
  auto moved = [&] {
    if (trace != nullptr) {
      trace->Placed(*source, *target, true,
                    source_info.kind == EntryKind::kFolder);
    }
    return true;
  };
  int error = MoveMustCopy(*source, *target)
                  ? EXDEV
                  : RenameEntry(*source, *target, /*replace=*/false);
  if (error == 0) return moved();
  if (error != EXDEV) return false;
  // Another file system (or a shared file): copy, then remove the original.
  if (int copy_error = CopyTree(*source, *target)) {
    // Take back a partial copy, never a target that someone else made.
    if (copy_error != EEXIST) RemoveTree(*target);
    return false;
  }
  RemoveTree(*source);
  return moved();
}

bool DeleteFile(const GameFolder& dir, std::string_view name,
                FileTrace* trace) {
  std::optional<std::string> path = dir.Resolve(name);
  if (!path) return false;
  EntryInfo info;
  if (InspectKind(*path, false, &info) != 0 ||
      info.kind == EntryKind::kMissing || info.kind == EntryKind::kFolder ||
      info.kind == EntryKind::kOther ||
      (info.kind == EntryKind::kFile && info.read_only)) {
    return false;
  }
  if (RemoveFile(*path) != 0) return false;
  if (trace != nullptr) trace->Removed(*path);
  return true;
}

bool CreateDirectory(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  return path && MakeFolder(*path) == 0;
}

bool ForceDirectories(const GameFolder& dir, std::string_view name) {
  if (name.empty()) throw Error("Unable to create directory");
  ForceLevel(dir, name);
  if (IsSeparator(name.back())) name.remove_suffix(1);
  return DirectoryExists(dir, name);
}

bool FileExists(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  EntryInfo info;
  return path && InspectKind(*path, true, &info) == 0 &&
         info.kind != EntryKind::kMissing && info.kind != EntryKind::kFolder;
}

bool DirectoryExists(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  return path && IsFolder(*path);
}

}  // namespace mirvald
