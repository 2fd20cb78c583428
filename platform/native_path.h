// Native paths: what the file functions of the system take. Their text is
// UTF-8 where names are made by this program ('/'-separated on POSIX,
// '\'-separated on Windows); this is the one place that knows how they are
// put together.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvald {

// The separator that JoinNative puts between a folder and a name.
extern const char kNativeSeparator;

// A character that separates elements of a native path ('/' on POSIX; '\'
// and '/' on Windows).
bool IsNativeSeparator(char c);

// The length of the root that starts path: "/" on POSIX; "C:\" or
// "\\server\share\" on Windows; 0 for a relative path.
size_t NativeRootLength(std::string_view path);

// The path starts with a root ("/usr", "C:\Games").
bool IsNativeAbsolute(std::string_view path);

// dir + separator + name, without doubling a separator that ends dir.
std::string JoinNative(std::string_view dir, std::string_view name);

// dir joined with each element of a '/'-separated relative path
// ("mirvald/preview"), so the result has the system's separators.
std::string JoinNativeElements(std::string_view dir, std::string_view relative);

// The folder part and the last element of a native path. The folder part
// of an element at the top of the file system is the root itself; that of a
// relative name without a folder is ".".
std::string NativeDirName(std::string_view path);
std::string NativeBaseName(std::string_view path);

// path is the folder outer itself or lies inside it (lexically).
bool IsWithinNative(std::string_view path, std::string_view outer);

// The folder the process was started in (never changed by this program).
// nullopt with *error_number set when it cannot be read.
std::optional<std::string> CurrentFolder(int* error_number);

// path taken against the current folder when it is relative.
std::string AbsoluteNative(std::string_view path);

// path taken against base (a native absolute folder) when it is not
// absolute: a relative path is joined to base; on Windows one rooted
// without a drive ("\x", "/x") takes base's drive, and one with a drive but
// no root ("D:x") is taken in that drive's current folder.
std::string AbsoluteNativeFrom(std::string_view base, std::string_view path);

// The folder that an argument of a command line names (taken against base,
// a native absolute folder, when it is not absolute), as the absolute,
// lexically normal native path of a game folder: no separator at its end
// unless it is a root ("/", "C:\"). nullopt when it names no folder.
std::optional<std::string> FolderArgument(std::string_view base,
                                          std::string_view arg);

}  // namespace mirvald
