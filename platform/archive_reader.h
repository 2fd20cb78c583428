// Reading plain archives (zip, 7z, rar 4 and 5, tar, gzip- or xz-compressed
// tar) with libarchive: listing their entries and extracting chosen ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvald {

struct ArchiveEntry {
  // The Unicode form of the entry's name, as UTF-8, separators as stored.
  // Names that the archive marks as Unicode (zip's UTF-8 flag or Unicode
  // path field, 7z, rar 5, rar 4's Unicode names, pax headers) are taken
  // as such; other zip and rar names are code page 866 (what archivers on a
  // Russian Windows write); other names are valid UTF-8 as is, anything
  // else Windows-1251.
  std::string name;
  bool regular = false;    // a regular file; folders, links and the rest
  bool folder = false;     // are never extracted
  bool encrypted = false;  // its data cannot be read without a password
  bool size_known = false;
  uint64_t size = 0;  // the size the archive declares
};

// The entries of the archive in archive order. Raises Error ("Cannot read
// archive "%s". %s") when it is no archive of these formats or is damaged.
std::vector<ArchiveEntry> ListArchive(const std::string& archive_native);

// Writes the data of every entry i (in ListArchive's order) whose
// targets[i] is not empty into a new file of that native path, staged
// beside it and renamed in once whole (an existing link there is replaced,
// not followed). Raises Error, leaving the files written so far: the
// archive cannot be read or an entry's data is damaged ("Cannot read
// archive"); an entry gives more data than it declares, or all of them
// more than budget bytes ("... holds more than it declares"); a write
// fails ("Cannot create file" with the system's reason).
void ExtractArchiveEntries(const std::string& archive_native,
                           const std::vector<std::string>& targets,
                           uint64_t budget);

}  // namespace mirvald
