#include "formats/ini_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/text.h"

namespace mirvald {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// Walks the lines of text[pos, stop); lines end at CR LF, LF or CR. The
// next CR and LF are found with memchr and remembered, so a file is crossed
// a few bytes at a time only where its lines end.
class IniText::LineScanner {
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

void IniText::EnsureParsed() const {
  if (parsed_) return;
  sections_.clear();
  index_.clear();
  body_ =
      std::string_view(text_).substr(0, kBom.size()) == kBom ? kBom.size() : 0;
  // Headers are found from their '[': only lines that hold one are
  // looked at, and each '[' is a header when only blanks precede it on
  // its line.
  const size_t n = text_.size();
  // The lines before the first header: the section with the empty name, as
  // the Windows profile functions read them.
  sections_.push_back({body_, body_, body_, n, body_, body_, true});
  index_.try_emplace(std::string(), 0);
  size_t from = body_;
  while (from < n) {
    const void* hit = std::memchr(text_.data() + from, '[', n - from);
    if (hit == nullptr) break;
    const size_t p =
        static_cast<size_t>(static_cast<const char*>(hit) - text_.data());
    from = p + 1;
    size_t begin = p;
    while (begin > body_ && IsBlank(text_[begin - 1])) --begin;
    if (begin > body_ && text_[begin - 1] != '\n' && text_[begin - 1] != '\r')
      continue;
    size_t end = p + 1;
    while (end < n && text_[end] != '\n' && text_[end] != '\r') ++end;
    size_t close = end;
    while (close > p + 1 && text_[close - 1] != ']') --close;
    if (close == p + 1) continue;  // no ']' after the '['
    --close;
    size_t next = end;
    if (end < n)
      next = text_[end] == '\r' && end + 1 < n && text_[end + 1] == '\n'
                 ? end + 2
                 : end + 1;
    size_t name_begin = p + 1;
    size_t name_end = close;
    while (name_begin < name_end && IsBlank(text_[name_begin])) ++name_begin;
    while (name_end > name_begin && IsBlank(text_[name_end - 1])) --name_end;
    sections_.back().end = begin;
    sections_.push_back({begin, end, next, n, name_begin, name_end, false});
    scratch_.assign(text_, name_begin, name_end - name_begin);
    for (char& c : scratch_) c = FoldCase(c);
    // An empty "[]" header stands for the empty name where no line comes
    // before the first header.
    if (scratch_.empty() && sections_[0].end == sections_[0].header &&
        index_[scratch_] == 0) {
      index_[scratch_] = sections_.size() - 1;
    }
    index_.try_emplace(scratch_, sections_.size() - 1);
    from = next;
  }
  parsed_ = true;
}

// The first section of that name (already trimmed).
const IniText::Section* IniText::Find(std::string_view name) const {
  EnsureParsed();
  scratch_.assign(name);
  for (char& c : scratch_) c = FoldCase(c);
  auto it = index_.find(scratch_);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

// Calls visit(key_line, key) for each key line of the section until it
// returns true; returns that line.
template <typename Visit>
std::optional<IniText::KeyLine> IniText::ScanKeys(const Section& s,
                                                  Visit visit) const {
  LineScanner lines(text_, s.body, s.end);
  LineRef line;
  while (lines.Next(&line)) {
    size_t p = line.begin;
    while (p < line.end && IsBlank(text_[p])) ++p;
    if (p == line.end || text_[p] == ';') continue;
    const void* eq = std::memchr(text_.data() + p, '=', line.end - p);
    if (eq == nullptr) continue;
    KeyLine key_line{
        line, static_cast<size_t>(static_cast<const char*>(eq) - text_.data())};
    std::string_view key = TrimBlanks(std::string_view(text_).substr(
        line.begin, key_line.equals - line.begin));
    if (visit(key)) return key_line;
  }
  return std::nullopt;
}

std::optional<IniText::KeyLine> IniText::FindKey(const Section& s,
                                                 std::string_view key) const {
  return ScanKeys(s,
                  [key](std::string_view k) { return EqualsNoCase(k, key); });
}

// The value as read: trimmed, one pair of matching outer quotes removed.
std::string_view IniText::Value(const KeyLine& k) const {
  std::string_view v = TrimBlanks(
      std::string_view(text_).substr(k.equals + 1, k.line.end - k.equals - 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') &&
      v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

// The break that new lines get: the first line's, or CR LF.
std::string_view IniText::NewLineBreak() const {
  EnsureParsed();
  LineScanner lines(text_, body_, text_.size());
  LineRef first;
  if (lines.Next(&first) && first.next > first.end) {
    return std::string_view(text_).substr(first.end, first.next - first.end);
  }
  return "\r\n";
}

// The last line of the section holding more than blanks; the header when
// there is none.
IniText::LineRef IniText::LastNonBlankLine(const Section& s) const {
  LineRef last{s.header, s.header_end, s.body};
  LineScanner lines(text_, s.body, s.end);
  LineRef line;
  while (lines.Next(&line)) {
    for (size_t p = line.begin; p < line.end; ++p) {
      if (!IsBlank(text_[p])) {
        last = line;
        break;
      }
    }
  }
  return last;
}

IniText::IniText(std::string text) : text_(std::move(text)) {}

void IniText::Assign(std::string text) {
  text_ = std::move(text);
  parsed_ = false;
}

std::optional<std::string_view> IniText::Read(std::string_view section,
                                              std::string_view key) const {
  const Section* s = Find(TrimBlanks(section));
  if (s == nullptr) return std::nullopt;
  std::optional<KeyLine> k = FindKey(*s, TrimBlanks(key));
  if (!k) return std::nullopt;
  return Value(*k);
}

std::vector<std::string> IniText::Sections() const {
  EnsureParsed();
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) {
    if (s.headerless) continue;
    names.emplace_back(text_, s.name_begin, s.name_end - s.name_begin);
  }
  return names;
}

bool IniText::SectionHasKeys(std::string_view section) const {
  const Section* s = Find(TrimBlanks(section));
  if (s == nullptr) return false;
  return ScanKeys(*s, [](std::string_view) { return true; }).has_value();
}

std::vector<std::pair<std::string, std::string>> IniText::Keys(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> keys;
  const Section* s = Find(TrimBlanks(section));
  if (s == nullptr) return keys;
  std::vector<std::string> folded;
  ScanKeys(*s, [&](std::string_view key) {
    std::string f = FoldedCopy(key);
    if (std::find(folded.begin(), folded.end(), f) == folded.end()) {
      folded.push_back(std::move(f));
      keys.emplace_back(std::string(key), std::string());
    }
    return false;
  });
  // The values as Read finds them (the first line of each key).
  for (auto& [key, value] : keys) value = std::string(*Read(section, key));
  return keys;
}

bool IniText::CanWrite(std::string_view section, std::string_view key,
                       std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  // Nothing is written that would not read back as this key: no line break
  // anywhere, no key that reads as a comment, a header or another key.
  // A key that starts with a byte-order mark would lose it as the first
  // line of a file.
  return !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) &&
         key.find('=') == std::string_view::npos &&
         (key.empty() || (key.front() != ';' && key.front() != '[')) &&
         !key.starts_with(kBom);
}

std::optional<std::string> IniText::WithValue(std::string_view section,
                                              std::string_view key,
                                              std::string_view value) const {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  const std::string& data = text_;
  std::string out;
  if (const Section* s = Find(section)) {
    if (std::optional<KeyLine> k = FindKey(*s, key)) {
      if (Value(*k) == value) return std::nullopt;
      size_t v = k->equals + 1;
      // A value that begins with blanks brings its own: the ones after the
      // '=' are not kept as well, so writing it again changes nothing.
      if (value.empty() || !IsBlank(value.front())) {
        while (v < k->line.end && IsBlank(data[v])) ++v;
      }
      if (data.compare(v, k->line.end - v, value) == 0) return std::nullopt;
      out.reserve(data.size() - (k->line.end - v) + value.size());
      out.append(data, 0, v);
      out.append(value);
      out.append(data, k->line.end, std::string::npos);
    } else {
      LineRef last = LastNonBlankLine(*s);
      std::string_view line_break = NewLineBreak();
      out.reserve(data.size() + key.size() + value.size() + 8);
      out.append(data, 0, last.next);
      // Without a header, a section of nothing but blank lines gets its
      // first key at its start.
      const bool at_start = s->headerless && last.next == s->body;
      if (last.next == last.end && !at_start) out.append(line_break);
      out.append(key);
      out.push_back('=');
      out.append(value);
      out.append(line_break);
      out.append(data, last.next, std::string::npos);
    }
  } else {
    std::string_view line_break = NewLineBreak();
    out.reserve(data.size() + section.size() + key.size() + value.size() + 12);
    out.append(data);
    if (data.size() > body_ && data.back() != '\r' && data.back() != '\n') {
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
  return out;
}

std::optional<std::string> IniText::WithoutSection(
    std::string_view section) const {
  const Section* s = Find(TrimBlanks(section));
  if (s == nullptr || s->end == s->header) return std::nullopt;
  std::string out;
  out.reserve(text_.size() - (s->end - s->header));
  out.append(text_, 0, s->header);
  out.append(text_, s->end, std::string::npos);
  return out;
}

std::optional<std::string> IniText::WithoutKey(std::string_view section,
                                               std::string_view key) const {
  const Section* s = Find(TrimBlanks(section));
  if (s == nullptr) return std::nullopt;
  std::optional<KeyLine> k = FindKey(*s, TrimBlanks(key));
  if (!k) return std::nullopt;
  std::string out;
  out.reserve(text_.size() - (k->line.next - k->line.begin));
  out.append(text_, 0, k->line.begin);
  out.append(text_, k->line.next, std::string::npos);
  return out;
}

std::optional<std::string> IniText::WithSectionMoved(size_t from,
                                                     size_t to) const {
  EnsureParsed();
  // The sections with a header, as Sections() lists them; the lines before
  // the first header stay where they are.
  std::vector<std::string_view> blocks;
  blocks.reserve(sections_.size());
  size_t first = text_.size();
  for (const Section& s : sections_) {
    if (s.headerless) continue;
    first = std::min(first, s.header);
    blocks.push_back(
        std::string_view(text_).substr(s.header, s.end - s.header));
  }
  if (from == to || from >= blocks.size() || to >= blocks.size()) {
    return std::nullopt;
  }
  std::string_view moved = blocks[from];
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(from));
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(to), moved);
  const std::string_view lf = NewLineBreak();
  std::string out;
  out.reserve(text_.size() + lf.size());
  out.append(text_, 0, first);
  for (size_t i = 0; i < blocks.size(); ++i) {
    out.append(blocks[i]);
    // Every block but the new last one must end in a break, or its last
    // line would join the next header.
    const bool ends = blocks[i].ends_with('\n') || blocks[i].ends_with('\r');
    if (!ends && i + 1 < blocks.size()) out.append(lf);
  }
  return out;
}

}  // namespace mirvald
