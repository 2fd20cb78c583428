// The system-dependent parts of reading archives with libarchive.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct archive;
struct archive_entry;

namespace mirvald {

// Opens an archive file by its native path for reading (names in UTF-8 on
// every system). Returns libarchive's status.
int OpenArchiveFile(archive* a, const std::string& native);

// The entry's name in UTF-8 as libarchive converted it (on POSIX through
// the thread's locale, on Windows from the UTF-16 it keeps); nullopt where
// it could not convert it.
std::optional<std::string> EntryNameUtf8(archive_entry* entry);

// While it lives, libarchive converts the names of this thread's archives
// into UTF-8 (on POSIX its conversions follow the thread's locale; on
// Windows it keeps names as UTF-16 and needs nothing).
class ArchiveNameLocale {
 public:
  ArchiveNameLocale();
  ~ArchiveNameLocale();
  ArchiveNameLocale(const ArchiveNameLocale&) = delete;
  ArchiveNameLocale& operator=(const ArchiveNameLocale&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mirvald
