/*
 * Exercises TIniFile on files in a temporary game folder and compares the raw bytes on disk, read
 * without TIniFile, with the bytes expected. The tests go from fixed rows for reads, writes and
 * refusals, through seeded random files checked against values taken before the change, to whole
 * .ltx files. For those a small second parser, CorpusFile, works out the expected bytes on its
 * own, so a mistake in the tested parser cannot hide itself. Most checks open a new TIniFile after
 * a change, because an object keeps its parsed content and a fresh one has to read the disk.
 */
#include "formats/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/text.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::CorpusDir;
using testing::TempDir;

// The two constants must name the same file: kName is what TIniFile is given and what its messages
// quote, kPath is what the tests use to reach the bytes directly.
constexpr char kName[] = ".\\gamedata\\config\\a.ltx";
constexpr char kPath[] = "gamedata/config/a.ltx";

// A game folder holding one profile file.
class IniFixture {
 public:
  // The file is on disk before any TIniFile exists, so the first operation of an opened object
  // finds these bytes.
  explicit IniFixture(const std::string& bytes) : game_(dir_.str()) {
    dir_.Write(kPath, bytes);
  }
  // Makes the folder but no file. A write creates a missing file but not its folder, and the
  // random tests put a new file here each round.
  IniFixture() : game_(dir_.str()) {
    fs::create_directories(dir_ / "gamedata/config");
  }
  // TIniFile can be neither copied nor moved; returning the temporary works because it is built
  // directly in the caller's object. Each call gives an object that has read nothing yet.
  TIniFile Open() const { return TIniFile(game_, kName); }
  std::string Bytes() const { return dir_.Read(kPath); }
  // A write renames a new file over the old one, so an unchanged id shows that no replacement took
  // place, which equal bytes alone would not show.
  uint64_t Inode() const { return testing::IdOf(dir_ / kPath); }
  const TempDir& dir() const { return dir_; }
  const GameFolder& game() const { return game_; }

 private:
  // Must stay declared before game_: members are built in declaration order, and both constructors
  // make game_ from dir_.str().
  TempDir dir_;
  GameFolder game_;
};

// Joins the parts around a NUL byte. A literal with the NUL inside would be cut there when turned
// into a string_view, which measures a C string up to its first NUL.
std::string WithNul(std::string_view a, std::string_view b) {
  std::string s(a);
  s.push_back('\0');
  s.append(b);
  return s;
}

// ---------------------------------------------------------------- reading

TEST(IniReadTest, MissingOrUnreadableFileGivesDefaults) {
  TempDir dir;
  GameFolder game(dir.str());
  // A folder under the profile's own name: the path exists, yet there is no file to read.
  fs::create_directories(dir / "folder.ini");
  // The names stand for a missing file, a missing folder, a folder in place of the file, a path
  // with a drive letter, and no name at all. A read must treat them alike and give the default.
  for (const char* name : {".\\missing.ini", ".\\nowhere\\a.ini",
                           ".\\folder.ini", "C:\\a.ini", ""}) {
    TIniFile ini(game, name);
    EXPECT_EQ(ini.ReadString("s", "k", "def"), "def") << name;
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7) << name;
    EXPECT_TRUE(ini.ReadBool("s", "k", true)) << name;
    EXPECT_TRUE(ini.ReadSections().empty()) << name;
    EXPECT_FALSE(ini.SectionExists("s")) << name;
    EXPECT_TRUE(ini.ReadSection("s").empty()) << name;
  }
  // Reading must not create the file it failed to find.
  EXPECT_FALSE(dir.Exists("missing.ini"));
}

TEST(IniReadTest, ReadIntegerAndReadBool) {
  const struct {
    const char* name;
    std::string value;  // empty: key missing
    int32_t integer;    // with default 7
    // ReadBool hands its default on as 1 or 0, so the two columns differ exactly where the text
    // does not convert: "word" gives true and false, while "0" gives false in both.
    bool boolean_def_true;
    bool boolean_def_false;
  } rows[] = {
      {"decimal", "k=16", 16, true, true},
      {"0x hexadecimal", "k=0x10", 16, true, true},
      {"0X hexadecimal", "k=0X1f", 31, true, true},
      {"dollar hexadecimal", "k=$10", 16, true, true},
      {"negative", "k=-3", -3, true, true},
      {"zero", "k=0", 0, false, false},
      {"blanks trimmed", "k =  5  ", 5, true, true},
      {"quoted number", "k=\"12\"", 12, true, true},
      {"word", "k=word", 7, true, false},
      {"decimal fraction", "k=1.5", 7, true, false},
      {"number then text", "k=5 ; c", 7, true, false},
      {"out of range", "k=2147483648", 7, true, false},
      {"empty value", "k=", 7, true, false},
      {"missing key", "", 7, true, false},
  };
  for (const auto& row : rows) {
    // With an empty row.value the file is a header followed by a blank line, which is how the
    // missing key is made.
    IniFixture f("[s]\n" + row.value + "\n");
    TIniFile ini = f.Open();
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), row.integer) << row.name;
    EXPECT_EQ(ini.ReadBool("s", "k", true), row.boolean_def_true) << row.name;
    EXPECT_EQ(ini.ReadBool("s", "k", false), row.boolean_def_false) << row.name;
  }
}

TEST(IniReadTest, SectionExistsNeedsAKey) {
  // [later] counts because a key with an empty value is still a key; a comment and a line without
  // '=' are not. The first of the two [dup] headers answers for the name, so the key under the
  // second does not make it exist.
  IniFixture f(
      "[keys]\nk=1\n[empty]\n\n[comments]\n;k=1\nitem\n[later]\nk=\n"
      "[dup]\n[dup]\nk=1\n");
  const struct {
    const char* section;
    bool exists;
  } rows[] = {{"keys", true},      {"KEYS", true},  {"empty", false},
              {"comments", false}, {"later", true}, {"missing", false},
              {"dup", false}};
  TIniFile ini = f.Open();
  for (const auto& row : rows) {
    EXPECT_EQ(ini.SectionExists(row.section), row.exists) << row.section;
  }
}

TEST(IniReadTest, ReadSectionsListsEveryHeaderInFileOrder) {
  // The key before the first header belongs to the empty section name, which ReadSections does not
  // list; expected therefore starts with the first real header.
  std::string file = "; top\nk=0\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "section_with_a_rather_long_name_" + std::to_string(i);
    // The text after ']' is not part of the name, so ":parent" must not show up in the list.
    file += "[" + name + "]:parent\r\nkey=" + std::to_string(i) + "\r\n";
    expected.push_back(name);
  }
  // A name runs to the last ']' of its line, so "[Weapons [HD]]" keeps its inner brackets; blanks
  // around a name are trimmed; a repeated header is listed again.
  file += "[Weapons [HD]]\n[ spaced ]\n[section_with_a_rather_long_name_5]\n";
  expected.push_back("Weapons [HD]");
  expected.push_back("spaced");
  expected.push_back("section_with_a_rather_long_name_5");
  // Guards the size of the test itself. Each name counts with one extra byte: 3000 names of 32
  // letters plus their digits, and the three added ones, come to 109944, far above the bound.
  size_t name_bytes = 0;
  for (const std::string& n : expected) name_bytes += n.size() + 1;
  ASSERT_GT(name_bytes, 16384u);

  IniFixture f(file);
  TIniFile ini = f.Open();
  EXPECT_EQ(ini.ReadSections(), expected);
  EXPECT_EQ(ini.ReadString("section_with_a_rather_long_name_2999", "key", ""),
            "2999");
  // The last line of the file repeats this header with no key below it. The value 5 shows that a
  // lookup goes to the first section of the name.
  EXPECT_EQ(ini.ReadInteger("section_with_a_rather_long_name_5", "key", -1), 5);
}

