// The target folder of an extraction: files are written under temporary
// names inside it and renamed in, so an existing entry of the final name
// (a link included) is replaced, never followed or written through.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/staged_file.h"

namespace mirvald {

class ExtractFolder {
 public:
  // nullptr when folder_native is no folder that can be opened.
  static std::unique_ptr<ExtractFolder> Open(const std::string& folder_native);

  // The spelling under which an entry called name (one element) exists in
  // the folder: name itself when that exact spelling exists, else one that
  // equals it without regard to letter case, else name.
  std::string ExistingSpelling(const std::string& name) const;

  // ExistingSpelling of each of names, in their order; *there gets whether
  // an entry has that name. With the fast paths, from one look at the
  // folder's kept listing where there is one.
  std::vector<std::string> ExistingSpellings(
      const std::vector<std::string>& names, std::vector<bool>* there) const;

  // A new empty file, to be committed with CommitAs(name) (one element),
  // replacing what is there; until then no entry of the folder holds part
  // of it where the system can make files without a name (StagedFile::For;
  // with the fast paths off, always under a unique temporary name). nullptr
  // on failure (*error_number set, when given). Safe to call from several
  // threads at once.
  std::unique_ptr<StagedFile> CreatePending(const std::string& name,
                                            int* error_number = nullptr);

  // A new empty file with no name in the folder until CommitAs
  // (StagedFile::Unnamed); nullptr where the system cannot make one.
  std::unique_ptr<StagedFile> CreateUnnamed(int* error_number);

  // Whether CreateUnnamed can make files here.
  bool TakesUnnamed() const;

  ExtractFolder(std::string folder, std::shared_ptr<StagingFolder> staging);

  const std::string& path() const { return folder_; }

 private:
  std::string folder_;
  std::shared_ptr<StagingFolder> staging_;
};

}  // namespace mirvald
