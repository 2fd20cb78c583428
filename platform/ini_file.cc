#include "platform/ini_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/convert.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/game_folder.h"
#include "platform/text.h"

namespace mirvald {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// One line of the file: [begin, end) is its text, [end, next) its break.
struct LineRef {
  size_t begin;
  size_t end;
  size_t next;
};

// Walks the lines of text[pos, stop); lines end at CR LF, LF or CR. The
// next CR and LF are found with memchr and remembered, so a file is crossed
// a few bytes at a time only where its lines end.
class LineScanner {
 public:
  LineScanner(std::string_view text, size_t pos, size_t stop)
      : text_(text), pos_(pos), stop_(stop), cr_(pos), lf_(pos) {
    cr_ = Find('\r');
    lf_ = Find('\n');
  }

  bool Next(LineRef* line) {
    if (pos_ >= stop_) return false;
    if (cr_ < pos_) cr_ = Find('\r');
    if (lf_ < pos_) lf_ = Find('\n');
    size_t end = cr_ < lf_ ? cr_ : lf_;
    line->begin = pos_;
    line->end = end;
    if (end >= stop_) {
      line->next = stop_;
    } else if (text_[end] == '\r' && end + 1 < stop_ &&
               text_[end + 1] == '\n') {
      line->next = end + 2;
    } else {
      line->next = end + 1;
    }
    pos_ = line->next;
    return true;
  }

 private:
  size_t Find(char c) const {
    if (pos_ >= stop_) return stop_;
    const void* hit = std::memchr(text_.data() + pos_, c, stop_ - pos_);
    return hit == nullptr ? stop_
                          : static_cast<size_t>(static_cast<const char*>(hit) -
                                                text_.data());
  }

  std::string_view text_;
  size_t pos_;
  size_t stop_;
  size_t cr_;
  size_t lf_;
};

// A section: its header line and the lines up to the next header.
struct Section {
  size_t header;      // first byte of the header line
  size_t header_end;  // end of the header line's text
  size_t body;        // first byte of the line after the header
  size_t end;         // first byte of the next header line, or the file's end
  size_t name_begin;  // the name, trimmed, inside the header
  size_t name_end;
};

// A key line found in a section.
struct KeyLine {
  LineRef line;
  size_t equals;  // position of the first '='
};

}  // namespace

class TIniFile::Content {
 public:
  std::string data;                   // the file's bytes, as read or written
  std::optional<std::string> native;  // nullopt: the name names nothing
  int read_error = 0;                 // the file is there but could not be read
  bool have_stamp = false;
  FileStamp stamp;

  void Read(const GameFolder& dir, const std::string& file_name) {
    native = dir.Resolve(file_name);
    if (!native) return;
    int error_number = 0;
    if (ReadWholeFile(*native, &data, &error_number, &stamp)) {
      have_stamp = true;
    } else if (error_number != ENOENT && error_number != ENOTDIR) {
      read_error = error_number;
    }
  }

  // True when the file on disk is no longer the one read (another writer
  // replaced, created or removed it).
  bool Stale() const {
    if (!native) return false;
    FileStamp now;
    bool exists = GetFileStamp(*native, &now);
    return exists != have_stamp || (exists && !(now == stamp));
  }

  void Parse() {
    sections_.clear();
    index_.clear();
    body_ =
        std::string_view(data).substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    // Headers are found from their '[': only lines that hold one are
    // looked at, and each '[' is a header when only blanks precede it on
    // its line.
    const size_t n = data.size();
    size_t from = body_;
    while (from < n) {
      const void* hit = std::memchr(data.data() + from, '[', n - from);
      if (hit == nullptr) break;
      const size_t p =
          static_cast<size_t>(static_cast<const char*>(hit) - data.data());
      from = p + 1;
      size_t begin = p;
      while (begin > body_ && IsBlank(data[begin - 1])) --begin;
      if (begin > body_ && data[begin - 1] != '\n' && data[begin - 1] != '\r')
        continue;
      size_t end = p + 1;
      while (end < n && data[end] != '\n' && data[end] != '\r') ++end;
      size_t close = end;
      while (close > p + 1 && data[close - 1] != ']') --close;
      if (close == p + 1) continue;  // no ']' after the '['
      --close;
      size_t next = end;
      if (end < n)
        next = data[end] == '\r' && end + 1 < n && data[end + 1] == '\n'
                   ? end + 2
                   : end + 1;
      size_t name_begin = p + 1;
      size_t name_end = close;
      while (name_begin < name_end && IsBlank(data[name_begin])) ++name_begin;
      while (name_end > name_begin && IsBlank(data[name_end - 1])) --name_end;
      if (!sections_.empty()) sections_.back().end = begin;
      sections_.push_back({begin, end, next, n, name_begin, name_end});
      scratch_.assign(data, name_begin, name_end - name_begin);
      for (char& c : scratch_) c = FoldCase(c);
      index_.try_emplace(scratch_, sections_.size() - 1);
      from = next;
    }
    parsed_ = true;
  }