TEST(IniReadTest, ReadSectionGivesTheKeysAfterWrites) {
  IniFixture f("[catalogues]\r\nmain = http://a/\r\n[other]\r\nx=1\r\n");
  TIniFile ini = f.Open();
  using Keys = std::vector<std::pair<std::string, std::string>>;
  // The header is written in lower case, so this also checks that the section is found without
  // regard to letter case.
  EXPECT_EQ(ini.ReadSection("Catalogues"), (Keys{{"main", "http://a/"}}));
  // The write and the deletion go through an object that has already parsed the file; the next
  // read must see both, so the kept content has to follow each change.
  ini.WriteString("catalogues", "second", "https://b/");
  ini.DeleteKey("catalogues", "main");
  EXPECT_EQ(ini.ReadSection("catalogues"), (Keys{{"second", "https://b/"}}));
  // A new object reads from disk, which shows that the changes are in the file and not just in the
  // first object's memory.
  EXPECT_EQ(TIniFile(f.game(), kName).ReadSection("catalogues"),
            (Keys{{"second", "https://b/"}}));
}

TEST(IniReadTest, LongValueReadWhole) {
  std::string value(100000, 'v');
  // A ';' inside a value does not start a comment, so the value must come back past its middle.
  value[50000] = ';';
  IniFixture f("[s]\r\nk = " + value + "\r\n[t]\r\n");
  TIniFile ini = f.Open();
  EXPECT_EQ(ini.ReadString("s", "k", ""), value);

  std::string other(100000, 'w');
  ini.WriteString("t", "long", other);
  EXPECT_EQ(TIniFile(f.game(), kName).ReadString("t", "long", ""), other);
}

TEST(IniReadTest, NamesResolveWithoutRegardToCase) {
  IniFixture f("[s]\nk=1\n");
  // Every part of the path differs in letter case from what is on disk, folders as well as file
  // name.
  TIniFile ini(f.game(), ".\\GameData\\CONFIG\\A.LTX");
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  ini.WriteString("s", "k", "2");
  // The write must land in the file that was found, not in a new one spelled as the caller wrote
  // it.
  EXPECT_EQ(f.Bytes(), "[s]\nk=2\n");
  // Where the file system ignores case, "GameData" would be found as the existing folder, so the
  // check for a second folder means something only where case counts.
  if (testing::NamesTellCaseApart()) {
    EXPECT_FALSE(f.dir().Exists("GameData"));
  }
}

// ---------------------------------------------------------------- writing

struct WriteRow {
  const char* name;
  std::string before;
  // Takes the object by reference, so one row can do several operations on the same parsed
  // content.
  std::function<void(TIniFile&)> act;
  std::string after;
};

void Set(TIniFile& ini, const char* s, const char* k, const char* v) {
  ini.WriteString(s, k, v);
}

TEST(IniWriteTest, EachOperationReachesTheFile) {
  // The text rules are IniText's (ini_text_test.cc); these rows check
  // that the file object writes what the text gives, once per operation.
  const WriteRow rows[] = {
      {"write bool true", "[s]\nb=0\n",
       [](TIniFile& i) { i.WriteBool("s", "b", true); }, "[s]\nb=1\n"},
      {"write bool false", "[s]\n",
       [](TIniFile& i) { i.WriteBool("s", "b", false); }, "[s]\nb=0\n"},
      {"delete key", "[s]\r\nk=1\r\nj=2\r\n",
       [](TIniFile& i) { i.DeleteKey("s", "K"); }, "[s]\r\nj=2\r\n"},
      {"erase middle section", "; top\n[a]\nx=1\n\n[b]\ny=2\n; c\n[c]\nz=3",
       [](TIniFile& i) { i.EraseSection("B"); }, "; top\n[a]\nx=1\n\n[c]\nz=3"},
      {"several writes on one object", "[a]\nx=1\n",
       [](TIniFile& i) {
         // The file grows step by step: y goes after x, [b] is appended with z, x becomes 4 in
         // place, y goes away, and w lands after z. Each step relies on section positions that the
         // step before has shifted.
         Set(i, "a", "y", "2");
         Set(i, "b", "z", "3");
         Set(i, "a", "x", "4");
         i.DeleteKey("a", "y");
         Set(i, "b", "w", "5");
         EXPECT_EQ(i.ReadString("b", "z", ""), "3");
       },
       "[a]\nx=4\n[b]\nz=3\nw=5\n"},
  };
  for (const WriteRow& row : rows) {
    IniFixture f(row.before);
    {
      TIniFile ini = f.Open();
      row.act(ini);
      // Checked while the object is still alive: a write must be in the file when the call
      // returns, not when the object is destroyed. The check after the block shows that
      // destruction adds nothing.
      EXPECT_EQ(f.Bytes(), row.after) << row.name << " (before release)";
    }
    EXPECT_EQ(f.Bytes(), row.after) << row.name;
  }
}

TEST(IniWriteTest, ValueAlreadyThereWritesNothing) {
  // A value counts as already there in two ways: it equals what a read gives (a b, without the
  // quotes), or it equals the text as it stands in the file ("a b" with them). Blanks at the
  // line's end do not make a difference.
  const struct {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* value;
  } rows[] = {
      {"same value", "[s]\r\nk = 5\r\n", "s", "k", "5"},
      {"same value, other case of names", "[S]\nKey=5\n", "s", "KEY", "5"},
      {"same value in quotes", "[s]\nk = \"a b\"\n", "s", "k", "a b"},
      {"same quoted bytes", "[s]\nk = \"a b\"\n", "s", "k", "\"a b\""},
      {"same value with trailing blanks", "[s]\nk = 5 \t\n", "s", "k", "5"},
  };
  for (const auto& row : rows) {
    IniFixture f(row.file);
    // A write would fail on a file without write permission.
    ASSERT_TRUE(testing::SetMode(f.dir() / kPath, 0444));
    const uint64_t inode = f.Inode();
    TIniFile ini = f.Open();
    EXPECT_NO_THROW(ini.WriteString(row.section, row.key, row.value))
        << row.name;
    EXPECT_EQ(f.Bytes(), row.file) << row.name;
    EXPECT_EQ(f.Inode(), inode) << row.name;
  }
}

TEST(IniWriteTest, MissingFileIsCreated) {
  TempDir dir;
  GameFolder game(dir.str());
  fs::create_directories(dir / "gamedata");
  for (auto durability :
       {TIniFile::Durability::kRename, TIniFile::Durability::kSyncRename}) {
    // Gives the second durability a fresh start; in the first round there is nothing to remove,
    // which fs::remove reports by returning false, not by throwing.
    fs::remove(dir / "gamedata/new.ini");
    TIniFile ini(game, ".\\gamedata\\new.ini", durability);
    // Reading first makes the object remember a missing file, and the write that follows must
    // still create it.
    EXPECT_EQ(ini.ReadString("s", "k", "def"), "def");
    ini.WriteString("s", "k", "v");
    // With no existing line to copy a break from, a new file gets CR LF.
    EXPECT_EQ(dir.Read("gamedata/new.ini"), "[s]\r\nk=v\r\n");
    // The second write on the same object must build on the file the first one created, keeping k.
    ini.WriteString("s", "j", "w");
    EXPECT_EQ(dir.Read("gamedata/new.ini"), "[s]\r\nk=v\r\nj=w\r\n");
  }
  // A name without a folder part lies in the game folder.
  TIniFile bare(game, "bare.ini");
  bare.WriteString("s", "k", "v");
  EXPECT_EQ(dir.Read("bare.ini"), "[s]\r\nk=v\r\n");
}

