// ParseJournal. Most of a journal's lines are `file` and `work` lines (two
// for every file of gamedata): a big journal is cut at line boundaries into
// pieces read side by side, each piece reading its own `file` and `work`
// lines. The few other lines are then read in order by one thread, which
// also checks all that depends on where a line stands.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "catalogue/launch_journal.h"
#include "catalogue/record_fields.h"
#include "platform/content_hash.h"
#include "platform/helper_threads.h"
#include "platform/process.h"

namespace mirvald {
namespace {

// The most fields a line has (`package`), and one more to tell a line with
// too many.
using Fields = std::array<std::string_view, 10>;

bool KindOf(std::string_view s, EntryKind* kind) {
  if (s.size() != 1) return false;
  switch (s[0]) {
    case 'm':
      *kind = EntryKind::kMissing;
      return true;
    case 'f':
      *kind = EntryKind::kFile;
      return true;
    case 'd':
      *kind = EntryKind::kFolder;
      return true;
    case 'l':
      *kind = EntryKind::kLink;
      return true;
    case 'o':
      *kind = EntryKind::kOther;
      return true;
  }
  return false;
}

template <typename T>
bool Number(std::string_view s, T* value) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc() && end == s.data() + s.size();
}

bool Flag(std::string_view s, bool* value) {
  if (s != "0" && s != "1") return false;
  *value = s == "1";
  return true;
}

// Six fields from f on: kind, size, time, device, id, read-only.
bool ParseFacts(const std::string_view* f, FileFacts* facts) {
  return KindOf(f[0], &facts->kind) && Number(f[1], &facts->size) &&
         Number(f[2], &facts->modified_ns) && Number(f[3], &facts->device) &&
         Number(f[4], &facts->id) && Flag(f[5], &facts->read_only);
}

// What a piece of the lines after the header gives.
struct Piece {
  bool ok = true;
  std::vector<LaunchJournal::File> files;
  std::vector<LaunchJournal::WorkEntry> work;
  const char* first_work = nullptr;      // where its first `work` line starts
  std::vector<std::string_view> others;  // the other lines, in order
};

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7f * kOnes, kHigh = 0x80 * kOnes;

// Eight bytes from p on, the first in the lowest byte.
uint64_t Word(const char* p) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, 8);
  } else {
    for (int i = 0; i < 8; ++i) {
      word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
  }
  return word;
}

// The high bit of each byte of word that is c.
uint64_t BytesOf(uint64_t word, char c) {
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

// The line of text from *start on split at blanks into f (as SplitFields
// does), *start moved past its line break; text ends in one. Eight bytes
// are looked at a time. *escapes: whether the line holds a '%'.
size_t SplitLine(std::string_view text, size_t* start, Fields* f,
                 std::string_view* line, bool* escapes) {
  const char* const begin = text.data() + *start;
  const char* const end = text.data() + text.size();
  const char* field = begin;
  size_t n = 0;
  uint64_t percents = 0;
  for (const char* at = begin;; at += 8) {
    uint64_t blanks = 0, breaks = 0, here = 0;
    if (end - at >= 8) {
      const uint64_t word = Word(at);
      blanks = BytesOf(word, ' ');
      breaks = BytesOf(word, '\n');
      here = BytesOf(word, '%');
    } else {
      for (int i = 0; i < end - at; ++i) {
        const uint64_t bit = uint64_t{0x80} << (8 * i);
        if (at[i] == ' ') blanks |= bit;
        if (at[i] == '\n') breaks |= bit;
        if (at[i] == '%') here |= bit;
      }
    }
    // What stands before the line's break.
    if (breaks != 0) {
      const uint64_t before = (breaks & (~breaks + 1)) - 1;
      blanks &= before;
      here &= before;
    }
    percents |= here;
    for (; blanks != 0; blanks &= blanks - 1) {
      const char* const blank = at + std::countr_zero(blanks) / 8;
      if (n < f->size()) (*f)[n] = std::string_view(field, blank - field);
      ++n;
      field = blank + 1;
    }
    if (breaks != 0) {
      const char* const brk = at + std::countr_zero(breaks) / 8;
      if (n < f->size()) (*f)[n] = std::string_view(field, brk - field);
      ++n;
      *line = std::string_view(begin, brk - begin);
      *start = static_cast<size_t>(brk + 1 - text.data());
      *escapes = percents != 0;
      return std::min(n, f->size() + 1);
    }
  }
}

// How many line breaks text holds, eight bytes at a time.
size_t LineBreaks(std::string_view text) {
  size_t count = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    // Each break's high bit, summed in the top byte.
    const uint64_t breaks = BytesOf(Word(text.data() + i), '\n');
    count += static_cast<size_t>(((breaks >> 7) * kOnes) >> 56);
  }
  return count +
         static_cast<size_t>(std::count(text.begin() + i, text.end(), '\n'));
}

