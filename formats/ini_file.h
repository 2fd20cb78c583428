// The profile file (INI / LTX): every read and write goes through here. The
// rules of the text are IniText's (ini_text.h).
//
// Each write reaches the file before the call returns, through a new file
// renamed over the old one; writing the value a key already has writes
// nothing.
//
// One object reads and parses its file once, at its first operation, and
// keeps an index of the sections, so many reads on one object cost one
// parse. A write first checks that the file on disk is still the one read.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvald {

class GameFolder;

class TIniFile {
 public:
  enum class Durability {
    kRename,      // write beside and rename
    kSyncRename,  // as kRename, with the data flushed to disk first
  };

  // file_name as the caller writes it (messages quote it unchanged). The
  // file is read at the first operation, not here.
  TIniFile(const GameFolder& dir, std::string file_name,
           Durability durability = Durability::kRename);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  // The value whole, or def when the file, section or key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def);
  // "0x"/"0X" hexadecimal, otherwise the integer syntax of TryStrToInt; any
  // text that does not convert gives def.
  int32_t ReadInteger(std::string_view section, std::string_view key,
                      int32_t def);
  // ReadInteger with def as 1 or 0; non-zero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool def);

  // Creates the file (its folder must exist), the section or the key when
  // missing; new names are written trimmed, a new key line as "key=value".
  // Raises "Unable to write to %s" (the file name as given; the system's
  // reason, where there is one, as the error's reason). Refused with the
  // same message, before anything is written: CR or LF in any of the three
  // texts, and a key that would not read back as that key (holding '=',
  // starting with ';' or '['). A file that exists but cannot be read is
  // never written.
  void WriteString(std::string_view section, std::string_view key,
                   std::string_view value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Several keys of one section, as WriteString writes each in turn, in one
  // replacement of the file: a crash leaves the file as it was or with every
  // key written. Refused before anything is written when any pair would be.
  using KeyValue = std::pair<std::string_view, std::string_view>;
  void WriteStrings(std::string_view section, std::span<const KeyValue> keys);

  // Every section name, in file order (a name given twice is listed twice).
  std::vector<std::string> ReadSections();
  // True when the section holds at least one key.
  bool SectionExists(std::string_view section);
  // The section's keys and values, in file order, each key once (as
  // IniText::Keys); empty when the file or section is missing.
  std::vector<std::pair<std::string, std::string>> ReadSection(
      std::string_view section);
  // Removes the header and every line up to the next header. Raises
  // "Unable to write to %s", also for a file that is there but cannot be
  // read; erasing what is not there changes nothing.
  void EraseSection(std::string_view section);
  // Moves the section at index `from` of ReadSections() to index `to`
  // (IniText::WithSectionMoved) in one replacement of the file. Returns
  // false, writing nothing, when from == to or either is out of range.
  // Raises "Unable to write to %s", also for a file that cannot be read.
  bool MoveSection(size_t from, size_t to);
  // Removes one key line; failures are not reported.
  void DeleteKey(std::string_view section, std::string_view key);

  const std::string& file_name() const { return file_name_; }

 private:
  class Content;
  // The file as read at the first operation (or after the last write).
  Content& Load();
  // As Load, read again when another writer replaced the file since.
  Content& LoadForWrite();
  // Replaces the file's bytes; throws "Unable to write to %s".
  void Store(std::string bytes);

  const GameFolder& dir_;
  std::string file_name_;
  Durability durability_;
  std::unique_ptr<Content> content_;
};

}  // namespace mirvald