TEST(IniWriteTest, FailuresNameTheFileAsGiven) {
  IniFixture f("[s]\r\nk=1\r\n");
  const std::string original = f.Bytes();
  f.dir().Write("readonly.ini", original);
  ASSERT_TRUE(testing::SetMode(f.dir() / "readonly.ini", 0444));
  fs::create_directories(f.dir() / "folder.ini");
  // The rows fall into three groups: text that would break the line structure or not read back,
  // files and folders that cannot be written, and names that lead to no place in the game folder.
  // All must give the same message with the name unchanged.
  const struct {
    const char* name;
    std::string file;
    std::function<void(TIniFile&)> act;
  } rows[] = {
      {"value with LF", kName, [](TIniFile& i) { Set(i, "s", "k", "a\nb"); }},
      {"value with CR", kName, [](TIniFile& i) { Set(i, "s", "k", "a\rb"); }},
      {"new key with a line break", kName,
       [](TIniFile& i) { Set(i, "s", "a\nb", "1"); }},
      {"section with a line break", kName,
       [](TIniFile& i) { Set(i, "s\r\n[t", "k", "1"); }},
      {"key holding '='", kName, [](TIniFile& i) { Set(i, "s", "a=b", "1"); }},
      {"key reading as a comment", kName,
       [](TIniFile& i) { Set(i, "s", ";k", "1"); }},
      {"key reading as a header", kName,
       [](TIniFile& i) { Set(i, "s", "[t]", "1"); }},
      {"read-only file", ".\\readonly.ini",
       [](TIniFile& i) { Set(i, "s", "k", "2"); }},
      {"read-only file, erase", ".\\readonly.ini",
       [](TIniFile& i) { i.EraseSection("s"); }},
      {"missing folder", ".\\nowhere\\a.ini",
       [](TIniFile& i) { Set(i, "s", "k", "2"); }},
      {"a folder", ".\\folder.ini", [](TIniFile& i) { Set(i, "s", "k", "2"); }},
      {"a folder, erase", ".\\folder.ini",
       [](TIniFile& i) { i.EraseSection("s"); }},
      {"drive letter", "C:\\games\\a.ini",
       [](TIniFile& i) { Set(i, "s", "k", "2"); }},
      {"network path", "\\\\server\\share\\a.ini",
       [](TIniFile& i) { Set(i, "s", "k", "2"); }},
      {"empty name", "", [](TIniFile& i) { Set(i, "s", "k", "2"); }},
  };
  for (const auto& row : rows) {
    // A new object for each row, so that no row starts from content loaded by an earlier one.
    TIniFile ini(f.game(), row.file);
    try {
      row.act(ini);
      // Reached only when the operation did not throw. It records the failure and lets the
      // remaining rows run.
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "Unable to write to " + row.file) << row.name;
    }
  }
  // These checks come after all rows together: a refused write must have left every file with its
  // old bytes and created no folder.
  EXPECT_EQ(f.Bytes(), original);
  EXPECT_EQ(f.dir().Read("readonly.ini"), original);
  EXPECT_TRUE(fs::is_empty(f.dir() / "folder.ini"));
  EXPECT_FALSE(f.dir().Exists("nowhere"));
  // The complete list of names also catches a leftover temporary file from an abandoned write, or
  // a file created under one of the refused names. It is sorted because directory iteration has no
  // defined order.
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(f.dir().path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.ltx", "config", "folder.ini",
                                             "gamedata", "readonly.ini"}));
}

TEST(IniWriteTest, DeleteKeyReportsNoFailure) {
  TempDir dir;
  GameFolder game(dir.str());
  dir.Write("readonly.ini", "[s]\nk=1\n");
  ASSERT_TRUE(testing::SetMode(dir / "readonly.ini", 0444));
  TIniFile ini(game, "readonly.ini");
  // The key does exist and the file is readable, so a write is really needed here; its failure
  // must stay silent and leave the bytes alone.
  EXPECT_NO_THROW(ini.DeleteKey("s", "k"));
  EXPECT_EQ(dir.Read("readonly.ini"), "[s]\nk=1\n");
  // The same silence is required when the name itself cannot be used.
  TIniFile nowhere(game, "C:\\a.ini");
  EXPECT_NO_THROW(nowhere.DeleteKey("s", "k"));
}

TEST(IniWriteTest, KeepsPermissionBits) {
  if (!testing::HasPermissionBits()) {
    GTEST_SKIP() << "Windows keeps no permission bits";
  }
  IniFixture f("[s]\nk=1\n");
  // A file newly created under the common umask 022 gets 0644, so 0640 shows whether the
  // replacement took over the old file's bits.
  ASSERT_TRUE(testing::SetMode(f.dir() / kPath, 0640));
  f.Open().WriteString("s", "k", "2");
  EXPECT_EQ(testing::ModeOf(f.dir() / kPath), 0640u);
  EXPECT_EQ(f.Bytes(), "[s]\nk=2\n");
}

TEST(IniWriteTest, WriteSeesChangesOfAnotherWriter) {
  IniFixture f("[s]\nk=1\n");
  TIniFile first = f.Open();
  // This read makes the first object load and keep the file, so that its content is out of date
  // once the second object writes.
  EXPECT_EQ(first.ReadString("s", "k", ""), "1");
  TIniFile second = f.Open();
  second.WriteString("s", "j", "2");
  // The first object must notice the replacement and read again before writing. Building on what
  // it had kept would give "[s]\nk=1\n[t]\nm=3\n" and lose j=2.
  first.WriteString("t", "m", "3");
  EXPECT_EQ(f.Bytes(), "[s]\nk=1\nj=2\n[t]\nm=3\n");
  // Now the file is replaced without any TIniFile. The kept content has no [other], so erasing it
  // works only after another read; as the sole section it leaves no bytes behind.
  f.dir().Write(kPath, "[other]\n");
  first.EraseSection("other");
  EXPECT_EQ(f.Bytes(), "");
}

