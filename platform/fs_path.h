// Native paths for the standard library's file streams and file system
// calls.
#pragma once

#include <filesystem>
#include <string>

namespace mirvald {

// A native path (UTF-8 text, or on POSIX any bytes) as a
// std::filesystem::path that names the same file: on Windows its UTF-16
// form, where a path made from the narrow string would be read in the ANSI
// code page.
std::filesystem::path FsPath(const std::string& native);

// The native path (UTF-8 text) that a std::filesystem::path names: the
// inverse of FsPath.
std::string NativeOfFsPath(const std::filesystem::path& path);

}  // namespace mirvald
