// Zip archives: flat extraction and reading one member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvald {

class PendingNames;

// Extracts every member of the archive directly into the folder dest_native
// under its base name (the name after the last '/' or '\'), replacing files
// of the same name. Archives are read as other extractors read them
// (zip_directory.h): data in front of the archive (a self-extracting stub,
// padding) is allowed for, found from the end-of-central-directory record;
// extra fields padded with filler bytes are skipped, not fatal; a member
// whose Unix mode says pipe or device is written as a regular file with its
// data (zip writes piped input that way); the Info-ZIP Unicode path field
// names a member when present. Records that contradict each other on a
// member's place or size make that member damaged, not the whole archive.
// The file is named by the Unicode form of the member's name: as UTF-8
// when the member's UTF-8 flag is set (or the Unicode path field gives
// it); without it, from an archive made on DOS or Windows, in code page
// 866; otherwise valid UTF-8 as is, anything else as Windows-1251. The data
// is never converted. Directory entries, empty, '.' and '..' base names,
// names holding NUL (an Info-ZIP Unicode path that holds one, or is no
// valid UTF-8, is not taken),
// symbolic links, sockets and unknown types of Unix archives, and
// encrypted members are skipped. Base names that differ only in letter
// case are one file, as on Windows: of several such members the last one
// wins (and only it is inflated), and an entry already in dest_native
// under another spelling is replaced keeping its spelling. Each file is
// written under a temporary name inside dest_native and renamed in, so no
// existing link is followed and nothing outside dest_native is written. A
// damaged member (its local header missing or contradicting the central
// directory, damaged data, a size or CRC mismatch, empty members
// included) leaves what was there; every way of extracting (alone,
// decoded ahead, on one thread or many) applies the same checks and so
// keeps and drops the same members. A missing, damaged or non-zip archive
// extracts nothing, and so does one whose members overlap in the archive
// (several entries on the same data). A member that inflates beyond the
// size it declares is damaged and not kept. Large archives are inflated on
// several threads.
// Raises Error, with nothing extracted, when the members' declared sizes do
// not fit in the folder's file system leaving free the smaller of 256 MiB
// and 5% of it (the message names the archive and the space needed); and
// "Cannot create file" with the system's reason when a write fails
// part-way (no space left), the partial file removed.
void ExtractFlat(const std::string& archive_native,
                 const std::string& dest_native);

// Members of an archive decoded ahead, while other work goes on, into files
// that have no name yet on the file system of the folder they are meant
// for. Destroying it stops that work and drops what it made.
class ExtractionAhead {
 public:
  struct State;
  explicit ExtractionAhead(std::unique_ptr<State> state);
  ~ExtractionAhead();
  ExtractionAhead(const ExtractionAhead&) = delete;
  ExtractionAhead& operator=(const ExtractionAhead&) = delete;

  State* state() { return state_.get(); }
  // Stops the work and drops what it made now.
  void Drop();

 private:
  std::unique_ptr<State> state_;
};

// Starts decoding the members of the archive that ExtractFlat would write
// into dest_native, on threads of their own; nullptr where nothing can be
// done ahead (the fast paths off, files without a name not possible there,
// no such archive or folder).
std::unique_ptr<ExtractionAhead> ExtractAhead(const std::string& archive_native,
                                              const std::string& dest_native);

// ExtractFlat, taking what ahead decoded (when given) where it was made from
// the same archive, unchanged since, for the same folder: the outcome is
// what ExtractFlat alone would give now, file names, content and errors.
// next, when given, is decoding another archive meanwhile. Where the
// free-space check refuses while either holds files, both drop them and the
// check is made again, so that its verdict is the one without them.
void ExtractFlat(const std::string& archive_native,
                 const std::string& dest_native, ExtractionAhead* ahead,
                 ExtractionAhead* next = nullptr);

// ExtractFlat with ahead, except that the files that ahead decoded may be
// named in dest_native afterwards, on a thread of their own (the others are
// extracted before it returns): first those that order gives (folded
// names, as FoldedName gives them, and wildcard patterns), in that order.
// Returns what is still being named (nullptr when all is done): until its
// wait for a name returns, the name may not yet lead to the member's file.
// "Cannot create file" for want of space while naming is raised by those
// waits.
std::unique_ptr<PendingNames> ExtractFlatNamingLater(
    const std::string& archive_native, const std::string& dest_native,
    ExtractionAhead* ahead, ExtractionAhead* next,
    const std::vector<std::string>& order);

// The base names (Unicode forms) of the members ExtractFlat would write, in
// archive order; none for an archive that cannot be opened.
std::vector<std::string> MemberBaseNames(const std::string& archive_native);

// The bytes of the last member whose base name equals base_name (their
// Unicode forms, letter case included) among the members ExtractFlat would
// write; nullopt when there is none, it cannot be read whole, it inflates
// to more than it declares, or it declares more than max_size bytes (then
// *too_large, when given, is set).
std::optional<std::string> ReadMemberByBaseName(
    const std::string& archive_native, std::string_view base_name,
    uint64_t max_size = UINT64_MAX, bool* too_large = nullptr);

// ReadMemberByBaseName, with *names set to MemberBaseNames, from one reading
// of the archive's directory.
std::optional<std::string> ReadMemberAndBaseNames(
    const std::string& archive_native, std::string_view base_name,
    uint64_t max_size, std::vector<std::string>* names);

// The first max_size bytes of the member that ReadMemberByBaseName would
// read, whatever its size: it is decoded and checked whole, keeping no more
// than that (*more, when given, says whether it holds more); nullopt where
// there is no such member or it is damaged.
std::optional<std::string> ReadMemberHead(const std::string& archive_native,
                                          std::string_view base_name,
                                          size_t max_size,
                                          bool* more = nullptr);

}  // namespace mirvald