  void EnsureParsed() {
    if (!parsed_) Parse();
  }
  void Changed(std::string new_data) {
    data = std::move(new_data);
    parsed_ = false;
  }

  const std::vector<Section>& sections() const { return sections_; }
  size_t body() const { return body_; }

  std::string_view Name(const Section& s) const {
    return std::string_view(data).substr(s.name_begin,
                                         s.name_end - s.name_begin);
  }

  // The first section of that name (already trimmed).
  const Section* Find(std::string_view name) {
    scratch_.assign(name);
    for (char& c : scratch_) c = FoldCase(c);
    auto it = index_.find(scratch_);
    return it == index_.end() ? nullptr : &sections_[it->second];
  }

  // Calls visit(key_line, key) for each key line of the section until it
  // returns true; returns that line.
  template <typename Visit>
  std::optional<KeyLine> ScanKeys(const Section& s, Visit visit) const {
    LineScanner lines(data, s.body, s.end);
    LineRef line;
    while (lines.Next(&line)) {
      size_t p = line.begin;
      while (p < line.end && IsBlank(data[p])) ++p;
      if (p == line.end || data[p] == ';') continue;
      const void* eq = std::memchr(data.data() + p, '=', line.end - p);
      if (eq == nullptr) continue;
      KeyLine key_line{line, static_cast<size_t>(static_cast<const char*>(eq) -
                                                 data.data())};
      std::string_view key = TrimBlanks(std::string_view(data).substr(
          line.begin, key_line.equals - line.begin));
      if (visit(key)) return key_line;
    }
    return std::nullopt;
  }

  std::optional<KeyLine> FindKey(const Section& s, std::string_view key) const {
    return ScanKeys(s,
                    [key](std::string_view k) { return EqualsNoCase(k, key); });
  }