TEST(IniWriteTest, SeveralKeysAtOnceWriteAsEachInTurnOrNone) {
  // The key k comes twice, and as with single writes the later value wins: the first start text
  // ends as "[s]\nk=3\nnew=x\n[t]\n".
  const TIniFile::KeyValue keys[] = {{"k", "2"}, {"new", "x"}, {"k", "3"}};
  // The start texts cover an existing key, an empty file in which the section must be made, and a
  // header in another letter case followed by a blank line.
  for (const char* start : {"[s]\nk=1\n[t]\n", "", "; c\r\n[S]\r\n\r\n"}) {
    IniFixture one_by_one(start);
    for (const auto& [key, value] : keys) {
      // Each pair goes through its own object, so every write starts from the bytes the previous
      // one left on disk.
      one_by_one.Open().WriteString("s", key, value);
    }
    IniFixture at_once(start);
    at_once.Open().WriteStrings("s", keys);
    EXPECT_EQ(at_once.Bytes(), one_by_one.Bytes()) << start;
  }
  // One pair that cannot be written refuses them all.
  IniFixture f("[s]\nk=1\n");
  // The valid pair stands first on purpose: checking pairs while writing them would already have
  // stored k=2 before the bad one was met.
  const TIniFile::KeyValue bad[] = {{"k", "2"}, {"j", "a\nb"}};
  try {
    f.Open().WriteStrings("s", bad);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), std::string("Unable to write to ") + kName);
  }
  EXPECT_EQ(f.Bytes(), "[s]\nk=1\n");
}

// Files made of the characters that matter to the format, in random order:
// a write must read back, and must change no other key and no section list.
// Small random files over the bytes that matter to the parser, and the
// names and values the random write tests use.
// Whether the text's first line is a header: no lines before it.
bool StartsWithHeader(const std::string& text) {
  // Blanks before '[' are allowed, so the header test starts at the first character that is not a
  // blank or tab.
  size_t p = text.find_first_not_of(" \t");
  if (p == std::string::npos || text[p] != '[') return false;
  const size_t end = text.find_first_of("\r\n", p);
  // Searching backwards from end - 1 keeps the search inside the first line; without a line break
  // it covers the whole text. For "[]\n]" end is 2, the search starts at 1 and finds the bracket
  // there, so an empty name counts as a header. The subtraction cannot wrap, since end lies after
  // p.
  const size_t close =
      text.rfind(']', end == std::string::npos ? end : end - 1);
  return close != std::string::npos && close > p;
}

class RandomIni {
 public:
  // The generator's output for a given seed is fixed by the C++ standard, and no library
  // distribution is used, so the same files come up on every platform and a failing round can be
  // repeated.
  explicit RandomIni(unsigned seed) : random_(seed) {}
  // Gives 0 to n - 1; n must not be 0, because it is the divisor.
  size_t Pick(size_t n) {
    return static_cast<size_t>(random_() % static_cast<unsigned>(n));
  }
  std::string File() {
    // Few letters, one of them in both cases, make repeated names and names differing only in case
    // likely even in short files.
    static constexpr char kAlphabet[] = "[]=; \t\r\naAb\"";
    std::string file;
    // Between 0 and 59 characters, so empty files occur too.
    for (size_t i = Pick(60); i > 0; --i) {
      // sizeof counts the literal's closing NUL; taking 1 off keeps it from being picked.
      file.push_back(kAlphabet[Pick(sizeof kAlphabet - 1)]);
    }
    return file;
  }
  // Every value read for each section and key of names ("<none>" if none).
  static std::vector<std::string> Values(
      TIniFile ini, const std::vector<std::string>& names) {
    // The order is part of the contract: for six names, section s and key k land at index s * 6 +
    // k, and the tests walk the result with a running counter in the same order. One object serves
    // all the reads, so the file is parsed once.
    std::vector<std::string> values;
    for (const std::string& s : names)
      for (const std::string& k : names)
        values.push_back(ini.ReadString(s, k, "<none>"));
    return values;
  }

 private:
  std::mt19937 random_;
};

TEST(IniWriteTest, RandomFilesKeepEverythingButTheKeyWritten) {
  // "a" and "A" name the same thing in two spellings, "a b" holds a blank, and the empty name as a
  // section means the lines before the first header.
  const std::vector<std::string> names = {"a", "b", "ab", "A", "", "a b"};
  // Besides plain text, the values look like a key line, a header and a comment; after '=' they
  // must be read as plain values.
  const std::vector<std::string> values = {"1", "xy", "v=w", "[a]", ";c"};
  RandomIni random(12345);
  IniFixture f;
  for (int round = 0; round < 3000; ++round) {
    const std::string file = random.File();
    f.dir().Write(kPath, file);
    const std::string& section = names[random.Pick(names.size())];
    // One less than the size leaves out the last name, "a b", as a key to write; it is still read
    // and compared below. The empty key can be picked.
    const std::string& key = names[random.Pick(names.size() - 1)];
    const std::string& value = values[random.Pick(values.size())];
    const std::string row = "round " + std::to_string(round) + " file \"" +
                            file + "\" [" + section + "] " + key;

    // Taken before the write, because the expected list is built from it afterwards.
    std::vector<std::string> sections_before = f.Open().ReadSections();
    const std::vector<std::string> values_before =
        RandomIni::Values(f.Open(), names);
    // SectionExists alone would not do: it is false for a header without keys, and such a section
    // is reused by the write, not added again. The list is therefore searched as well, without
    // regard to case.
    bool had_section =
        f.Open().SectionExists(section) ||
        std::any_of(
            sections_before.begin(), sections_before.end(),
            [&](const std::string& n) { return EqualsNoCase(n, section); });
    f.Open().WriteString(section, key, value);

    TIniFile after = f.Open();
    // ASSERT ends the test at the first bad round, so the report shows one random file and not the
    // consequences of many.
    ASSERT_EQ(after.ReadString(section, key, "<none>"), value) << row;
    std::vector<std::string> sections_after = after.ReadSections();
    // The empty name is the lines before the first header: it is never
    // listed.
    if (!had_section && !section.empty()) sections_before.push_back(section);
    ASSERT_EQ(sections_after, sections_before) << row;
    size_t i = 0;
    for (const std::string& s : names) {
      for (const std::string& k : names) {
        // Compares without regard to case: after writing key "a", reading "A" gives the new value
        // too, so both spellings are left out of the comparison.
        if (!(EqualsNoCase(s, section) && EqualsNoCase(k, key))) {
          ASSERT_EQ(after.ReadString(s, k, "<none>"), values_before[i])
              << row << " / [" << s << "] " << k;
        }
        // Stands outside the condition so that i keeps pace with the order of Values even for
        // pairs that are skipped.
        ++i;
      }
    }
  }
}

// The same files, with a key deleted or a section erased: only what was
// removed changes (a later duplicate may come to light in its place).
TEST(IniWriteTest, RandomFilesLoseOnlyWhatIsRemoved) {
  const std::vector<std::string> names = {"a", "b", "ab", "A", "", "a b"};
  RandomIni random(54321);
  IniFixture f;
  for (int round = 0; round < 3000; ++round) {
    const std::string file = random.File();
    f.dir().Write(kPath, file);
    const std::string& section = names[random.Pick(names.size())];
    const std::string& key = names[random.Pick(names.size())];
    const bool erase = random.Pick(2) == 0;
    const std::string row = "round " + std::to_string(round) + " file \"" +
                            file + "\" " + (erase ? "erase [" : "delete [") +
                            section + "] " + key;

    std::vector<std::string> sections = f.Open().ReadSections();
    const std::vector<std::string> values_before =
        RandomIni::Values(f.Open(), names);
    if (erase) {
      f.Open().EraseSection(section);
      // Erasing takes away one section, the first of the name, so one entry leaves the expected
      // list even if the name comes again later.
      auto first = std::find_if(
          sections.begin(), sections.end(),
          [&](const std::string& n) { return EqualsNoCase(n, section); });
      // The empty name erases the lines before the first header, and an
      // empty header only where there are none.
      if (first != sections.end() &&
          (!section.empty() || StartsWithHeader(file))) {
        // For the file "k=1\n[]\nb=2" and the empty name, only the line k=1 goes and the header
        // stays listed; for "[]\nb=2" there are no lines before it, so the header itself is
        // removed from the list.
        sections.erase(first);
      }
    } else {
      // The section list stays as it was: deleting a key never removes the header, even when it
      // was the section's last key.
      f.Open().DeleteKey(section, key);
    }

    TIniFile after = f.Open();
    ASSERT_EQ(after.ReadSections(), sections) << row;
    size_t i = 0;
    for (const std::string& s : names) {
      for (const std::string& k : names) {
        // After an erasure every key of the section is left out, since a later section of the same
        // name may now answer. After a deletion just the one key is, since its duplicate may.
        bool touched =
            EqualsNoCase(s, section) && (erase || EqualsNoCase(k, key));
        if (!touched) {
          ASSERT_EQ(after.ReadString(s, k, "<none>"), values_before[i])
              << row << " / [" << s << "] " << k;
        }
        ++i;
      }
    }
  }
}

