// Reading the journal's text: what the old line-by-line reading accepted
// and rejected, in whole and when the lines are read in pieces side by
// side (a piece can begin at any line).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/launch_journal.h"
#include "catalogue/record_fields.h"

namespace mirvald {
namespace {

// A journal like a launch leaves: files names of gamedata (some needing
// escapes), an engine with text lines, as many work entries.
LaunchJournal Sample(size_t files) {
  LaunchJournal j;
  j.gamedata_exists = true;
  j.entries = {{"Mod p0", ".\\mods\\p0.mvmd"},
               {"100% \xCC", ".\\mods\\p1.mvmd"}};
  const FileFacts package{EntryKind::kFile, 123456, 1798838702656886080, 65024,
                          11223749,         false};
  j.packages = {{".\\mods\\p0.mvmd", package, 0x0123456789abcdefull},
                {".\\mods\\p1.mvmd", package, 42}};
  j.reads = {{true, ".\\original\\*.ogg", 7}};
  const char* const names[] = {"config/weapons/p12/p12_31.ltx",
                               "textures/wpn/p12/p12w0_101.dds",
                               "sounds/a b%c.ogg", "config/\xD0\xBE\r\n.ltx"};
  for (size_t i = 0; i < files; ++i) {
    j.gamedata.push_back(
        {names[i % 4] + std::to_string(i),
         FileFacts{i % 5 == 0 ? EntryKind::kFolder : EntryKind::kFile, i * 977,
                   1798838702656886080 + static_cast<int64_t>(i), 65024,
                   11223749 + i, i % 3 == 0}});
  }
  EngineState engine;
  engine.ltx_file = ".\\gamedata\\config\\a b.ltx";
  engine.ltx_section_chosen = true;
  engine.text = {
      true, ".\\gamedata\\t.txt", {"one", "", "two\r\nthree"}, false};
  j.engine = engine;
  for (size_t i = 0; i < files; ++i) {
    // Every other name ends in an escape.
    j.work.push_back({"w " + std::to_string(i) + (i % 2 ? ".ltx" : " "),
                      i % 4 == 0, i % 7 == 0});
  }
  return j;
}

// The lines before the seal.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  const std::string_view body = *Unsealed(text);
  for (size_t start = 0; start < body.size();) {
    const size_t end = body.find('\n', start);
    lines.emplace_back(body.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Journal(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += line + '\n';
  return Sealed(std::move(body));
}

// Where the first line beginning with prefix is, and how many there are.
size_t First(const std::vector<std::string>& lines, std::string_view prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(prefix)) return i;
  }
  ADD_FAILURE() << "no line begins with " << prefix;
  return 0;
}

size_t Count(const std::vector<std::string>& lines, std::string_view prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.starts_with(prefix);
  return n;
}

// The middle one of the lines beginning with prefix.
size_t Middle(const std::vector<std::string>& lines, std::string_view prefix) {
  return First(lines, prefix) + Count(lines, prefix) / 2;
}

// The ways the text is read: as ParseJournal cuts it, whole, in a few
// pieces, and in as many as it has lines (for a small text, in as many as
// it has bytes: a piece for each line, so that every line begins one).
std::vector<std::pair<std::string, std::optional<LaunchJournal>>> Readings(
    const std::string& text, size_t lines) {
  std::vector<std::pair<std::string, std::optional<LaunchJournal>>> out;
  out.emplace_back("ParseJournal", ParseJournal(text));
  const size_t most = text.size() < 100000 ? text.size() : lines;
  for (size_t pieces : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, most}) {
    out.emplace_back(std::to_string(pieces) + " pieces",
                     ParseJournalInPieces(text, pieces));
  }
  return out;
}

using Edit = std::function<void(std::vector<std::string>&)>;

// A line with its field at index replaced.
void SetField(std::string* line, size_t index, const std::string& value) {
  std::vector<std::string_view> f = SplitFields(*line);
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    out += (i ? " " : "") + (i == index ? value : std::string(f[i]));
  }
  *line = out;
}

Edit Field(std::string prefix, size_t index, std::string value) {
  return [=](std::vector<std::string>& l) {
    SetField(&l[Middle(l, prefix)], index, value);
  };
}