// Each piece is read into one on the stack of its thread: pieces side by
// side in memory would share cache lines.
// UnescapeField, where the line holds no '%' a copy.
bool Name(std::string_view field, bool escapes, std::string* name) {
  if (escapes) return UnescapeField(field, name);
  name->assign(field);
  return !field.empty();
}

Piece ReadPiece(std::string_view lines) {
  Piece p;
  const size_t count = LineBreaks(lines);
  p.files.reserve(count);
  p.work.reserve(count);
  Fields f;
  std::string_view line;
  bool escapes = false;
  for (size_t start = 0; start < lines.size();) {
    const size_t n = SplitLine(lines, &start, &f, &line, &escapes);
    if (f[0] == "file") {
      LaunchJournal::File& file = p.files.emplace_back();
      if (n != 8 || !Name(f[1], escapes, &file.path) ||
          !ParseFacts(&f[2], &file.facts)) {
        p.ok = false;
        break;
      }
    } else if (f[0] == "work") {
      // That an `engine` line comes first is checked once all are read.
      if (n != 4 || (f[1] != "f" && f[1] != "d")) {
        p.ok = false;
        break;
      }
      LaunchJournal::WorkEntry& w = p.work.emplace_back();
      w.folder = f[1] == "d";
      if (!Flag(f[2], &w.read_only) || !Name(f[3], escapes, &w.name)) {
        p.ok = false;
        break;
      }
      if (!p.first_work) p.first_work = line.data();
    } else {
      p.others.push_back(line);
    }
  }
  return p;
}

// lines cut after a line break near each of count shares.
std::vector<std::string_view> Cut(std::string_view lines, size_t count) {
  std::vector<std::string_view> cuts(std::max<size_t>(count, 1));
  size_t start = 0;
  for (size_t i = 0; i < cuts.size(); ++i) {
    size_t end = lines.size();
    if (i + 1 < cuts.size()) {
      end = std::max(start, lines.size() / cuts.size() * (i + 1));
      end = end < lines.size() ? lines.find('\n', end) + 1 : lines.size();
    }
    cuts[i] = lines.substr(start, end - start);
    start = end;
  }
  return cuts;
}

template <typename T>
void Join(std::vector<Piece>& pieces, std::vector<T> Piece::*part,
          std::vector<T>* all) {
  if (pieces.size() == 1) {
    *all = std::move(pieces[0].*part);
    return;
  }
  size_t count = 0;
  for (const Piece& p : pieces) count += (p.*part).size();
  all->reserve(count);
  for (Piece& p : pieces) {
    all->insert(all->end(), std::make_move_iterator((p.*part).begin()),
                std::make_move_iterator((p.*part).end()));
  }
}

// Below this many bytes a piece costs more than it saves.
constexpr size_t kPieceBytes = 64 * 1024;

// A thread more for each this many bytes: about what one reads in five
// times its start (256 KiB on Linux, where from about eight threads on
// their starts cost more than they save).
size_t ThreadBytes() { return size_t{ThreadStartMicros()} * 5 * 1024; }

size_t Threads(size_t bytes) {
  return std::min<size_t>(UsableCores(), 1 + bytes / ThreadBytes());
}

}  // namespace