// --------------------------------------------------- the real game files

// The lines of a file as the game's editors see them: text and break.
struct TestLine {
  // Offsets into the file: the text is [begin, end) and the break is [end, next). A last line
  // without a break has next equal to end, which is how the checks below recognise it.
  size_t begin;
  size_t end;
  size_t next;
};

std::vector<TestLine> LinesOf(const std::string& s, size_t from) {
  std::vector<TestLine> lines;
  // Starting after a byte-order mark keeps it out of the first line, while offsets still count
  // from the start of the file.
  size_t i = from;
  while (i < s.size()) {
    size_t e = s.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      lines.push_back({i, s.size(), s.size()});
      break;
    }
    // CR LF is one break, and a lone CR or LF is one too. "a\r\r\nb" gives three lines: "a" ended
    // by CR, an empty one ended by CR LF, and "b". At the very end compare sees a single
    // character, so a final CR counts as a lone one.
    size_t next = s.compare(e, 2, "\r\n") == 0 ? e + 2 : e + 1;
    lines.push_back({i, e, next});
    i = next;
  }
  return lines;
}

struct TestSection {
  std::string name;
  size_t header;  // index of the header line
  size_t end;     // index of the next header line, or the line count
};

// Finds headers and keys by the reading rules, written out plainly.
struct CorpusFile {
  // Kept unchanged after construction: lines holds offsets into it, sections holds indexes into
  // lines, and Text returns views of it.
  std::string bytes;
  std::vector<TestLine> lines;
  std::vector<TestSection> sections;

  explicit CorpusFile(std::string b) : bytes(std::move(b)) {
    // rfind with position 0 tests the start of the text only; a UTF-8 byte-order mark is three
    // bytes long.
    lines = LinesOf(bytes, bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view text = Text(i);
      std::string_view t = TrimBlanks(text);
      if (t.empty() || t.front() != '[') continue;
      size_t close = t.rfind(']');
      // A line that opens with '[' but has no ']' is no header and stays among the lines of the
      // section before it.
      if (close == 0 || close == std::string_view::npos) continue;
      // A section ends where the next header stands. The newest one is entered with the line count
      // as its end, which remains right for the last section of the file.
      if (!sections.empty()) sections.back().end = i;
      // For "[ab]x" close is 3, so two characters from position 1 give "ab" and the text after the
      // bracket is dropped.
      sections.push_back(
          {std::string(TrimBlanks(t.substr(1, close - 1))), i, lines.size()});
    }
  }
  std::string_view Text(size_t i) const {
    return std::string_view(bytes).substr(lines[i].begin,
                                          lines[i].end - lines[i].begin);
  }
  // The key of a line, or nullopt when the line is no key line.
  std::optional<std::string> KeyOf(size_t i) const {
    std::string_view t = TrimBlanks(Text(i));
    if (t.empty() || t.front() == ';') return std::nullopt;
    // The first '=' divides key and value, so "a = b = c" has the key "a". A line "=5" has an
    // empty key, which is not the same as having none.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::string(TrimBlanks(t.substr(0, eq)));
  }
  // Operations by name reach the first section of that name, so the checks may choose only such
  // sections.
  bool FirstOfItsName(size_t s) const {
    for (size_t o = 0; o < s; ++o) {
      if (EqualsNoCase(sections[o].name, sections[s].name)) return false;
    }
    return true;
  }
  // Line indexes of the keys of a section that are the first of their name.
  std::vector<size_t> FirstKeys(const TestSection& s) const {
    std::vector<size_t> keys;
    std::vector<std::string> seen;
    // Runs from the line after the header up to, but not including, the next header.
    for (size_t i = s.header + 1; i < s.end; ++i) {
      std::optional<std::string> k = KeyOf(i);
      if (!k) continue;
      bool dup = false;
      for (const std::string& o : seen) dup = dup || EqualsNoCase(o, *k);
      // Duplicates are noted as well, but only the first line of a name is returned, as that is
      // the one reads and writes act on.
      seen.push_back(*k);
      if (!dup) keys.push_back(i);
    }
    return keys;
  }
  std::string LineBreakOfNewLines() const {
    // New lines copy the break of the file's first line, even in a file with mixed breaks; CR LF
    // serves when that line has none.
    if (lines.empty() || lines[0].next == lines[0].end) return "\r\n";
    return bytes.substr(lines[0].end, lines[0].next - lines[0].end);
  }
  size_t Offset(size_t line) const {
    // A section's end may be the line count, one past the last line; that position means the end
    // of the file.
    return line < lines.size() ? lines[line].begin : bytes.size();
  }
};

// The *.ltx files below root, sorted.
std::vector<fs::path> LtxFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().extension() == ".ltx") {
      files.push_back(e.path());
    }
  }
  // Directory order is not defined, and sorting makes every run go through the files in the same
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

