/*
 * Name lookups go by the folder's path, while new files are made through the shared staging_ that
 * Open obtains. Open gives no object when the staging folder cannot be opened. ExistingSpellings
 * and CreatePending read the fast-path switch on each call, so a change of it takes effect on an
 * open folder.
 */
#include "platform/extract_folder.h"

#include <optional>
#include <utility>

#include "platform/dir_lookup.h"
#include "platform/fast_paths.h"

namespace mirvald {

ExtractFolder::ExtractFolder(std::string folder,
                             std::shared_ptr<StagingFolder> staging)
    : folder_(std::move(folder)), staging_(std::move(staging)) {}

std::unique_ptr<ExtractFolder> ExtractFolder::Open(
    const std::string& folder_native) {
  int error_number = 0;
  std::shared_ptr<StagingFolder> staging =
      StagedFile::OpenFolder(folder_native, &error_number);
  if (!staging) return nullptr;
  return std::make_unique<ExtractFolder>(folder_native, std::move(staging));
}

std::string ExtractFolder::ExistingSpelling(const std::string& name) const {
  return FindEntryNoCase(folder_, name).value_or(name);
}

// Both ways give one result per name in input order, which the loop at the end relies on. With
// only "A.TXT" on disk, {"a.txt", "b"} gives {"A.TXT", "b"} and *there {true, false}.
std::vector<std::string> ExtractFolder::ExistingSpellings(
    const std::vector<std::string>& names, std::vector<bool>* there) const {
  std::vector<std::optional<std::string>> found;
  if (FastPathsEnabled()) {
    found = FindEntriesNoCase(folder_, names);
  } else {
    for (const std::string& name : names) {
      found.push_back(FindEntryNoCase(folder_, name));
    }
  }
  std::vector<std::string> spellings;
  spellings.reserve(names.size());
  there->assign(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i) {
    (*there)[i] = found[i].has_value();
    spellings.push_back(found[i].value_or(names[i]));
  }
  return spellings;
}

std::unique_ptr<StagedFile> ExtractFolder::CreatePending(
    const std::string& name, int* error_number) {
  // The caller may pass no error_number, so the calls below get a local to write to.
  int ignored = 0;
  int* error = error_number != nullptr ? error_number : &ignored;
  if (FastPathsEnabled()) return StagedFile::For(staging_, name, error);
  return StagedFile::In(staging_, error);
}

std::unique_ptr<StagedFile> ExtractFolder::CreateUnnamed(int* error_number) {
  return StagedFile::Unnamed(staging_, error_number);
}

bool ExtractFolder::TakesUnnamed() const {
  return StagedFile::MakesUnnamed(staging_);
}

}  // namespace mirvald