Edit Line(std::string prefix, std::string value) {
  return [=](std::vector<std::string>& l) { l[Middle(l, prefix)] = value; };
}

// The line at `from` moved to stand before the line at `to`.
void Move(std::vector<std::string>& l, size_t from, size_t to) {
  std::string line = l[from];
  l.erase(l.begin() + static_cast<std::ptrdiff_t>(from));
  l.insert(l.begin() + static_cast<std::ptrdiff_t>(to - (from < to ? 1 : 0)),
           line);
}

// Each edit of a journal that the reading rejects, sealed again (the seal
// has tests of its own): in a small journal and in one big enough to be
// read in pieces, each damaged line in the middle of its run of lines.
TEST(JournalParseTest, RejectsEveryDamagedLineWhereverThePiecesBegin) {
  const struct {
    const char* name;
    Edit edit;
  } kRejected[] = {
      {"file line of seven fields",
       [](auto& l) {
         std::string& line = l[Middle(l, "file ")];
         line.erase(line.rfind(' '));
       }},
      {"file line of nine fields",
       [](auto& l) { l[Middle(l, "file ")] += " 0"; }},
      {"file line ending in a blank",
       [](auto& l) { l[Middle(l, "file ")] += " "; }},
      {"file alone", Line("file ", "file")},
      {"file of an empty name", Field("file ", 1, "")},
      {"file name cut in an escape", Field("file ", 1, "a%4")},
      {"file name of a bad escape", Field("file ", 1, "a%4g")},
      {"file of an unknown kind", Field("file ", 2, "x")},
      {"file of a kind of two letters", Field("file ", 2, "ff")},
      {"file size below zero", Field("file ", 3, "-1")},
      {"file size with a plus", Field("file ", 3, "+1")},
      {"file size beyond 64 bits", Field("file ", 3, "18446744073709551616")},
      {"file time not a number", Field("file ", 4, "12x")},
      {"file time beyond 63 bits", Field("file ", 4, "9223372036854775808")},
      {"file time below -2^63", Field("file ", 4, "-9223372036854775809")},
      {"file time a minus alone", Field("file ", 4, "-")},
      {"file device empty", Field("file ", 5, "")},
      {"file id in hexadecimal", Field("file ", 6, "0x1f")},
      {"file read-only flag 2", Field("file ", 7, "2")},
      {"line of an unknown kind among the files",
       [](auto& l) { l[Middle(l, "file ")].replace(0, 4, "fila"); }},
      {"empty line among the files", Line("file ", "")},
      {"work of an unknown kind", Field("work ", 1, "x")},
      {"work read-only flag 2", Field("work ", 2, "2")},
      {"work of an empty name", Field("work ", 3, "")},
      {"work of three fields", Line("work ", "work f 0")},
      {"work of five fields", Line("work ", "work f 0 a b")},
      {"work line before the engine",
       [](auto& l) { Move(l, Middle(l, "work "), First(l, "engine ")); }},
      {"work line among the files",
       [](auto& l) { Move(l, Middle(l, "work "), Middle(l, "file ")); }},
      {"work lines without an engine",
       [](auto& l) {
         const size_t at = First(l, "engine ");
         l.erase(l.begin() + static_cast<std::ptrdiff_t>(at),
                 l.begin() + static_cast<std::ptrdiff_t>(at + 4));
       }},
      {"one text line fewer than the engine counts",
       [](auto& l) {
         l.erase(l.begin() + static_cast<std::ptrdiff_t>(First(l, "text ")));
       }},
      {"one text line more than the engine counts",
       [](auto& l) {
         l.insert(l.begin() + static_cast<std::ptrdiff_t>(First(l, "text ")),
                  "text x");
       }},
      {"text line after the work lines",
       [](auto& l) { l.push_back("text x"); }},
      {"file line between the engine and its text",
       [](auto& l) { Move(l, Middle(l, "file "), First(l, "text ")); }},
      {"work line between the texts",
       [](auto& l) { Move(l, Middle(l, "work "), First(l, "text ") + 1); }},
      {"text line of two fields", Line("text ", "text a b")},
      {"engine counting beyond the end",
       [](auto& l) { SetField(&l[First(l, "engine ")], 7, "4"); }},
      {"second engine",
       [](auto& l) {
         l.push_back(l[First(l, "engine ")]);
         SetField(&l.back(), 7, "0");
       }},
      {"second flags line",
       [](auto& l) { l.insert(l.begin() + 2, l[First(l, "flags ")]); }},
      {"no flags line",
       [](auto& l) {
         l.erase(l.begin() + static_cast<std::ptrdiff_t>(First(l, "flags ")));
       }},
      {"another header", [](auto& l) { l[0] = "mirvald launch journal 2"; }},
      {"header again among the files",
       [](auto& l) { l[Middle(l, "file ")] = l[0]; }},
      {"entry of one name", Line("entry ", "entry a")},
      {"package hash of 15 digits", Field("package ", 2, "0123456789abcde")},
      {"read of an unknown kind", Field("read ", 1, "x")},
      {"mode of another name", Line("mode ", "mode some")},
  };
  for (size_t files : {size_t{4}, size_t{4000}}) {
    const std::vector<std::string> good = Lines(FormatJournal(Sample(files)));
    for (const auto& row : kRejected) {
      std::vector<std::string> lines = good;
      row.edit(lines);
      const std::string text = Journal(lines);
      for (const auto& [way, j] : Readings(text, lines.size())) {
        EXPECT_FALSE(j) << row.name << ", " << files << " files, " << way;
      }
    }
  }
}