// On every file below root: a new section, the section list, a key added to
// and the erasure of a middle section, a middle key set and deleted; each
// change must touch only its own lines.
void CheckEachChangeTouchesOnlyItsLines(const fs::path& root) {
  const std::vector<fs::path> files = LtxFiles(root);
  // Without this check an empty folder would pass with nothing tested.
  ASSERT_FALSE(files.empty()) << root;
  for (const fs::path& path : files) {
    const std::string label =
        path.parent_path().filename().string() + "/" + path.filename().string();
    const CorpusFile file(testing::ReadBytes(path));
    // The expected bytes below use back(), which must not be called on an empty string.
    ASSERT_FALSE(file.bytes.empty()) << label;
    const std::string brk = file.LineBreakOfNewLines();

    // A new section goes at the end of every file.
    {
      // Every block begins with its own copy of the original bytes, so no change builds on
      // another.
      IniFixture f(file.bytes);
      f.Open().WriteString("mirvald_new_section", "added", "1");
      std::string expected = file.bytes;
      // A last line without a break must be closed first, or the new header would be glued to it.
      if (expected.back() != '\n' && expected.back() != '\r') expected += brk;
      expected += "[mirvald_new_section]" + brk + "added=1" + brk;
      EXPECT_EQ(f.Bytes(), expected) << label << ": new section";
    }

    // Every section is listed, in file order.
    {
      IniFixture f(file.bytes);
      std::vector<std::string> names;
      for (const TestSection& s : file.sections) names.push_back(s.name);
      EXPECT_EQ(f.Open().ReadSections(), names) << label;
    }

    // The middle section (first of its name) gets a key, and is erased.
    std::vector<size_t> firsts, with_keys;
    // Collects indexes into file.sections: firsts for the section to extend and erase, with_keys
    // for the one whose key is set and deleted.
    for (size_t s = 0; s < file.sections.size(); ++s) {
      if (!file.FirstOfItsName(s)) continue;
      firsts.push_back(s);
      if (!file.FirstKeys(file.sections[s]).empty()) with_keys.push_back(s);
    }
    if (!firsts.empty()) {
      // Half the count, rounded down, picks the middle: index 2 of five, index 0 of one.
      const TestSection& sec = file.sections[firsts[firsts.size() / 2]];
      const std::string where = label + " [" + sec.name + "]";
      {
        IniFixture f(file.bytes);
        f.Open().WriteString(sec.name, "mirvald_new_key", "1");
        // Finds the last line of the section that is not blank, starting with the header in case
        // there is none. For "[a]\nx=1\n\n[b]" that is x=1, so the new key goes before the blank
        // line and the gap between the sections stays.
        size_t last = sec.header;
        for (size_t i = sec.header + 1; i < sec.end; ++i) {
          if (!TrimBlanks(file.Text(i)).empty()) last = i;
        }
        const TestLine& ll = file.lines[last];
        std::string expected = file.bytes.substr(0, ll.next);
        // When that line ends the file without a break, the break is added before the key.
        if (ll.next == ll.end) expected += brk;
        expected += "mirvald_new_key=1" + brk + file.bytes.substr(ll.next);
        EXPECT_EQ(f.Bytes(), expected) << where << ": add key";
        EXPECT_EQ(f.Open().ReadString(sec.name, "mirvald_new_key", ""), "1")
            << where;
      }
      {
        IniFixture f(file.bytes);
        f.Open().EraseSection(sec.name);
        // The part cut out runs from the header to the next header, so comments and blank lines of
        // the section go with it.
        std::string expected = file.bytes.substr(0, file.Offset(sec.header)) +
                               file.bytes.substr(file.Offset(sec.end));
        EXPECT_EQ(f.Bytes(), expected) << where << ": erase section";
        // Holds only for files where no later section of the same name has a key, since such a
        // section would now answer for the name.
        EXPECT_FALSE(f.Open().SectionExists(sec.name)) << where;
      }
    }

    // The middle key of the middle section that holds keys is set and
    // deleted. (Some files hold no key line in any section: only bare
    // items, or only override headers such as '![name]'.)
    if (with_keys.empty()) continue;
    const TestSection& sec = file.sections[with_keys[with_keys.size() / 2]];
    const std::vector<size_t> keys = file.FirstKeys(sec);
    // There is at least one key, because with_keys takes in only sections for which FirstKeys
    // found some.
    const size_t key_line = keys[keys.size() / 2];
    const TestLine& kl = file.lines[key_line];
    // Never empty here: FirstKeys returns only lines for which KeyOf gave a key.
    const std::string key = *file.KeyOf(key_line);
    const std::string where = label + " [" + sec.name + "] " + key;
    {
      IniFixture f(file.bytes);
      f.Open().WriteString(sec.name, key, "mirvald_value");
      // Finds where the old value starts. The blanks after '=' are kept and everything from the
      // value to the line's end is replaced, so "k =  5 \r\n" becomes "k =  mirvald_value\r\n",
      // without the old trailing blank.
      size_t v = file.bytes.find('=', kl.begin) + 1;
      while (v < kl.end && (file.bytes[v] == ' ' || file.bytes[v] == '\t')) ++v;
      std::string expected =
          file.bytes.substr(0, v) + "mirvald_value" + file.bytes.substr(kl.end);
      EXPECT_EQ(f.Bytes(), expected) << where << ": set key";
      EXPECT_EQ(f.Open().ReadString(sec.name, key, ""), "mirvald_value")
          << where;
    }
    {
      IniFixture f(file.bytes);
      f.Open().DeleteKey(sec.name, key);
      // The line goes together with its break, so no blank line is left in its place.
      std::string expected =
          file.bytes.substr(0, kl.begin) + file.bytes.substr(kl.next);
      EXPECT_EQ(f.Bytes(), expected) << where << ": delete key";
    }
  }
}

// A value read from a file below a root folder.
struct FileReadRow {
  const char* name;
  const char* file;
  std::string section;
  std::string key;
  std::string expected;  // "<def>": the default, no such key
};

void CheckReads(const fs::path& root, const std::vector<FileReadRow>& rows) {
  for (const FileReadRow& row : rows) {
    const std::string bytes = testing::ReadBytes(root / row.file);
    // Rows that expect "<def>" would pass on an empty file too, so the file must be shown to have
    // content first.
    ASSERT_FALSE(bytes.empty()) << row.name << ": " << row.file;
    IniFixture f(bytes);
    EXPECT_EQ(f.Open().ReadString(row.section, row.key, "<def>"), row.expected)
        << row.name;
  }
}

// A value written into a file below a root folder: old_text, which occurs
// once in the file, must become new_text, and nothing else may change.
struct FileWriteRow {
  const char* name;
  const char* file;
  std::string section;
  std::string key;
  std::string value;
  std::string old_text;
  std::string new_text;
};

void CheckWrites(const fs::path& root, const std::vector<FileWriteRow>& rows) {
  for (const FileWriteRow& row : rows) {
    const std::string original = testing::ReadBytes(root / row.file);
    size_t at = original.find(row.old_text);
    ASSERT_NE(at, std::string::npos) << row.name;
    // The search goes on from at + 1, so an overlapping second match is found as well. A repeated
    // text would leave open which place the write should change.
    ASSERT_EQ(original.find(row.old_text, at + 1), std::string::npos)
        << row.name;
    IniFixture f(original);
    f.Open().WriteString(row.section, row.key, row.value);
    std::string expected = original;
    // Replaces old_text in a copy of the original, so the comparison covers every other byte of
    // the file as well.
    expected.replace(at, row.old_text.size(), row.new_text);
    EXPECT_EQ(f.Bytes(), expected) << row.name;
  }
}

// Windows-1251 bytes of UTF-8 text made of ASCII and the Russian letters
// А..я (the test files' Russian words).
std::string Cp1251(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // ASCII bytes are the same in both encodings.
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Joins a two-byte UTF-8 sequence: five bits from the first byte, six from the second, which
    // ++i consumes. А is D0 90, giving 0x410; я is D1 8F, giving 0x44F.
    const unsigned code =
        ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    // Letters outside this block, such as Ё at 0x401, do not follow the fixed distance used below
    // and are reported.
    EXPECT_TRUE(code >= 0x410 && code <= 0x44F) << code;
    // The 64 letters lie in the same order in both sets, so a shift is enough: 0x410 becomes 0xC0
    // and 0x44F becomes 0xFF.
    out += static_cast<char>(code - 0x410 + 0xC0);
  }
  return out;
}

TEST(IniTestDataTest, EachChangeTouchesOnlyItsLines) {
  CheckEachChangeTouchesOnlyItsLines(testing::TestDataDir() / "ltx");
}

