// Whole-file reading and the safe replacement of a file's content.
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

// Reads a file's bytes. Returns false and sets *error_number when it cannot
// be opened or read (a folder cannot be read).
bool ReadWholeFile(const std::string& native_path, std::string* bytes,
                   int* error_number);

// Writes bytes into a new file beside native_path and renames it over the
// target, keeping an existing target's permission bits; with sync, the data
// reaches the disk before the rename and the rename before returning. A
// read-only target is refused (EACCES). Nothing is left behind on failure.
// Returns false and sets *error_number on failure.
bool ReplaceFileContent(const std::string& native_path, std::string_view bytes,
                        bool sync, int* error_number);

}  // namespace mirvald
