// The text of a profile file (INI / LTX) and the rules for reading and
// changing it, apart from any file: TIniFile reads the file into one and
// writes back what it gives.
//
// Reading: lines end at CR LF, LF or CR. A UTF-8 byte-order mark at the start
// is skipped. A header is a line whose first non-blank character is '['; the
// name runs to the last ']' of the line, trimmed of blanks; the rest of the
// line is ignored; a '[' line without ']' is no header. A key line has '=':
// key before the first '=', value after it, both trimmed of blanks; one pair
// of matching outer quotes ("..." or '...') is removed from the value. No
// inline comments. Lines without '=' and lines starting with ';' are no keys.
// Names match without regard to case (FoldCase), and the names asked for
// are trimmed of blanks; the first section of a name, and the first key of a
// name in it, are the ones read and written. Lines before the first header
// form the section with the empty name, as the Windows profile functions
// read them: it is there in every text (a key written to it goes at the
// start of a text without such lines) and not listed among the sections.
//
// Changing keeps every byte that the change does not concern: an existing
// key keeps its line up to and including the '=' and the blanks after it; a
// new key goes after the last non-blank line of its section; a new section
// goes at the end of the text; new lines end like the first line (CR LF for
// an empty text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mirvald {

class IniText {
 public:
  explicit IniText(std::string text = {});

  const std::string& text() const { return text_; }
  void Assign(std::string text);

  // The value of a key; nullopt when the section or the key is missing.
  std::optional<std::string_view> Read(std::string_view section,
                                       std::string_view key) const;
  // Every section name, in text order (a name given twice is listed twice).
  std::vector<std::string> Sections() const;
  // The section holds at least one key.
  bool SectionHasKeys(std::string_view section) const;
  // The section's keys with their values as Read gives them, in text order;
  // a key given twice is listed once, with its first value (the one Read
  // finds). Empty when the section is missing.
  std::vector<std::pair<std::string, std::string>> Keys(
      std::string_view section) const;

  // Whether WithValue can write these names and value so that they read
  // back: no CR or LF in any of them, and a key that holds no '=' and does
  // not start with ';', '[' or a UTF-8 byte-order mark (after trimming).
  static bool CanWrite(std::string_view section, std::string_view key,
                       std::string_view value);

  // The text after the change; nullopt when it would change nothing (the
  // key already has that value, the section or key to remove is missing).
  // New names are written trimmed, a new key line as "key=value".
  std::optional<std::string> WithValue(std::string_view section,
                                       std::string_view key,
                                       std::string_view value) const;
  // Without the header and every line up to the next header.
  std::optional<std::string> WithoutSection(std::string_view section) const;
  // Without the key's line.
  std::optional<std::string> WithoutKey(std::string_view section,
                                        std::string_view key) const;
  // The section at index `from` of Sections() moved to index `to`: its
  // header and every line up to the next header (keys, comments, blank
  // lines) moved whole, byte for byte; the lines above the first header
  // stay on top. A section that ends without a line break and no longer
  // comes last gets one (NewLineBreak). nullopt when from == to or either is
  // out of range.
  std::optional<std::string> WithSectionMoved(size_t from, size_t to) const;

 private:
  // One line of the text: [begin, end) is its text, [end, next) its break.
  struct LineRef {
    size_t begin;
    size_t end;
    size_t next;
  };
  // A section: its header line and the lines up to the next header.
  struct Section {
    size_t header;      // first byte of the header line
    size_t header_end;  // end of the header line's text
    size_t body;        // first byte of the line after the header
    size_t end;         // first byte of the next header line, or the end
    size_t name_begin;  // the name, trimmed, inside the header
    size_t name_end;
    bool headerless;  // the lines before the first header
  };
  // A key line found in a section.
  struct KeyLine {
    LineRef line;
    size_t equals;  // position of the first '='
  };
  class LineScanner;

  void EnsureParsed() const;
  const Section* Find(std::string_view name) const;
  template <typename Visit>
  std::optional<KeyLine> ScanKeys(const Section& s, Visit visit) const;
  std::optional<KeyLine> FindKey(const Section& s, std::string_view key) const;
  std::string_view Value(const KeyLine& k) const;
  std::string_view NewLineBreak() const;
  LineRef LastNonBlankLine(const Section& s) const;

  std::string text_;
  // The index, made at the first use after each Assign.
  mutable bool parsed_ = false;
  mutable size_t body_ = 0;  // where the text starts, after a byte-order mark
  mutable std::vector<Section> sections_;
  // Folded name -> the first section of that name.
  mutable std::unordered_map<std::string, size_t> index_;
  mutable std::string scratch_;
};

}  // namespace mirvald