TEST(IniTestDataTest, ReadingRules) {
  // Expected values are raw file bytes. Words in Windows-1251 files go through Cp1251, while the
  // row for the UTF-8 file compares the literal directly, so this source must itself stay in
  // UTF-8.
  CheckReads(
      testing::TestDataDir() / "ltx",
      {
          {"first duplicate key wins", "weapons_crlf.ltx", "wpn_fake_missile",
           "inv_weight", "0"},
          {"key of a section with a parent", "weapons_crlf.ltx",
           "wpn_fake_missile", "visual", "weapons\\fake.ogf"},
          {"section with several parents", "weapons_crlf.ltx", "wpn_ak74",
           "description", Cp1251("Автомат Калашникова")},
          {"key of a section after #include lines", "weapons_crlf.ltx",
           "ammo_base", "slot", "-1"},
          {"commented-out key is no key", "weapons_crlf.ltx", "ammo_base",
           "belt", "<def>"},
          {"inline ';' and CP1251 bytes kept", "weapons_crlf.ltx", "ammo_base",
           "cost", Cp1251("100 ; цена за пачку")},
          {"indented key", "weapons_crlf.ltx", "wpn_ak74", "ammo_class",
           "ammo_5.45x39_fmj, ammo_5.45x39_ap"},
          {"tab-indented key", "weapons_crlf.ltx", "wpn_ak74", "fire_modes",
           "1, -1"},
          {"line without '=' is no key", "weapons_crlf.ltx", "upgrade_list",
           "up_sect_a", "<def>"},
          {"indented line without '='", "weapons_crlf.ltx", "Upgrade_List",
           "up_sect_c", "<def>"},
          {"duplicate key in another letter case", "weapons_crlf.ltx",
           "TRADER_PRICES", "WPN_AK74", "1.5, 2"},
          {"line without '=' after keys", "weapons_crlf.ltx", "trader_prices",
           "buy_condition", "<def>"},
          {"text glued to header", "smart_lf.ltx", "smart_terrain", "squad_id",
           "36"},
          {"double quotes stripped", "smart_lf.ltx", "smart_terrain", "$spawn",
           "ai\\smart_terrain"},
          {"single quotes stripped", "smart_lf.ltx", "smart_terrain", "cfg",
           "scripts\\zat_b5.ltx"},
          {"'=' inside a condition list", "smart_lf.ltx", "sr_idle@3",
           "on_info", "{=is_day} nil %+night_fail%"},
          {"literal backslash-n kept", "smart_lf.ltx", "grenades_base",
           "grenade_f1", "1, prob=0.05 \\n"},
          {"value that reads like a comment", "smart_lf.ltx", "grenades_base",
           "sound_panic", ";states\\panic_"},
          {"CP1251 names in another letter case", "smart_lf.ltx",
           Cp1251("СТАЛКЕР"), Cp1251("ИМЯ"), Cp1251("Меченый")},
          {"last line without break", "smart_lf.ltx", Cp1251("Сталкер"), "rank",
           "300"},
          {"NUL byte kept", "mixed_breaks.ltx", "mounted_weapon_definition",
           "camera_bone", WithNul("bone_camera    ; head", " bone")},
          {"bare LF line", "mixed_breaks.ltx", "mounted_weapon_definition",
           "fire_bone", "bone_fire"},
          {"line before CR CR LF", "mixed_breaks.ltx",
           "mounted_weapon_definition", "respawn_idle", "86400"},
          {"key after a lone CR", "mixed_breaks.ltx", "spawn_monolith",
           "spawn_num", "3"},
          {"CP1251 value", "mixed_breaks.ltx", "spawn_monolith", "spawn_kind",
           Cp1251("Монолит")},
          {"last line without break, CR LF file", "mixed_breaks.ltx",
           "spawn_monolith", "wpn_section", "stationary_mgun"},
          {"bare item is no key", "bare_items.ltx", "item_list", "medkit",
           "<def>"},
          {"override header is no section", "bare_items.ltx", "wpn_ak74",
           "ammo_5.45x39_fmj", "<def>"},
          {"first section after a byte-order mark", "bom_utf8.ltx", "dialogs",
           "file", "dialogs\\escape.xml"},
          {"UTF-8 value", "bom_utf8.ltx", "dialogs", "caption",
           "Бар «100 рентген»"},
      });

  // Deleting the first of two duplicate keys brings the second to light.
  IniFixture f(
      testing::ReadBytes(testing::TestDataDir() / "ltx" / "weapons_crlf.ltx"));
  // Before this the key reads "0", as the first row above shows; removing that line leaves the
  // later one, whose value is ".2".
  f.Open().DeleteKey("wpn_fake_missile", "inv_weight");
  EXPECT_EQ(f.Open().ReadString("wpn_fake_missile", "inv_weight", ""), ".2");
}

TEST(IniTestDataTest, WritesOnOddLines) {
  // Each old_text carries enough of its surroundings to occur once and to show the breaks next to
  // the value. The row after a lone CR starts with "]\r", and the CR CR LF row expects all three
  // break characters to survive.
  CheckWrites(
      testing::TestDataDir() / "ltx",
      {
          {"first of duplicate keys", "weapons_crlf.ltx", "wpn_fake_missile",
           "inv_weight", "1", "inv_weight      = 0\r\n",
           "inv_weight      = 1\r\n"},
          {"value with inline ';' and CP1251", "weapons_crlf.ltx", "ammo_base",
           "cost", "50",
           "cost            = " + Cp1251("100 ; цена за пачку") + "\r\n",
           "cost            = 50\r\n"},
          {"new key after lines without '='", "weapons_crlf.ltx",
           "upgrade_list", "added", "1", "  up_sect_c\r\n\r\n",
           "  up_sect_c\r\nadded=1\r\n\r\n"},
          {"new key in a section of a dotted list of parents",
           "weapons_crlf.ltx", "wpn_ak74", "added", "1",
           "description     = " + Cp1251("Автомат Калашникова") + "\r\n",
           "description     = " + Cp1251("Автомат Калашникова") +
               "\r\nadded=1\r\n"},
          {"first line after a header with text", "smart_lf.ltx",
           "smart_terrain", "squad_id", "1",
           "[smart_terrain]zat_b5\nsquad_id = 36",
           "[smart_terrain]zat_b5\nsquad_id = 1"},
          {"LF file without final break, new key", "smart_lf.ltx",
           Cp1251("сталкер"), "added", "1", "rank = 300",
           "rank = 300\nadded=1\n"},
          {"bare LF line", "mixed_breaks.ltx", "mounted_weapon_definition",
           "fire_bone", "x", "fire_bone   = bone_fire\n", "fire_bone   = x\n"},
          {"line ending CR CR LF", "mixed_breaks.ltx",
           "mounted_weapon_definition", "respawn_idle", "5",
           "respawn_idle = 86400\r\r\n", "respawn_idle = 5\r\r\n"},
          {"value holding NUL", "mixed_breaks.ltx", "mounted_weapon_definition",
           "camera_bone", "bone_x",
           WithNul("= bone_camera    ; head", " bone\r\n"), "= bone_x\r\n"},
          {"line after a lone CR", "mixed_breaks.ltx", "spawn_monolith",
           "spawn_num", "4", "]\rspawn_num = 3\r\n", "]\rspawn_num = 4\r\n"},
          {"last line without break", "mixed_breaks.ltx", "spawn_monolith",
           "wpn_section", "gun", "= stationary_mgun", "= gun"},
          {"new key in a section of bare items", "bare_items.ltx", "item_list",
           "added", "1", "bandage\r\n", "bandage\r\nadded=1\r\n"},
          {"key of the section after a byte-order mark", "bom_utf8.ltx",
           "dialogs", "file", "x", "file = dialogs\\escape.xml\n",
           "file = x\n"},
      });
}

