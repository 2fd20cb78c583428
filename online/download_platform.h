// What a download needs from the system: the program's own file name, and a
// file that is written beside its target and renamed over it once complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace mirvald {

// The file name of the running program, without its folder ("mirvald").
// Empty when it cannot be found.
std::string ProgramFileName();

// A new file with a unique name in the target's folder. Unless Commit()
// succeeds, the new file is removed again and the target never changes.
class StagedFile {
 public:
  // Creates the new file beside target_native. Returns nullptr and sets
  // *error_number when it cannot: the folder is missing or not writable, or
  // the target is a folder (EISDIR) or a read-only file (EACCES).
  static std::unique_ptr<StagedFile> Create(const std::string& target_native,
                                            int* error_number);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends all of data. Returns false and sets *error_number on failure.
  bool Write(const char* data, size_t size, int* error_number);

  // Closes the new file and renames it over the target, which keeps its
  // permission bits when it existed. Returns false and sets *error_number on
  // failure (the new file is then removed).
  bool Commit(int* error_number);

  const std::string& staged_path() const { return staged_path_; }

 private:
  StagedFile(std::string target, std::string staged, int fd)
      : target_path_(std::move(target)),
        staged_path_(std::move(staged)),
        fd_(fd) {}

  std::string target_path_;
  std::string staged_path_;
  int fd_;
  bool committed_ = false;
};

}  // namespace mirvald
