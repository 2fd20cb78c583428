// The dispatcher: field splitting, command names, conversions and the LTX
// selection. These tests do real disk accesses in a temporary game folder.
#include "patch/patch_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "patch/engine_test_support.h"

namespace mirvald::testing {
namespace {

using std::string_literals::operator""s;

// Only gives these tests their own suite name; the temporary folder, the engine and Run come from
// EngineTest.
class DispatchTest : public EngineTest {};

TEST_F(DispatchTest, FieldsAreTakenVerbatimUpToTheLastAt) {
  struct Row {
    const char* name;
    std::string line;
    std::string file;  // ltx_file() afterwards; it is "old" before
  };
  // The NUL row needs the s suffix on both literals: a plain literal would turn into a std::string
  // that stops at the NUL, and the bytes after it would go untested.
  const Row rows[] = {
      {"one field", "LTXLoad@a.ltx@", "a.ltx"},
      {"blanks stay part of the field", "LTXLoad@ a b @", " a b "},
      {"letter case kept", "LTXLoad@.\\GameData\\A.LTX@", ".\\GameData\\A.LTX"},
      {"text after the last @ is dropped", "LTXLoad@a.ltx", ""},
      {"two @ in a row give an empty field", "LTXLoad@@a.ltx@", ""},
      {"further fields have no effect", "LTXLoad@f@x@y@", "f"},
      {"more than eleven fields", "LTXLoad@f@2@3@4@5@6@7@8@9@10@11@12@13@",
       "f"},
      {"bytes that are not UTF-8", "LTXLoad@\xcf\xf0\xe8.ltx@",
       "\xcf\xf0\xe8.ltx"},
      {"a NUL byte is data", "LTXLoad@a\0b@"s, "a\0b"s},
      {"tab and CP1251 letters", "LTXLoad@\t\xc0\xdf@", "\t\xc0\xdf"},
  };
  for (const Row& row : rows) {
    // Sets a known name before each row, so that an empty result means the line stored an empty
    // name and was not merely skipped.
    ASSERT_EQ(Run("LTXLoad@old@"), "") << row.name;
    EXPECT_EQ(Run(row.line), "") << row.name;
    EXPECT_EQ(engine_.ltx_file(), row.file) << row.name;
  }
}

// Command names match byte for byte, so another letter case, a blank on either side or a NUL
// before the @ makes an unknown name. "CopyFile" alone has no closed field, which leaves even the
// name empty, and a leading @ does the same.
TEST_F(DispatchTest, LinesNamingNoCommandDoNothing) {
  // The source exists, so a line wrongly taken for CopyFile would leave a dst.txt behind.
  tmp_.Write("src.txt", "source");
  const std::string lines[] = {
      "",
      "CopyFile",
      "src.txt dst.txt",
      "copyfile@src.txt@dst.txt@0@",
      "Copyfile@src.txt@dst.txt@0@",
      "COPYFILE@src.txt@dst.txt@0@",
      " CopyFile@src.txt@dst.txt@0@",
      "CopyFile @src.txt@dst.txt@0@",
      "\tCopyFile@src.txt@dst.txt@0@",
      "@CopyFile@src.txt@dst.txt@0@",
      "CopyFile\0@src.txt@dst.txt@0@"s,
      "ltxload@x@",
      "LTXLOAD@x@",
      "Ltxselectsection@x@",
      "@",
      "@@@@@@@@@@@@@@@@@@@@@@@@",
      "; a comment line",
      "\xcf\xf0\xe8@src.txt@",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(Run(line), "") << "line: " << line;
    EXPECT_FALSE(tmp_.Exists("dst.txt")) << "line: " << line;
    EXPECT_EQ(engine_.ltx_file(), "") << "line: " << line;
    EXPECT_EQ(engine_.ltx_section(), "") << "line: " << line;
  }
  EXPECT_EQ(tmp_.Read("src.txt"), "source");
}

// A true third field keeps an existing destination, and integers other than 0 count as true, here
// 1, -1 and 2. A field that is no boolean raises before the copy, so dst.txt still holds "old".
TEST_F(DispatchTest, CopyFileFlagIsConvertedFirst) {
  struct Row {
    const char* name;
    std::string line;
    std::string error;
    std::string destination;  // content afterwards; "old" before
  };
  const Row rows[] = {
      {"TRUE keeps", "CopyFile@src.txt@dst.txt@TRUE@", "", "old"},
      {"True keeps", "CopyFile@src.txt@dst.txt@True@", "", "old"},
      {"true keeps", "CopyFile@src.txt@dst.txt@true@", "", "old"},
      {"1 keeps", "CopyFile@src.txt@dst.txt@1@", "", "old"},
      {"-1 keeps", "CopyFile@src.txt@dst.txt@-1@", "", "old"},
      {"2 keeps", "CopyFile@src.txt@dst.txt@2@", "", "old"},
      {"0 replaces", "CopyFile@src.txt@dst.txt@0@", "", "new"},
      {"false replaces", "CopyFile@src.txt@dst.txt@false@", "", "new"},
      {"FALSE replaces", "CopyFile@src.txt@dst.txt@FALSE@", "", "new"},
      {"missing third field", "CopyFile@src.txt@dst.txt@",
       "'' is not a valid boolean value", "old"},
      {"third field dropped without its @", "CopyFile@src.txt@dst.txt@1",
       "'' is not a valid boolean value", "old"},
      {"a word", "CopyFile@src.txt@dst.txt@yes@",
       "'yes' is not a valid boolean value", "old"},
  };
  for (const Row& row : rows) {
    // Both files are written again for each row: after a row that replaces, dst.txt holds "new",
    // and the next row could not tell keeping from replacing.
    tmp_.Write("src.txt", "new");
    tmp_.Write("dst.txt", "old");
    EXPECT_EQ(Run(row.line), row.error) << row.name;
    EXPECT_EQ(tmp_.Read("dst.txt"), row.destination) << row.name;
  }
}

// Here the destination does not exist beforehand, so a copy made before the flag is converted
// would show as a new file.
TEST_F(DispatchTest, CopyFileWithoutFlagCopiesNothing) {
  tmp_.Write("src.txt", "new");
  EXPECT_EQ(Run("CopyFile@src.txt@dst.txt@"),
            "'' is not a valid boolean value");
  EXPECT_FALSE(tmp_.Exists("dst.txt"));
}

// A buffer of twelve lines l1..l12 from a file with LF ends, so that any save
// shows as CR LF.
class LineNumberTest : public EngineTest {
 protected:
  // Loads the file as well, so each test starts with a filled buffer. If the load fails, the fatal
  // assertion keeps the test body from running.
  void SetUp() override {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "l" + std::to_string(i) + "\n";
    tmp_.Write("t.txt", text);
    ASSERT_EQ(Run("Load@t.txt@"), "");
  }