TEST(IniCorpusTest, EachChangeTouchesOnlyItsLines) {
  MIRVALD_SKIP_WITHOUT_CORPUS();
  CheckEachChangeTouchesOnlyItsLines(CorpusDir() / "ltx");
}

TEST(IniCorpusTest, ReadingRulesOnRealFiles) {
  MIRVALD_SKIP_WITHOUT_CORPUS();
  const fs::path ltx = CorpusDir() / "ltx";
  // Takes the text after the first '=', trimmed. The trimmed view points into the temporary made
  // by substr, so it has to be copied into a string within this same expression.
  auto line_value = [](const std::string& line) {
    return std::string(TrimBlanks(line.substr(line.find('=') + 1)));
  };
  const std::string coc_system = testing::ReadBytes(ltx / "oxr-coc/system.ltx");
  // Looks for the header first and for the key after it. The line break before "dist" and the
  // blank behind it keep longer names from matching. If the header is missing, the inner search
  // gives npos, the outer one then finds nothing, and the assertion below stops the test.
  size_t dist_at =
      coc_system.find("\ndist ", coc_system.find("[bloody_marks]"));
  ASSERT_NE(dist_at, std::string::npos);
  // Cuts out the line without its breaks. With the break before it at 10 and the next at 20, it
  // starts at 11 and is 20 - 10 - 1 = 9 characters long.
  std::string dist_line = coc_system.substr(
      dist_at + 1, coc_system.find('\n', dist_at + 1) - dist_at - 1);
  const std::string dist_value = line_value(dist_line);
  // The row built from this value is about a ';' and non-ASCII bytes inside a value. These two
  // assertions make sure that the file really has both, or the row would pass without testing the
  // rule.
  ASSERT_NE(dist_value.find(';'), std::string::npos);
  ASSERT_TRUE(std::any_of(dist_value.begin(), dist_value.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0xC0;
  }));

  // The value for "dist" is the one cut from the file above; the other expected values are written
  // out.
  CheckReads(
      ltx,
      {
          {"first duplicate key wins", "oxr-cop/weapons.ltx",
           "wpn_fake_missile", "inv_weight", "0"},
          {"section with parents", "oxr-cop/weapons.ltx", "ammo_base", "slot",
           "-1"},
          {"commented-out key is no key", "oxr-cop/weapons.ltx", "ammo_base",
           "belt", "<def>"},
          {"inline ';' and CP1251 bytes kept", "oxr-coc/system.ltx",
           "bloody_marks", "dist", dist_value},
          {"quotes stripped", "oxr-coc/system.ltx", "smart_terrain", "$spawn",
           "ai\\smart_terrain"},
          {"value that reads like a comment", "oxr-cop/m_stalker.ltx",
           "stalker", "sound_panic_human",
           ";states\\panic_human\\panic_human_"},
          {"mixed-case section", "oxr-cop/m_dog.ltx", "M_DOG_DAMAGE", "default",
           "0.5,\t-1,\t0.2"},
          {"text glued to header", "oxr-coc/zat_b5_smart_terrain.ltx",
           "smart_terrain", "max_population", "3"},
          {"indented key", "srp-cs/system.ltx", "spectator", "$player", "on"},
          {"CR LF before a bare LF", "oxr-coc/bar_visitors.ltx",
           "smart_terrain", "respawn_params", "respawn@bar_visitors"},
          {"bare LF line", "oxr-coc/bar_visitors.ltx", "smart_terrain",
           "respawn_idle", "86400"},
          {"line before CR CR LF", "oxr-coc/lim_smart_terrain_9.ltx",
           "smart_terrain", "respawn_idle", "86400"},
          {"section after CR CR LF", "oxr-coc/lim_smart_terrain_9.ltx",
           "spawn_monolith", "spawn_num", "3"},
          {"NUL byte kept", "oxr-cop/mounted_wpn_pkm.ltx",
           "mounted_weapon_definition", "camera_bone",
           WithNul("bone_camera            ; rotate Y-axis(head)  bone name",
                   "")},
          {"last line without break", "oxr-cop/mounted_wpn_pkm.ltx",
           "mounted_weapon_definition", "wpn_section", "stationary_mgun"},
          {"'=' inside a condition list",
           "srp-cs/val_sr_quest_night_bloodsucker.ltx", "sr_idle@3", "on_info",
           "{=is_day} nil %+val_night_bloodsucker_fail%"},
          {"literal backslash-n kept", "oxr-coc/army_base.ltx", "grenades_base",
           "grenade_f1", "1, prob=0.05 \\n"},
      });

  // Deleting the first of two duplicate keys brings the second to light.
  IniFixture f(testing::ReadBytes(ltx / "oxr-cop/weapons.ltx"));
  // The same rule as for the small test file, here on the full one: the later duplicate answers
  // once the first is gone.
  f.Open().DeleteKey("wpn_fake_missile", "inv_weight");
  EXPECT_EQ(f.Open().ReadString("wpn_fake_missile", "inv_weight", ""), ".2");
}

TEST(IniCorpusTest, WritesOnOddLinesOfRealFiles) {
  MIRVALD_SKIP_WITHOUT_CORPUS();
  const fs::path ltx = CorpusDir() / "ltx";
  // The files mix CR, LF and CR CR LF, sometimes next to each other. The rows spell out the breaks
  // after the value, so a write that evened them out would fail.
  CheckWrites(
      ltx,
      {
          {"bare LF line before CR CR LF", "oxr-coc/bar_visitors.ltx",
           "smart_terrain", "respawn_idle", "5", "respawn_idle = 86400\n\r\r\n",
           "respawn_idle = 5\n\r\r\n"},
          {"line ending CR CR LF", "oxr-coc/lim_smart_terrain_9.ltx",
           "smart_terrain", "respawn_idle", "5", "respawn_idle = 86400\r\r\n",
           "respawn_idle = 5\r\r\n"},
          {"value ending in NUL", "oxr-cop/mounted_wpn_pkm.ltx",
           "mounted_weapon_definition", "camera_bone", "bone_x",
           WithNul("= bone_camera            ; rotate Y-axis(head)  bone name",
                   "\r\n"),
           "= bone_x\r\n"},
          {"last line without break", "oxr-cop/mounted_wpn_pkm.ltx",
           "mounted_weapon_definition", "wpn_section", "gun",
           "= stationary_mgun", "= gun"},
          {"CR LF file without final break, new key",
           "srp-cs/val_sr_quest_night_bloodsucker.ltx", "sr_idle@4", "added",
           "1", "on_info2 = {=is_day} nil %+val_night_bloodsucker_fail%",
           "on_info2 = {=is_day} nil "
           "%+val_night_bloodsucker_fail%\r\nadded=1\r\n"},
          {"first line of the file", "oxr-coc/zat_b5_smart_terrain.ltx",
           "smart_terrain", "squad_id", "1",
           "[smart_terrain]zat_b5\nsquad_id = 36",
           "[smart_terrain]zat_b5\nsquad_id = 1"},
      });
}

}  // namespace
}  // namespace mirvald
