// The target folder of an extraction: files are written under temporary
// names inside it and renamed in, so an existing entry of the final name
// (a link included) is replaced, never followed or written through.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mirvald {

class ExtractFolder {
 public:
  // A file being written under a temporary name; removed on destruction
  // unless committed.
  class PendingFile {
   public:
    virtual ~PendingFile() = default;
    // Appends bytes; false when the write failed.
    virtual bool Append(const char* data, size_t size) = 0;
    // Closes the file and renames it to name (a single element) inside the
    // folder, replacing what is there. False when that failed; the
    // temporary file is then gone.
    virtual bool Commit(const std::string& name) = 0;
  };

  virtual ~ExtractFolder() = default;

  // nullptr when folder_native is no folder that can be opened.
  static std::unique_ptr<ExtractFolder> Open(const std::string& folder_native);

  // The spelling under which an entry called name (one element) exists in
  // the folder: name itself when that exact spelling exists, else one that
  // equals it without regard to letter case, else name.
  virtual std::string ExistingSpelling(const std::string& name) const = 0;

  // A new empty file under a unique temporary name; nullptr on failure.
  // Safe to call from several threads at once.
  virtual std::unique_ptr<PendingFile> CreatePending() = 0;
};

// The number of processors this process may run on (at least 1).
unsigned UsableCores();

}  // namespace mirvald