  // The file as a save leaves it once line number (counted from 1) is gone: the other eleven
  // lines, each ending in CR LF.
  std::string Without(int number) const {
    std::string text;
    for (int i = 1; i <= 12; ++i) {
      if (i != number) text += "l" + std::to_string(i) + "\r\n";
    }
    return text;
  }

  // Rebuilds the text of SetUp, for restoring the file between rows and for checking that a
  // rejected line saved nothing.
  std::string original() const {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "l" + std::to_string(i) + "\n";
    return text;
  }
};

// The number is converted first and then lowered by 1 to a list index, which is what the bounds
// message shows: 13 gives 12 and 0 gives -1. A blank may stand before the digits but not after
// them.
TEST_F(LineNumberTest, DelStrNumReadsTheIntegerSyntax) {
  struct Row {
    const char* name;
    std::string line;
    std::string error;
    int deleted;  // line number gone afterwards; 0 when the file is unchanged
  };
  // The last rows pin 32-bit arithmetic. $FFFFFFFF fills all 32 bits and reads as -1, so the index
  // is -2; -2147483648 less 1 wraps to 2147483647. Decimal 2147483648 does not fit and already
  // fails in the conversion.
  const Row rows[] = {
      {"blank before the digit", "DelStrNum@ 2@", "", 2},
      {"blank after the digit", "DelStrNum@2 @",
       "'2 ' is not a valid integer value", 0},
      {"dollar hexadecimal", "DelStrNum@$A@", "", 10},
      {"0x hexadecimal", "DelStrNum@0x0A@", "", 10},
      {"x hexadecimal, lower-case digit", "DelStrNum@xa@", "", 10},
      {"0X hexadecimal", "DelStrNum@0X0b@", "", 11},
      {"plus sign", "DelStrNum@+3@", "", 3},
      {"leading zeros", "DelStrNum@007@", "", 7},
      {"empty", "DelStrNum@@", "'' is not a valid integer value", 0},
      {"missing @ after the number", "DelStrNum@2",
       "'' is not a valid integer value", 0},
      {"a word", "DelStrNum@two@", "'two' is not a valid integer value", 0},
      {"a fraction", "DelStrNum@1.0@", "'1.0' is not a valid integer value", 0},
      {"prefix without digits", "DelStrNum@$@",
       "'$' is not a valid integer value", 0},
      {"beyond 32 bits", "DelStrNum@2147483648@",
       "'2147483648' is not a valid integer value", 0},
      {"zero", "DelStrNum@0@", "List index out of bounds (-1)", 0},
      {"one past the end", "DelStrNum@13@", "List index out of bounds (12)", 0},
      {"$FFFFFFFF reads as -1", "DelStrNum@$FFFFFFFF@",
       "List index out of bounds (-2)", 0},
      {"lowest integer wraps", "DelStrNum@-2147483648@",
       "List index out of bounds (2147483647)", 0},
      {"highest integer", "DelStrNum@2147483647@",
       "List index out of bounds (2147483646)", 0},
  };
  for (const Row& row : rows) {
    // A row that deletes changes both the file and the buffer, so each row restores the file and
    // loads it again.
    tmp_.Write("t.txt", original());
    ASSERT_EQ(Run("Load@t.txt@"), "") << row.name;
    EXPECT_EQ(Run(row.line), row.error) << row.name;
    EXPECT_EQ(tmp_.Read("t.txt"),
              row.deleted == 0 ? original() : Without(row.deleted))
        << row.name;
  }
}

// Two opposite orders are pinned: field 2 is converted before field 1, yet field 1 is the first to
// be checked against the range. With 20 and 30 on twelve lines the message therefore names index
// 19, not 29.
TEST_F(LineNumberTest, MoveStrNumConvertsFieldTwoFirst) {
  struct Row {
    const char* name;
    std::string line;
    std::string error;
  };
  const Row rows[] = {
      {"both bad: field 2 reported", "MoveStrNum@a@b@",
       "'b' is not a valid integer value"},
      {"field 2 bad, field 1 out of range", "MoveStrNum@99@b@",
       "'b' is not a valid integer value"},
      {"only field 1 bad", "MoveStrNum@a@2@",
       "'a' is not a valid integer value"},
      {"both out of range: field 1 tested first", "MoveStrNum@20@30@",
       "List index out of bounds (19)"},
      {"field 2 out of range", "MoveStrNum@2@30@",
       "List index out of bounds (29)"},
  };
  // Every row is expected to fail and leave the file alone, so the one load in SetUp serves them
  // all.
  for (const Row& row : rows) {
    EXPECT_EQ(Run(row.line), row.error) << row.name;
    EXPECT_EQ(tmp_.Read("t.txt"), original()) << row.name;
  }
}

TEST_F(DispatchTest, ConversionComesBeforeTheBufferIsLookedAt) {
  // No file has been loaded yet: a bad number is still reported as such.
  EXPECT_EQ(Run("DelStrNum@x@"), "'x' is not a valid integer value");
  // Two @ in a row make field 1 empty, hence the empty quotes in the message.
  EXPECT_EQ(Run("SetStrNum@@text@"), "'' is not a valid integer value");
  EXPECT_EQ(Run("InsertStrNum@1 @text@"), "'1 ' is not a valid integer value");
  EXPECT_EQ(Run("MoveStrNum@1@y@"), "'y' is not a valid integer value");
  // With a valid number the conversion passes, and only then does the missing buffer become the
  // error.
  EXPECT_EQ(Run("DelStrNum@1@"), "No text file loaded (Load)");
}

// The unclosed field reads as empty, and Load with an empty name succeeds without touching the
// buffer. Lines after it go on editing the file loaded before.
TEST_F(DispatchTest, LoadWithoutClosingAtLoadsNothing) {
  tmp_.Write("a.txt", "a1\na2\n");
  tmp_.Write("b.txt", "b1\nb2\n");
  ASSERT_EQ(Run("Load@a.txt@"), "");
  EXPECT_EQ(Run("Load@b.txt"), "");
  EXPECT_EQ(engine_.text_file(), "a.txt");
  // Shows which file the buffer belongs to: a.txt loses its first line and is saved with CR LF,
  // while b.txt keeps its bytes.
  EXPECT_EQ(Run("DelStrNum@1@"), "");
  EXPECT_EQ(tmp_.Read("a.txt"), "a2\r\n");
  EXPECT_EQ(tmp_.Read("b.txt"), "b1\nb2\n");
}

// The command takes one field, so a second name is not a second target.
TEST_F(DispatchTest, DeleteFileIgnoresFurtherFields) {
  tmp_.Write("a.txt", "a");
  tmp_.Write("b.txt", "b");
  EXPECT_EQ(Run("DeleteFile@a.txt@b.txt@"), "");
  EXPECT_FALSE(tmp_.Exists("a.txt"));
  EXPECT_EQ(tmp_.Read("b.txt"), "b");
}

TEST_F(DispatchTest, SelectionCarriesFromOneScriptToTheNext) {
  // Only the folder is made here; a.ltx itself comes into being with the LTXSetValue below.
  std::filesystem::create_directories(tmp_ / "gamedata/config");
  // The first mod's script chooses file and section ...
  ASSERT_EQ(
      RunAll({"LTXLoad@.\\gamedata\\config\\a.ltx@", "LTXSelectSection@s@"}),
      "");
  // ... and the next one's first line uses them.
  EXPECT_EQ(Run("LTXSetValue@k@1@"), "");
  // The value is read back with a separate TIniFile, not through the engine; the default "missing"
  // would show that the section or key is absent.
  TIniFile ini(dir_, ".\\gamedata\\config\\a.ltx");
  EXPECT_EQ(ini.ReadString("s", "k", "missing"), "1");
}

TEST_F(DispatchTest, EachSelectionCommandKeepsTheOtherHalf) {
  std::filesystem::create_directories(tmp_ / "gamedata/config");
  ASSERT_EQ(
      RunAll({"LTXLoad@.\\gamedata\\config\\a.ltx@", "LTXSelectSection@s@",
              "LTXSetValue@k@1@", "LTXLoad@.\\gamedata\\config\\b.ltx@"}),
      "");
  EXPECT_EQ(engine_.ltx_section(), "s");
  EXPECT_EQ(Run("LTXSetValue@k@2@"), "");
  EXPECT_EQ(TIniFile(dir_, ".\\gamedata\\config\\b.ltx")
                .ReadString("s", "k", "missing"),
            "2");
  EXPECT_EQ(RunAll({"LTXSelectSection@t@", "LTXSetValue@k@3@"}), "");
  EXPECT_EQ(engine_.ltx_file(), ".\\gamedata\\config\\b.ltx");
  TIniFile b(dir_, ".\\gamedata\\config\\b.ltx");
  EXPECT_EQ(b.ReadString("t", "k", "missing"), "3");
  // The 1 written before the switch must survive, which shows that the later lines did not reach
  // a.ltx.
  EXPECT_EQ(TIniFile(dir_, ".\\gamedata\\config\\a.ltx")
                .ReadString("s", "k", "missing"),
            "1");
}

// Both commands succeed for a path and a section that do not exist, since they only store their
// text; no folder is created on the way either.
TEST_F(DispatchTest, SelectionIsStoredWithoutLookingAtTheFile) {
  EXPECT_EQ(RunAll({"LTXLoad@.\\no\\such\\folder\\x.ltx@",
                    "LTXSelectSection@no such section@"}),
            "");
  EXPECT_EQ(engine_.ltx_file(), ".\\no\\such\\folder\\x.ltx");
  EXPECT_EQ(engine_.ltx_section(), "no such section");
  EXPECT_FALSE(tmp_.Exists("no"));
}

// Rows are compared by position, so the order is pinned along with the content: adding or moving a
// command in the table needs the same change here.
TEST(CommandTableTest, HoldsTheCommandsByFamily) {
  struct Row {
    const char* name;
    CommandFamily family;
    // Counts the arguments only, without the command name.
    size_t fields;
  };
  const Row rows[] = {
      {"CopyFile", CommandFamily::kFile, 3},
      {"DeleteFile", CommandFamily::kFile, 1},
      {"MoveFile", CommandFamily::kFile, 2},
      {"CreateDir", CommandFamily::kFile, 1},
      {"DelDir", CommandFamily::kFile, 1},
      {"MoveDir", CommandFamily::kFile, 2},
      {"CopyDir", CommandFamily::kFile, 2},
      {"LTXLoad", CommandFamily::kLtx, 1},
      {"LTXSelectSection", CommandFamily::kLtx, 1},
      {"LTXSelectSectionAt", CommandFamily::kLtx, 1},
      {"LTXSetValue", CommandFamily::kLtx, 2},
      {"LTXDeleteSection", CommandFamily::kLtx, 0},
      {"LTXDeleteKey", CommandFamily::kLtx, 1},
      {"Load", CommandFamily::kText, 1},
      {"DelStrNum", CommandFamily::kText, 1},
      {"SetStrNum", CommandFamily::kText, 2},
      {"InsertStrNum", CommandFamily::kText, 2},
      {"MoveStrNum", CommandFamily::kText, 2},
      {"DelStr", CommandFamily::kText, 1},
      {"SetStr", CommandFamily::kText, 2},
      {"InsertStr", CommandFamily::kText, 3},
  };
  std::span<const CommandInfo> table = CommandTable();
  // Must be fatal: the loop below indexes rows by the table's size and would run past the end of
  // rows if the table were longer.
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, rows[i].name) << rows[i].name;
    EXPECT_EQ(table[i].family, rows[i].family) << rows[i].name;
    EXPECT_EQ(table[i].fields.size(), rows[i].fields) << rows[i].name;
    EXPECT_FALSE(table[i].about.empty()) << rows[i].name;
    for (std::string_view field : table[i].fields) {
      EXPECT_FALSE(field.empty()) << rows[i].name;
      // An @ closes a field in a script line, so a field name containing one would read as two
      // fields.
      EXPECT_EQ(field.find('@'), std::string_view::npos) << rows[i].name;
    }
  }
}

}  // namespace
}  // namespace mirvald::testing
