/*
 * Tests TStringList and SplitLines, in memory and through real files in a temporary game folder.
 * One table of texts and their expected lines drives both the splitting test and the load and save
 * test, so the two ways in are held to the same rules. The file tests go on to letter case in
 * paths, leftovers beside a saved file, and the exact messages of failed loads and saves. The last
 * tests run small edit functions on a fresh three-line list and check either the error text or the
 * resulting lines. Failures arrive as Error exceptions, and each table row builds its own list, so
 * no row depends on another.
 */
#include "formats/string_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using Lines = std::vector<std::string>;
using testing::TempDir;

// Joins a and b with a NUL byte between them. A plain literal with an embedded NUL would be cut at
// that byte when turned into a std::string, so the byte is pushed on its own.
std::string Nul(std::string_view a, std::string_view b) {
  std::string s(a);
  s.push_back('\0');
  s.append(b);
  return s;
}

struct SplitRow {
  const char* name;
  std::string text;
  Lines lines;
};

// CR LF counts as one break only when the two bytes stand in that order. "a\r\r\nb" therefore has
// a lone CR and then a CR LF, giving "a", "", "b", and "a\n\rb" gives the same lines from an LF
// and a CR. Only one final break is swallowed: "\n\na\n\n" keeps an empty line after "a".
const SplitRow kSplitRows[] = {
    {"empty text", "", {}},
    {"one line without break", "a", {"a"}},
    {"CR LF", "a\r\nb\r\n", {"a", "b"}},
    {"LF", "a\nb\n", {"a", "b"}},
    {"CR", "a\rb\r", {"a", "b"}},
    {"mixed breaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    {"no final break", "a\r\nb", {"a", "b"}},
    {"only a break", "\r\n", {""}},
    {"empty lines kept", "\n\na\n\n", {"", "", "a", ""}},
    {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
    {"CR CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
    {"final CR alone", "a\r", {"a"}},
    {"NUL kept as data", Nul("a", "b\r\nc"), {Nul("a", "b"), "c"}},
    {"NUL at the end", Nul("a", ""), {Nul("a", "")}},
    {"blanks kept", "  a \t\r\n", {"  a \t"}},
};

// SplitLines and SetText have to give the same lines for every row.
TEST(SplitLinesTest, BreaksAtCrLfLfAndCr) {
  for (const SplitRow& row : kSplitRows) {
    EXPECT_EQ(SplitLines(row.text), row.lines) << row.name;
    TStringList list;
    list.SetText(row.text);
    EXPECT_EQ(list.lines(), row.lines) << row.name;
  }
}

TEST(StringListFileTest, LoadSplitsAndSaveWritesCrLfAfterEveryLine) {
  for (const SplitRow& row : kSplitRows) {
    TempDir dir;
    GameFolder game(dir.str());
    dir.Write("gamedata/text.txt", row.text);
    TStringList list;
    list.LoadFromFile(game, ".\\gamedata\\text.txt");
    EXPECT_EQ(list.lines(), row.lines) << row.name;

    list.SaveToFile(game, ".\\gamedata\\text.txt");
    std::string expected;
    // Saving normalises the breaks: "a\r\nb" has no final break, yet it is written back as
    // "a\r\nb\r\n". A row without lines expects an empty file.
    for (const std::string& line : row.lines) expected += line + "\r\n";
    EXPECT_EQ(dir.Read("gamedata/text.txt"), expected) << row.name;
    EXPECT_EQ(list.Text(), expected) << row.name;
  }
}

TEST(StringListFileTest, NamesFoundWithoutRegardToCase) {
  TempDir dir;
  GameFolder game(dir.str());
  dir.Write("gamedata/config/a.txt", "x\n");
  TStringList list;
  list.LoadFromFile(game, ".\\Gamedata\\CONFIG\\A.txt");
  EXPECT_EQ(list.lines(), Lines{"x"});
  list.Add("y");
  list.SaveToFile(game, "gamedata/Config/a.TXT");
  EXPECT_EQ(dir.Read("gamedata/config/a.txt"), "x\r\ny\r\n");
  // Where the file system ignores case, "gamedata/Config" would be found as the existing folder,
  // so the check that no second folder was made means something only where case counts.
  if (testing::NamesTellCaseApart()) {
    EXPECT_FALSE(dir.Exists("gamedata/Config"));
  }
}

TEST(StringListFileTest, SaveCreatesFileAndLeavesNothingBeside) {
  TempDir dir;
  GameFolder game(dir.str());
  TStringList list;
  list.Add("one");
  list.Add("");
  list.SaveToFile(game, ".\\new.txt");
  // The empty second line still gets its own CR LF, hence two breaks in a row.
  EXPECT_EQ(dir.Read("new.txt"), "one\r\n\r\n");
  // Saving goes through a new file beside the target, so a count of one shows that it was renamed
  // and not left there.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// An empty list replaces the old content with nothing, but the file itself stays.
TEST(StringListFileTest, EmptyListSavesEmptyFile) {
  TempDir dir;
  GameFolder game(dir.str());
  dir.Write("a.txt", "old\r\n");
  TStringList list;
  list.SaveToFile(game, "a.txt");
  EXPECT_TRUE(dir.Exists("a.txt"));
  EXPECT_EQ(dir.Read("a.txt"), "");
}

TEST(StringListFileTest, LoadFailuresNameTheFullPath) {
  TempDir dir;
  GameFolder game(dir.str());
  // The folder must exist for its row to end in "Is a directory" and not in the missing-file
  // message.
  std::filesystem::create_directories(dir / "gamedata" / "folder");
  const struct {
    const char* name;
    std::string file;
    std::string message;
  } rows[] = {
      {"missing file", ".\\gamedata\\missing.txt",
       "Cannot open file \"" +
           testing::NativeBelow(dir.str(), "gamedata/missing.txt") +
           "\". No such file or directory"},
      {"missing folder", ".\\nowhere\\a.txt",
       "Cannot open file \"" +
           testing::NativeBelow(dir.str(), "nowhere/a.txt") +
           "\". No such file or directory"},
      {"a folder", ".\\gamedata\\folder",
       "Cannot open file \"" +
           testing::NativeBelow(dir.str(), "gamedata/folder") +
           "\". Is a directory"},
      {"drive letter", "C:\\a.txt",
       "Cannot open file \"C:\\a.txt\". No such file or directory"},
  };
  for (const auto& row : rows) {
    TStringList list;
    // This line has to survive the failed load: the list may change only once the file has been
    // read.
    list.Add("kept");
    try {
      list.LoadFromFile(game, row.file);
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), row.message) << row.name;
    }
    EXPECT_EQ(list.lines(), Lines{"kept"}) << row.name;
  }
}

TEST(StringListFileTest, SaveFailuresNameTheFullPath) {
  TempDir dir;
  GameFolder game(dir.str());
  dir.Write("readonly.txt", "original\n");
  // On POSIX systems a rename needs write permission on the folder, not on the file it replaces,
  // so saving has to refuse a read-only target by itself.
  std::filesystem::permissions(
      dir / "readonly.txt",
      std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  std::filesystem::create_directories(dir / "folder");
  const struct {
    const char* name;
    std::string file;
    std::string message;
  } rows[] = {
      {"read-only file", "readonly.txt",
       "Cannot create file \"" +
           testing::NativeBelow(dir.str(), "readonly.txt") +
           "\". Permission denied"},
      {"missing folder", ".\\nowhere\\a.txt",
       "Cannot create file \"" +
           testing::NativeBelow(dir.str(), "nowhere/a.txt") +
           "\". No such file or directory"},
      {"a folder", "folder",
       "Cannot create file \"" + testing::NativeBelow(dir.str(), "folder") +
           "\". Is a directory"},
      {"drive letter", "C:\\a.txt",
       "Cannot create file \"C:\\a.txt\". No such file or directory"},
  };
  for (const auto& row : rows) {
    TStringList list;
    list.Add("new");
    try {
      list.SaveToFile(game, row.file);
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), row.message) << row.name;
    }
  }
  EXPECT_EQ(dir.Read("readonly.txt"), "original\n");
  EXPECT_FALSE(dir.Exists("nowhere"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  // Only readonly.txt and folder may remain after all the failed saves.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2) << "a temporary file was left behind";
}

// With three lines, 3 is the first bad index for Get and Delete, while Insert accepts 3 and fails
// from 4 on.
TEST(StringListTest, IndexErrorsNameTheIndex) {
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, which lets the table hold
    // them.
    void (*act)(TStringList&);
    const char* message;
  } rows[] = {
      {"get past the end", [](TStringList& l) { l.Get(3); },
       "List index out of bounds (3)"},
      {"get negative", [](TStringList& l) { l.Get(-1); },
       "List index out of bounds (-1)"},
      {"delete past the end", [](TStringList& l) { l.Delete(3); },
       "List index out of bounds (3)"},
      {"delete negative", [](TStringList& l) { l.Delete(-1); },
       "List index out of bounds (-1)"},
      {"insert beyond the end", [](TStringList& l) { l.Insert(4, "x"); },
       "List index out of bounds (4)"},
      {"insert negative", [](TStringList& l) { l.Insert(-1, "x"); },
       "List index out of bounds (-1)"},
      {"exchange, first out", [](TStringList& l) { l.Exchange(5, 9); },
       "List index out of bounds (5)"},
      {"exchange, second out", [](TStringList& l) { l.Exchange(1, 8); },
       "List index out of bounds (8)"},
      {"exchange, first negative", [](TStringList& l) { l.Exchange(-2, 0); },
       "List index out of bounds (-2)"},
  };
  for (const auto& row : rows) {
    TStringList list;
    list.SetText("alpha\r\nbeta\r\ngamma\r\n");
    try {
      row.act(list);
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const Error& e) {
      // The std::string makes this a comparison of text; two char pointers would be compared by
      // address.
      EXPECT_EQ(e.what(), std::string(row.message)) << row.name;
    }
    // A failed call leaves the list untouched. Exchange(1, 8) shows it for a valid first index
    // with a bad second one.
    EXPECT_EQ(list.lines(), (Lines{"alpha", "beta", "gamma"})) << row.name;
  }
}

// Edits at the edges of the valid range, such as Insert at Count(), which appends, and Exchange of
// a line with itself, which changes nothing.
TEST(StringListTest, EditsInRange) {
  const struct {
    const char* name;
    void (*act)(TStringList&);
    Lines lines;
  } rows[] = {
      {"delete middle",
       [](TStringList& l) { l.Delete(1); },
       {"alpha", "gamma"}},
      {"insert at start",
       [](TStringList& l) { l.Insert(0, "zero"); },
       {"zero", "alpha", "beta", "gamma"}},
      {"insert at the end",
       [](TStringList& l) { l.Insert(3, "delta"); },
       {"alpha", "beta", "gamma", "delta"}},
      {"exchange",
       [](TStringList& l) { l.Exchange(0, 2); },
       {"gamma", "beta", "alpha"}},
      {"exchange with itself",
       [](TStringList& l) { l.Exchange(1, 1); },
       {"alpha", "beta", "gamma"}},
      {"add",
       [](TStringList& l) { l.Add("x"); },
       {"alpha", "beta", "gamma", "x"}},
      {"clear", [](TStringList& l) { l.Clear(); }, {}},
  };
  for (const auto& row : rows) {
    TStringList list;
    list.SetText("alpha\nbeta\ngamma");
    row.act(list);
    EXPECT_EQ(list.lines(), row.lines) << row.name;
    EXPECT_EQ(list.Count(), static_cast<int>(row.lines.size())) << row.name;
  }
  TStringList list;
  list.SetText("alpha\nbeta");
  EXPECT_EQ(list.Get(1), "beta");
}

}  // namespace
}  // namespace mirvald
