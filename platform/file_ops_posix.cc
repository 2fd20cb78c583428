#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/file_copy_posix.h"
#include "platform/file_ops.h"
#include "platform/game_folder.h"
#include "platform/posix_fd.h"

namespace mirvald {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A regular file that Windows would call read-only.
bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode);
}

// The last element of a Windows-style name as written.
std::string_view LastElement(std::string_view name) {
  while (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
  size_t sep = name.find_last_of("\\/");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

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

bool CopyFile(const GameFolder& dir, std::string_view from, std::string_view to,
              bool fail_if_exists) {
  std::optional<std::string> source = dir.Resolve(from);
  std::optional<std::string> target = dir.Resolve(to);
  if (!source || !target) return false;
  struct stat src;
  if (stat(source->c_str(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
  struct stat dst;
  if (lstat(target->c_str(), &dst) == 0) {
    if (fail_if_exists || S_ISDIR(dst.st_mode) || IsReadOnlyFile(dst)) {
      return false;
    }
    // Onto itself (under any spelling): Windows refuses, and nothing changes.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return false;
  }
  return CopyRegularFile(*source, *target, !fail_if_exists) == 0;
}

bool MoveFile(const GameFolder& dir, std::string_view from,
              std::string_view to) {
  std::optional<std::string> source = dir.Resolve(from);
  std::optional<std::string> target = dir.Resolve(to);
  if (!source || !target) return false;
  struct stat st;
  if (lstat(source->c_str(), &st) != 0) return false;
  // The game folder is in use: it cannot move, nor can a folder holding it.
  const std::string& root = dir.root();
  if (root == *source || *source == "/" ||
      (root.starts_with(*source) && root[source->size()] == '/')) {
    return false;
  }
  if (*target == *source) {
    // The same entry: only a new letter case renames it, as on Windows.
    std::string_view written = LastElement(to);
    if (written.empty() || written == "." || written == ".." ||
        written == NativeBaseName(*source)) {
      return false;
    }
    std::string renamed = NativeDirName(*source) + "/" + std::string(written);
    return rename(source->c_str(), renamed.c_str()) == 0;
  }
  if (lstat(target->c_str(), &st) == 0) return false;
  if (renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(),
                RENAME_NOREPLACE) == 0) {
    return true;
  }
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // A file system without no-replace renames; the target was checked.
    if (rename(source->c_str(), target->c_str()) == 0) return true;
    error = errno;
  }
  if (error != EXDEV) return false;
  // Another file system: copy, then remove the original.
  if (int copy_error = CopyTree(*source, *target)) {
    // Take back a partial copy, never a target that someone else made.
    if (copy_error != EEXIST) RemoveTree(*target);
    return false;
  }
  RemoveTree(*source);
  return true;
}

bool DeleteFile(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  if (!path) return false;
  struct stat st;
  if (lstat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
      IsReadOnlyFile(st)) {
    return false;
  }
  return unlink(path->c_str()) == 0;
}

bool CreateDirectory(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  return path && mkdir(path->c_str(), 0777) == 0;
}

bool ForceDirectories(const GameFolder& dir, std::string_view name) {
  if (name.empty()) throw Error("Unable to create directory");
  ForceLevel(dir, name);
  if (IsSeparator(name.back())) name.remove_suffix(1);
  return DirectoryExists(dir, name);
}

bool FileExists(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  struct stat st;
  return path && stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const GameFolder& dir, std::string_view name) {
  std::optional<std::string> path = dir.Resolve(name);
  struct stat st;
  return path && stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace mirvald