  // The value as read: trimmed, one pair of matching outer quotes removed.
  std::string_view Value(const KeyLine& k) const {
    std::string_view v = TrimBlanks(
        std::string_view(data).substr(k.equals + 1, k.line.end - k.equals - 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') &&
        v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    return v;
  }

  // The break that new lines get: the first line's, or CR LF.
  std::string_view NewLineBreak() const {
    LineScanner lines(data, body_, data.size());
    LineRef first;
    if (lines.Next(&first) && first.next > first.end) {
      return std::string_view(data).substr(first.end, first.next - first.end);
    }
    return "\r\n";
  }

  // The last line of the section holding more than blanks; the header when
  // there is none.
  LineRef LastNonBlankLine(const Section& s) const {
    LineRef last{s.header, s.header_end, s.body};
    LineScanner lines(data, s.body, s.end);
    LineRef line;
    while (lines.Next(&line)) {
      for (size_t p = line.begin; p < line.end; ++p) {
        if (!IsBlank(data[p])) {
          last = line;
          break;
        }
      }
    }
    return last;
  }

 private:
  bool parsed_ = false;
  size_t body_ = 0;  // where the text starts, after a byte-order mark
  std::vector<Section> sections_;
  // Folded name -> the first section of that name.
  std::unordered_map<std::string, size_t> index_;
  std::string scratch_;
};

TIniFile::TIniFile(const GameFolder& dir, std::string file_name,
                   Durability durability)
    : dir_(dir), file_name_(std::move(file_name)), durability_(durability) {}

// Every write has reached the file when its call returned: nothing is
// pending here.
TIniFile::~TIniFile() = default;

TIniFile::Content& TIniFile::Load() {
  if (!content_) {
    content_ = std::make_unique<Content>();
    content_->Read(dir_, file_name_);
  }
  content_->EnsureParsed();
  return *content_;
}

namespace {

[[noreturn]] void ThrowUnableToWrite(const std::string& file_name) {
  throw Error(Format("Unable to write to %s", {file_name}));
}

}  // namespace

// Writes are made on the file as it is now: when another writer replaced it
// since it was read, it is read again first.
TIniFile::Content& TIniFile::LoadForWrite() {
  if (content_ && content_->Stale()) content_.reset();
  return Load();
}

void TIniFile::Store(std::string bytes) {
  Content& c = *content_;
  if (!c.native || c.read_error != 0) ThrowUnableToWrite(file_name_);
  int error_number = 0;
  if (!ReplaceFileContent(*c.native, bytes,
                          durability_ == Durability::kSyncRename,
                          &error_number)) {
    // The file may have been replaced all the same (a failed folder sync).
    content_.reset();
    ThrowUnableToWrite(file_name_);
  }
  c.Changed(std::move(bytes));
  c.have_stamp = GetFileStamp(*c.native, &c.stamp);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) {
  Content& c = Load();
  const Section* s = c.Find(TrimBlanks(section));
  if (s == nullptr) return std::string(def);
  std::optional<KeyLine> k = c.FindKey(*s, TrimBlanks(key));
  if (!k) return std::string(def);
  return std::string(c.Value(*k));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t def) {
  Content& c = Load();
  const Section* s = c.Find(TrimBlanks(section));
  if (s == nullptr) return def;
  std::optional<KeyLine> k = c.FindKey(*s, TrimBlanks(key));
  if (!k) return def;
  return TryStrToInt(c.Value(*k)).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key,
                        bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  // Nothing is written that would not read back as this key: no line break
  // anywhere, no key that reads as a comment, a header or another key.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      key.find('=') != std::string_view::npos ||
      (!key.empty() && (key.front() == ';' || key.front() == '['))) {
    ThrowUnableToWrite(file_name_);
  }
  Content& c = LoadForWrite();
  const std::string& data = c.data;
  std::string out;
  if (const Section* s = c.Find(section)) {
    if (std::optional<KeyLine> k = c.FindKey(*s, key)) {
      if (c.Value(*k) == value) return;
      size_t v = k->equals + 1;
      while (v < k->line.end && IsBlank(data[v])) ++v;
      if (data.compare(v, k->line.end - v, value) == 0) return;
      out.reserve(data.size() - (k->line.end - v) + value.size());
      out.append(data, 0, v);
      out.append(value);
      out.append(data, k->line.end, std::string::npos);
    } else {
      LineRef last = c.LastNonBlankLine(*s);
      std::string_view line_break = c.NewLineBreak();
      out.reserve(data.size() + key.size() + value.size() + 8);
      out.append(data, 0, last.next);
      if (last.next == last.end) out.append(line_break);
      out.append(key);
      out.push_back('=');
      out.append(value);
      out.append(line_break);
      out.append(data, last.next, std::string::npos);
    }
  } else {
    std::string_view line_break = c.NewLineBreak();
    out.reserve(data.size() + section.size() + key.size() + value.size() + 12);
    out.append(data);
    if (data.size() > c.body() && data.back() != '\r' && data.back() != '\n') {
      out.append(line_break);
    }
    out.push_back('[');
    out.append(section);
    out.push_back(']');
    out.append(line_break);
    out.append(key);
    out.push_back('=');
    out.append(value);
    out.append(line_break);
  }
  Store(std::move(out));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key,
                         bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() {
  Content& c = Load();
  std::vector<std::string> names;
  names.reserve(c.sections().size());
  for (const Section& s : c.sections()) names.emplace_back(c.Name(s));
  return names;
}

bool TIniFile::SectionExists(std::string_view section) {
  Content& c = Load();
  const Section* s = c.Find(TrimBlanks(section));
  if (s == nullptr) return false;
  return c.ScanKeys(*s, [](std::string_view) { return true; }).has_value();
}

void TIniFile::EraseSection(std::string_view section) {
  Content& c = LoadForWrite();
  // A file that is there but cannot be read may hold the section: that is a
  // failure to erase it, not a section that is missing.
  if (c.read_error != 0) ThrowUnableToWrite(file_name_);
  const Section* s = c.Find(TrimBlanks(section));
  if (s == nullptr) return;
  std::string out;
  out.reserve(c.data.size() - (s->end - s->header));
  out.append(c.data, 0, s->header);
  out.append(c.data, s->end, std::string::npos);
  Store(std::move(out));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Content& c = LoadForWrite();
  const Section* s = c.Find(TrimBlanks(section));
  if (s == nullptr) return;
  std::optional<KeyLine> k = c.FindKey(*s, TrimBlanks(key));
  if (!k) return;
  std::string out;
  out.reserve(c.data.size() - (k->line.next - k->line.begin));
  out.append(c.data, 0, k->line.begin);
  out.append(c.data, k->line.next, std::string::npos);
  try {
    Store(std::move(out));
  } catch (const Error&) {
    // Deleting a key reports nothing; the file stays as it was.
  }
}

}  // namespace mirvald
