/*
 * Takes native paths apart and puts them together as text, then builds absolute paths on top of
 * that. NativeRootLength marks the prefix that splitting and trimming must leave whole, and
 * IsNativeSeparator decides where elements end. FolderArgument goes furthest: it resolves its
 * argument through AbsoluteNativeFrom, asks the file system whether a folder is there, and only
 * then normalizes the text.
 */
#include "platform/native_path.h"

#include <filesystem>
#include <system_error>

#include "platform/fs_path.h"

namespace mirvald {
namespace {

// The position of the last separator after the root, or npos.
size_t LastSeparator(std::string_view path, size_t root) {
  // i stays one past the character under test, so the unsigned index cannot wrap below zero, and
  // separators inside the root are never reported.
  for (size_t i = path.size(); i > root; --i) {
    if (IsNativeSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

bool IsNativeAbsolute(std::string_view path) {
  return NativeRootLength(path) > 0;
}

std::string JoinNative(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || !IsNativeSeparator(path.back())) {
    path.push_back(kNativeSeparator);
  }
  path.append(name);
  return path;
}

std::string JoinNativeElements(std::string_view dir,
                               std::string_view relative) {
  std::string path(dir);
  size_t start = 0;
  // Empty elements are skipped, so "a//b/" adds just a and b. The last pass sets start to size +
  // 1, which ends the loop.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start)
      path = JoinNative(path, relative.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::string NativeDirName(std::string_view path) {
  const size_t root = NativeRootLength(path);
  const size_t sep = LastSeparator(path, root);
  // With "/usr" the root length is 1 and no separator follows it, so the result is "/"; "/usr/bin"
  // is cut at index 4 and gives "/usr".
  if (sep == std::string_view::npos) {
    return root > 0 ? std::string(path.substr(0, root)) : std::string(".");
  }
  return std::string(path.substr(0, sep));
}

std::string NativeBaseName(std::string_view path) {
  const size_t root = NativeRootLength(path);
  const size_t sep = LastSeparator(path, root);
  return std::string(sep == std::string_view::npos ? path.substr(root)
                                                   : path.substr(sep + 1));
}

bool IsWithinNative(std::string_view path, std::string_view outer) {
  if (path == outer) return true;
  if (!path.starts_with(outer)) return false;
  // A root ends in its separator already.
  if (!outer.empty() && IsNativeSeparator(outer.back())) return true;
  // A shared prefix is not enough: "/a/bc" starts with "/a/b", but the character at index 4 is
  // 'c', so it lies outside.
  return path.size() > outer.size() && IsNativeSeparator(path[outer.size()]);
}

std::string AbsoluteNative(std::string_view path) {
  if (IsNativeAbsolute(path)) return std::string(path);
  int error_number = 0;
  std::optional<std::string> cwd = CurrentFolder(&error_number);
  // Without a current folder the path comes back still relative.
  if (!cwd) return std::string(path);
  return JoinNative(*cwd, path);
}

std::string AbsoluteNativeFrom(std::string_view base, std::string_view path) {
  if (IsNativeAbsolute(path) && NativeRootLength(path) > 1 &&
      IsNativeSeparator(path[NativeRootLength(path) - 1])) {
    return std::string(path);
  }
  // operator/ keeps base's drive for "\x" and replaces base by "D:x".
  std::filesystem::path joined =
      FsPath(std::string(base)) / FsPath(std::string(path));
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(joined, ec);
  if (ec) absolute = joined;
  absolute.make_preferred();
  return NativeOfFsPath(absolute);
}

std::optional<std::string> FolderArgument(std::string_view base,
                                          std::string_view arg) {
  if (arg.empty()) return std::nullopt;
  std::filesystem::path path = FsPath(AbsoluteNativeFrom(base, arg));
  std::error_code ec;
  // This overload reports errors through ec and returns false, so an unreadable path is refused
  // like a missing one.
  if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::string native = NativeOfFsPath(path.lexically_normal());
  // lexically_normal keeps a trailing separator ("/games/" stays so). Stopping at the root length
  // keeps "/" from becoming empty.
  while (native.size() > NativeRootLength(native) &&
         IsNativeSeparator(native.back())) {
    native.pop_back();
  }
  return native;
}

}  // namespace mirvald