// A text changed under its seal, even into another good journal, or torn
// off after a line, is no journal.
TEST(JournalParseTest, RejectsWhatTheSealDoesNotCover) {
  for (size_t files : {size_t{4}, size_t{4000}}) {
    const std::string text = FormatJournal(Sample(files));
    const size_t seal = text.rfind('\n', text.size() - 2) + 1;
    std::string digit = text, hash = text, torn = text;
    // A digit of a file's size: the lines still read.
    const size_t size_at = text.find(" f 977 ");
    ASSERT_NE(size_at, std::string::npos);
    digit[size_at + 3] = '8';
    hash[seal + 4] = hash[seal + 4] == '0' ? '1' : '0';
    torn.erase(text.find('\n', text.size() / 2) + 1, std::string::npos);
    torn += text.substr(seal);
    const struct {
      const char* name;
      const std::string& text;
    } kChanged[] = {{"a digit", digit}, {"the hash", hash}, {"torn", torn}};
    for (const auto& row : kChanged) {
      for (const auto& [way, j] : Readings(row.text, files * 2)) {
        EXPECT_FALSE(j) << row.name << ", " << files << " files, " << way;
      }
    }
  }
}

// Journals as stored, some in forms the writer does not make but the
// reading always took, and what the writer makes of what they give: the
// lines in the writer's order, numbers and names as it writes them.
TEST(JournalParseTest, ReadsStoredJournalsAsTheyAlwaysWere) {
  const std::string head =
      "mirvald launch journal 1\n"
      "flags 1 0 0 1 1\n"
      "mode all\n";
  const struct {
    const char* name;
    std::string body;
    std::string written;  // empty: the body itself
  } kAccepted[] = {
      {"as written",
       head + "entry Mod%20p0 .\\mods\\p0.mvmd\n"
              "package .\\mods\\p0.mvmd 0123456789abcdef f 12 -5 3 99 1\n"
              "read t .\\original\\*.ogg 000000000000002a\n"
              "file config d 0 0 0 0 0\n"
              "file config/a%20b%25.ltx f 12 1798838702656886080 65024 11 1\n"
              "engine .\\gamedata\\a.ltx % 1 1 0 .\\gamedata\\t.txt 2\n"
              "text one%0D%0Atwo\n"
              "text %\n"
              "work d 0 Sub%20dir\n"
              "work f 1 abc.ltx%20\n",
       ""},
      {"numbers with leading zeros and at their limits",
       head + "file a f 007 -0009223372036854775808 0 18446744073709551615 0\n",
       head + "file a f 7 -9223372036854775808 0 18446744073709551615 0\n"},
      {"escapes the writer does not make, uppercase hash digits",
       head + "entry %41%62 %25\n"
              "package p 0123456789ABCDEF f 1 2 3 4 0\n"
              "file a%09b%2F f 1 2 3 4 0\n",
       head + "entry Ab %25\n"
              "package p 0123456789abcdef f 1 2 3 4 0\n"
              "file a%09b/ f 1 2 3 4 0\n"},
      {"bytes the writer escapes, unescaped",
       head + "entry x\x01y p\nfile a\tb\r f 1 2 3 4 0\n",
       head + "entry x%01y p\nfile a%09b%0D f 1 2 3 4 0\n"},
      {"lines in another order",
       "mirvald launch journal 1\n"
       "mode marked\n"
       "file b f 1 2 3 4 0\n"
       "engine e s 0 0 1 t 1\n"
       "text x\n"
       "work f 0 w1\n"
       "file c f 1 2 3 4 0\n"
       "unfinished\n"
       "work d 1 w2\n"
       "flags 1 1 1 1 1\n"
       "entry m p\n"
       "mode all\n"
       "unfinished\n",
       "mirvald launch journal 1\n"
       "flags 1 1 1 1 1\n"
       "mode all\n"
       "unfinished\n"
       "entry m p\n"
       "file b f 1 2 3 4 0\n"
       "file c f 1 2 3 4 0\n"
       "engine e s 0 0 1 t 1\n"
       "text x\n"
       "work f 0 w1\n"
       "work d 1 w2\n"},
  };
  for (const auto& row : kAccepted) {
    const std::string text = Sealed(row.body);
    const std::string written =
        Sealed(row.written.empty() ? row.body : row.written);
    const size_t lines =
        static_cast<size_t>(std::count(row.body.begin(), row.body.end(), '\n'));
    for (const auto& [way, j] : Readings(text, lines)) {
      ASSERT_TRUE(j) << row.name << ", " << way;
      EXPECT_EQ(FormatJournal(*j), written) << row.name << ", " << way;
    }
  }
  // What the first row gives, field by field.
  const std::optional<LaunchJournal> j =
      ParseJournal(Sealed(kAccepted[0].body));
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->fresh_start);
  EXPECT_FALSE(j->work_was_empty);
  EXPECT_EQ(
      j->entries,
      (std::vector<LaunchJournal::Entry>{{"Mod p0", ".\\mods\\p0.mvmd"}}));
  ASSERT_EQ(j->packages.size(), 1u);
  EXPECT_EQ(j->packages[0].hash, 0x0123456789ABCDEFull);
  EXPECT_EQ(j->packages[0].facts,
            (FileFacts{EntryKind::kFile, 12, -5, 3, 99, true}));
  EXPECT_EQ(
      j->reads,
      (std::vector<LaunchJournal::Read>{{true, ".\\original\\*.ogg", 42}}));
  ASSERT_EQ(j->gamedata.size(), 2u);
  EXPECT_EQ(j->gamedata[1].path, "config/a b%.ltx");
  EXPECT_EQ(
      j->gamedata[1].facts,
      (FileFacts{EntryKind::kFile, 12, 1798838702656886080, 65024, 11, true}));
  ASSERT_TRUE(j->engine);
  EXPECT_EQ(j->engine->ltx_section, "");
  EXPECT_EQ(j->engine->text.lines,
            (std::vector<std::string>{"one\r\ntwo", ""}));
  EXPECT_EQ(j->work, (std::vector<LaunchJournal::WorkEntry>{
                         {"Sub dir", true, false}, {"abc.ltx ", false, true}}));
}

// A big journal read in any number of pieces gives every entry in its
// order, names that need escapes whole.
TEST(JournalParseTest, BigJournalReadsBackInAnyPieces) {
  const LaunchJournal sample = Sample(20000);
  const std::string text = FormatJournal(sample);
  for (const auto& [way, j] : Readings(text, Lines(text).size())) {
    ASSERT_TRUE(j) << way;
    ASSERT_EQ(j->gamedata.size(), sample.gamedata.size()) << way;
    for (size_t i = 0; i < sample.gamedata.size(); ++i) {
      ASSERT_EQ(j->gamedata[i].path, sample.gamedata[i].path) << way << i;
      ASSERT_EQ(j->gamedata[i].facts, sample.gamedata[i].facts) << way << i;
    }
    EXPECT_EQ(j->work, sample.work) << way;
    EXPECT_EQ(j->engine, sample.engine) << way;
    EXPECT_EQ(FormatJournal(*j), text) << way;
  }
}

}  // namespace
}  // namespace mirvald
