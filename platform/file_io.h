// Whole-file reading and the safe replacement of a file's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvald {

// What tells one version of a file from another: a file replaced by rename,
// or written in place, gets another stamp.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// Reads a file's bytes. Returns false and sets *error_number when it cannot
// be opened or read (a folder cannot be read). With stamp, also gives the
// stamp of the file that was read.
bool ReadWholeFile(const std::string& native_path, std::string* bytes,
                   int* error_number, FileStamp* stamp = nullptr);

// As ReadWholeFile, keeping at most max_size bytes: *more (when given)
// says whether the file holds more than that.
bool ReadFileHead(const std::string& native_path, size_t max_size,
                  std::string* bytes, bool* more, int* error_number,
                  FileStamp* stamp = nullptr);

// The stamp of the file a path names now; false when there is none.
bool GetFileStamp(const std::string& native_path, FileStamp* stamp);

// Writes bytes into a new file beside native_path and renames it over the
// target, keeping an existing target's permission bits; with sync, the data
// reaches the disk before the rename (a crash leaves the old or the new
// content whole; the rename itself may still be lost with it). A
// read-only target (no write permission bit) is refused (EACCES), whoever
// the caller is. A link to a file is written through. Nothing is left behind
// on failure. Returns false and sets *error_number on failure.
bool ReplaceFileContent(const std::string& native_path, std::string_view bytes,
                        bool sync, int* error_number);

}  // namespace mirvald
