// A file written under a temporary name and renamed into place once whole:
// the one way this program replaces a file's content, so that a failure
// never leaves half a file and nothing that stands at the target (a link
// included) is written through by accident.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mirvald {

// A folder held open for staged files (a descriptor of it, where the
// system has them), so it cannot be swapped for another one half-way.
class StagingFolder;

class StagedFile {
 public:
  // A new empty file beside target_native, to replace it. A link at the
  // target is written through: the file it leads to is replaced, the link
  // stays. Refused, with *error_number set: a folder at the target
  // (EISDIR), a read-only target (EACCES, whoever the caller is), a missing
  // or unwritable folder. The new file gets the target's permission bits
  // when the target exists.
  static std::unique_ptr<StagedFile> Beside(const std::string& target_native,
                                            int* error_number);

  // Opens a folder for In(); nullptr with *error_number set when it is no
  // folder that can be opened.
  static std::shared_ptr<StagingFolder> OpenFolder(
      const std::string& folder_native, int* error_number);

  // A new empty file in the folder, whose name is given at CommitAs. Safe
  // to call from several threads at once.
  static std::unique_ptr<StagedFile> In(std::shared_ptr<StagingFolder> folder,
                                        int* error_number);

  // A new empty file in the folder, to be committed as `name` (one
  // element) with Commit, replacing what is there. Where the system can
  // make a file without a name, it has none until Commit links it in;
  // elsewhere it is written under a temporary name as In() makes and
  // renamed at Commit. Either way no name ever holds half a file. Safe to
  // call from several threads at once.
  static std::unique_ptr<StagedFile> For(std::shared_ptr<StagingFolder> folder,
                                         std::string_view name,
                                         int* error_number);

  // A new empty file in the folder that has no name at all until CommitAs
  // links it in; nothing in the folder shows it before. nullptr, with
  // *error_number set (EOPNOTSUPP where the system or the file system
  // cannot make such files), on failure. Safe to call from several threads
  // at once.
  static std::unique_ptr<StagedFile> Unnamed(
      std::shared_ptr<StagingFolder> folder, int* error_number);

  // Whether Unnamed can make files in the folder (found out once for each
  // file system).
  static bool MakesUnnamed(const std::shared_ptr<StagingFolder>& folder);

  // Removes the new file unless it was committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends all of the bytes. False with *error_number set on failure.
  bool Append(const char* data, size_t size, int* error_number);

  // Closes the new file and renames it over the target of Beside; with
  // sync, the data reaches the disk first (a crash leaves the old or the new
  // content whole). False with *error_number set on failure; the new file
  // is then gone.
  bool Commit(bool sync, int* error_number);

  // As Commit, onto `name` (one element) in the folder of In(), replacing
  // what is there; `name` is spelled as an entry there of that name is
  // (ExtractFolder::ExistingSpellings), so the file is then known by it.
  bool CommitAs(std::string_view name, bool sync, int* error_number);

  struct Impl;
  explicit StagedFile(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvald
