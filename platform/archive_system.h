// The system-dependent parts of reading archives with libarchive.
#pragma once

#include <memory>
#include <string>

struct archive;

namespace mirvald {

// Opens an archive file by its native path for reading (names in UTF-8 on
// every system). Returns libarchive's status.
int OpenArchiveFile(archive* a, const std::string& native);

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