std::optional<LaunchJournal> ParseJournalInPieces(std::string_view text,
                                                  size_t count) {
  // The seal: the last line holds the hash of everything before it.
  uint64_t sealed = 0;
  const std::optional<std::string_view> before = BeforeSeal(text, &sealed);
  if (!before) return std::nullopt;
  const std::string_view body = *before;
  const size_t header_end = body.find('\n');
  if (body.substr(0, header_end) != kJournalHeader) return std::nullopt;

  // The seal is checked beside the pieces, as one task more.
  const std::vector<std::string_view> cuts =
      Cut(body.substr(header_end + 1), count);
  std::vector<Piece> pieces(cuts.size());
  bool seal_holds = false;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) <= pieces.size();) {
      if (i == 0) {
        seal_holds = HashBytes(body) == sealed;
      } else {
        pieces[i - 1] = ReadPiece(cuts[i - 1]);
      }
    }
  };
  {
    const size_t tasks = pieces.size() == 1 ? 1 : pieces.size() + 1;
    const size_t threads = std::min(tasks, Threads(body.size()));
    HelperThreads helpers(static_cast<unsigned>(threads), work);
    work();
  }
  if (!seal_holds) return std::nullopt;
  LaunchJournal j;
  bool flags = false;
  uint64_t text_lines = 0;  // still to come after "engine"
  const char* engine_at = nullptr;
  const char* first_work = nullptr;
  const char* after_last = nullptr;  // where the line after the last read is
  Fields f;
  for (const Piece& piece : pieces) {
    if (!piece.ok) return std::nullopt;
    if (!first_work) first_work = piece.first_work;
    for (std::string_view line : piece.others) {
      const bool follows = line.data() == after_last;
      after_last = line.data() + line.size() + 1;
      const size_t n = SplitFields(line, f.data(), f.size());
      if (text_lines > 0) {
        // The lines right after "engine" (no `file` or `work` line between).
        std::string text;
        if (!follows || f[0] != "text" || n != 2 || !UnescapeField(f[1], &text))
          return std::nullopt;
        j.engine->text.lines.push_back(std::move(text));
        --text_lines;
        continue;
      }
      if (f[0] == "flags" && n == 6 && !flags) {
        if (!Flag(f[1], &j.fresh_start) || !Flag(f[2], &j.work_was_empty) ||
            !Flag(f[3], &j.wrote_outside) || !Flag(f[4], &j.gamedata_exists) ||
            !Flag(f[5], &j.gamedata_plain)) {
          return std::nullopt;
        }
        flags = true;
      } else if (f[0] == "mode" && n == 2 &&
                 (f[1] == "all" || f[1] == "marked")) {
        j.marked_only = f[1] == "marked";
      } else if (f[0] == "unfinished" && n == 1) {
        j.finished = false;
      } else if (f[0] == "entry" && n == 3) {
        LaunchJournal::Entry e;
        if (!UnescapeField(f[1], &e.name) || !UnescapeField(f[2], &e.package))
          return std::nullopt;
        j.entries.push_back(std::move(e));
      } else if (f[0] == "package" && n == 9) {
        LaunchJournal::Package p;
        if (!UnescapeField(f[1], &p.path) || !HexField(f[2], &p.hash) ||
            !ParseFacts(&f[3], &p.facts)) {
          return std::nullopt;
        }
        j.packages.push_back(std::move(p));
      } else if (f[0] == "read" && n == 4 && (f[1] == "t" || f[1] == "f")) {
        LaunchJournal::Read r;
        r.tree = f[1] == "t";
        if (!UnescapeField(f[2], &r.name) || !HexField(f[3], &r.fingerprint))
          return std::nullopt;
        j.reads.push_back(std::move(r));
      } else if (f[0] == "engine" && n == 8 && !j.engine) {
        EngineState e;
        if (!UnescapeField(f[1], &e.ltx_file) ||
            !UnescapeField(f[2], &e.ltx_section) ||
            !Flag(f[3], &e.ltx_section_chosen) || !Flag(f[4], &e.text.loaded) ||
            !Flag(f[5], &e.text.lines_hold_no_breaks) ||
            !UnescapeField(f[6], &e.text.file_name) ||
            !NumberField(f[7], &text_lines)) {
          return std::nullopt;
        }
        j.engine = std::move(e);
        engine_at = line.data();
      } else {
        return std::nullopt;
      }
    }
  }
  if (!flags || text_lines > 0) return std::nullopt;
  // `work` lines only after "engine".
  if (first_work && (!engine_at || first_work < engine_at)) return std::nullopt;
  Join(pieces, &Piece::files, &j.gamedata);
  Join(pieces, &Piece::work, &j.work);
  return j;
}

std::optional<LaunchJournal> ParseJournal(std::string_view text) {
  // A few pieces a thread, so that one held up holds up little; on one
  // thread, one piece.
  const size_t threads = Threads(text.size());
  return ParseJournalInPieces(
      text,
      threads == 1 ? 1 : std::min(4 * threads, text.size() / kPieceBytes));
}

}  // namespace mirvald
