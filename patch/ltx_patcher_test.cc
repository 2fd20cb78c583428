// The LTX commands as script lines, on real files in a temporary game folder.
#include "patch/ltx_patcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/ini_file.h"
#include "patch/engine_test_support.h"
#include "platform/text.h"
#include "testsupport/file_modes.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

// Sends script lines through a PatchEngine, then compares the error text, the values read back
// through a new TIniFile and, where layout matters, the raw bytes of the file. Fixture tests start
// with a.ltx loaded and section s selected, though the file does not exist until a test or a
// command writes it. The engine remembers the selection between lines, while each LTX command
// opens the file anew, so a test may swap the bytes midway without selecting again. The tests for
// a missing selection build their own engines, because the fixture's engine already has one.
constexpr const char* kLtx = ".\\gamedata\\config\\a.ltx";

class LtxTest : public EngineTest {
 protected:
  // Only the folder is made: LTXLoad accepts a file that is not there, and the first write creates
  // it, but a write into a missing folder fails. A failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    fs::create_directories(tmp_ / "gamedata/config");
    ASSERT_EQ(
        RunAll({"LTXLoad@.\\gamedata\\config\\a.ltx@", "LTXSelectSection@s@"}),
        "");
  }

  void WriteLtx(const std::string& bytes) {
    tmp_.Write("gamedata/config/a.ltx", bytes);
  }
  std::string LtxBytes() const { return tmp_.Read("gamedata/config/a.ltx"); }
  // Reads from disk, not from engine state, and always from kLtx, even after a test has loaded
  // another file. The default "<missing>" tells an absent key from one whose value is empty.
  std::string Value(const std::string& section, const std::string& key) {
    return TIniFile(dir_, kLtx).ReadString(section, key, "<missing>");
  }

  // Computes a key of a real-looking file twice (+7, then *6): only
  // the line of that key (the first of its name) may change.
  void ExpectSetValueChangesOnlyThatLine(const fs::path& source,
                                         const std::string& section,
                                         const std::string& key_line,
                                         const std::string& new_line) {
    const std::string original = ReadBytes(source);
    ASSERT_FALSE(original.empty()) << source;
    WriteLtx(original);
    // A plain byte search that knows nothing of sections: the first match in the file must lie in
    // the given section, or the expected text is altered in the wrong place.
    const size_t at = original.find(key_line);
    ASSERT_NE(at, std::string::npos) << source;
    // Cuts the name at the first blank, tab or '=': "inv_weight      = 0" gives "inv_weight".
    const std::string key = key_line.substr(0, key_line.find_first_of(" \t="));
    // The second command must read what the first wrote: from 0, +7 gives 7 and *6 gives 42. A
    // value that is not an integer also starts from 0 and ends at 42.
    ASSERT_EQ(
        RunAll({"LTXSelectSection@" + section + "@",
                "LTXSetValue@" + key + "@+7@", "LTXSetValue@" + key + "@*6@"}),
        "")
        << source;
    std::string expected = original;
    // The replaced piece includes the line ending, so new_line must carry the same one, and the
    // same blanks around '='.
    expected.replace(at, key_line.size(), new_line);
    EXPECT_EQ(LtxBytes(), expected) << source;
  }
};

TEST_F(LtxTest, SetValueOnTen) {
  struct Row {
    const char* name;
    std::string v;
    std::string error;
    std::string k;  // value of k afterwards
  };
  // A leading sign is always the operator, so "-15" means 10 - 15 = -5 and not the literal -15; a
  // second sign belongs to the operand, as in 10 / -4, cut from -2.5 to -2. For '^' the operand
  // only decides between squaring (1 or more) and writing the text as given.
  const Row rows[] = {
      {"multiply", "*3", "", "30"},
      {"divide", "/3", "", "3"},
      {"divide by a negative number", "/-4", "", "-2"},
      {"add", "+5", "", "15"},
      {"subtract", "-15", "", "-5"},
      {"blank after the sign", "+ 5", "", "15"},
      {"hexadecimal operand", "+0x10", "", "26"},
      {"dollar operand", "*$A", "", "100"},
      {"plain text", "abc", "", "abc"},
      {"empty value", "", "", ""},
      {"blank first: never computed", " +5", "", "+5"},
      {"digit first: a literal", "7", "", "7"},
      {"divide by zero", "/0", "Division by zero", "10"},
      {"operand not an integer", "*x", "'x' is not a valid integer value",
       "10"},
      {"operand with a blank after it", "+5 ",
       "'5 ' is not a valid integer value", "10"},
      {"operator without operand", "-", "'' is not a valid integer value",
       "10"},
      {"square", "^2", "", "100"},
      {"square whatever the operand", "^77", "", "100"},
      {"power operand below one: written as given", "^0", "", "^0"},
      {"power operand negative", "^-3", "", "^-3"},
      {"power operand not an integer", "^x", "'x' is not a valid integer value",
       "10"},
  };
  // The neighbour j and the k of section t would show a write that hit the wrong key or the wrong
  // section.
  const std::string before = "[s]\r\nk = 10\r\nj = 1\r\n[t]\r\nk = 4\r\n";
  for (const Row& row : rows) {
    WriteLtx(before);
    EXPECT_EQ(Run("LTXSetValue@k@" + row.v + "@"), row.error) << row.name;
    // TIniFile trims the blanks around a value it reads.
    EXPECT_EQ(Value("s", "k"), std::string(TrimBlanks(row.k))) << row.name;
    EXPECT_EQ(Value("s", "j"), "1") << row.name;
    EXPECT_EQ(Value("t", "k"), "4") << row.name;
    // The operand is converted and the division checked before anything is written, so a failed
    // line must leave the file identical byte for byte.
    if (!row.error.empty()) {
      EXPECT_EQ(LtxBytes(), before) << row.name;
    }
  }
}

TEST_F(LtxTest, SetValueArithmetic) {
  struct Row {
    const char* name;
    std::string current;  // "" = no such key
    std::string v;
    std::string k;
  };
  // Results keep the low 32 bits: 65536 * 65537 is 2^32 + 65536, which leaves 65536, and 65536
  // squared is 2^32, which leaves 0. In "--2147483648" the first '-' is the operator and the rest
  // is the operand, so the lowest integer is taken from itself.
  const Row rows[] = {
      {"missing key counts as 0", "", "+5", "5"},
      {"text counts as 0", "abc", "+5", "5"},
      {"number with text after it counts as 0", "12abc", "+5", "5"},
      {"fraction counts as 0", "1.5", "+1", "1"},
      {"hexadecimal current value", "0x10", "*2", "32"},
      {"wraps above the top", "2147483647", "+1", "-2147483648"},
      {"multiplication wraps", "1073741824", "*2", "-2147483648"},
      {"wraps below the bottom", "-2147483648", "-1", "2147483647"},
      {"large product keeps the low 32 bits", "65536", "*65537", "65536"},
      {"truncates toward zero", "-7", "/2", "-3"},
      {"positive quotient", "7", "/2", "3"},
      {"negative divisor", "7", "/-2", "-3"},
      {"the quotient that does not fit", "-2147483648", "/-1", "-2147483648"},
      {"square of a negative value", "-3", "^5", "9"},
      {"square wraps", "65536", "^1", "0"},
      {"square of a missing key", "", "^2", "0"},
      {"lowest integer minus itself", "-2147483648", "--2147483648", "0"},
      {"no leading zeros or plus sign", "5", "-5", "0"},
  };
  for (const Row& row : rows) {
    // For a missing key the section still exists and holds another key, so only the key's absence
    // is tested.
    WriteLtx(row.current.empty() ? "[s]\r\nother = 1\r\n"
                                 : "[s]\r\nk = " + row.current + "\r\n");
    EXPECT_EQ(Run("LTXSetValue@k@" + row.v + "@"), "") << row.name;
    EXPECT_EQ(Value("s", "k"), row.k) << row.name;
  }
}

TEST_F(LtxTest, SetValueCreatesTheFileAndSection) {
  // No file exists yet: the current value reads as empty and counts as 0, so 0 + 5 is written and
  // the file and section s come into being with it.
  EXPECT_EQ(Run("LTXSetValue@k@+5@"), "");
  EXPECT_EQ(Value("s", "k"), "5");
  EXPECT_EQ(RunAll({"LTXSelectSection@new@", "LTXSetValue@x@y@"}), "");
  EXPECT_EQ(Value("new", "x"), "y");
  EXPECT_EQ(Value("s", "k"), "5");
}

TEST_F(LtxTest, SetValueIntoAMissingFolderCannotWrite) {
  // Loading raises nothing; the error comes with the write and names the path as the script
  // spelled it.
  EXPECT_EQ(RunAll({"LTXLoad@.\\nofolder\\a.ltx@", "LTXSetValue@k@1@"}),
            "Unable to write to .\\nofolder\\a.ltx");
  // A computed value takes the longer path, read first and then write, and must end in the same
  // error.
  EXPECT_EQ(Run("LTXSetValue@k@+1@"), "Unable to write to .\\nofolder\\a.ltx");
  EXPECT_EQ(RunAll({"LTXLoad@C:\\game\\a.ltx@", "LTXSetValue@k@1@"}),
            "Unable to write to C:\\game\\a.ltx");
  EXPECT_FALSE(tmp_.Exists("nofolder"));
  // Where a colon is an ordinary character in file names, a drive path could end up as a folder
  // named "C:" inside the game folder.
  EXPECT_FALSE(testing::ExistsAsSpelled(tmp_.path(), "C:"));
}

TEST_F(LtxTest, SectionAndKeyNamesIgnoreLetterCase) {
  WriteLtx("[S]\r\nK = 10\r\n");
  EXPECT_EQ(Run("LTXSetValue@k@+1@"), "");
  // The names match without regard to case, but the file keeps its own spelling and spacing.
  EXPECT_EQ(LtxBytes(), "[S]\r\nK = 11\r\n");
}

TEST_F(LtxTest, DeleteSectionKeepsTheOthers) {
  WriteLtx("[a]\r\nx = 1\r\n[s]\r\nk = 10\r\nj = 2\r\n[b]\r\ny = 3\r\n");
  EXPECT_EQ(Run("LTXDeleteSection@"), "");
  EXPECT_EQ(Value("s", "k"), "<missing>");
  EXPECT_EQ(Value("s", "j"), "<missing>");
  EXPECT_EQ(Value("a", "x"), "1");
  EXPECT_EQ(Value("b", "y"), "3");
  EXPECT_EQ(LtxBytes(), "[a]\r\nx = 1\r\n[b]\r\ny = 3\r\n");
  // The selection outlives the section, so a later LTXSetValue would create s again.
  EXPECT_EQ(engine_.ltx_section(), "s");
}

TEST_F(LtxTest, DeleteKey) {
  const std::string before = "[s]\r\nk = 10\r\nj = 2\r\n[t]\r\nk = 4\r\n";
  WriteLtx(before);
  EXPECT_EQ(Run("LTXDeleteKey@missing@"), "");
  EXPECT_EQ(LtxBytes(), before);
  // K finds k, but only in the selected section; the k of [t] stays.
  EXPECT_EQ(Run("LTXDeleteKey@K@"), "");
  EXPECT_EQ(LtxBytes(), "[s]\r\nj = 2\r\n[t]\r\nk = 4\r\n");
  // A missing file stays missing.
  EXPECT_EQ(
      RunAll({"LTXLoad@.\\gamedata\\config\\none.ltx@", "LTXDeleteKey@k@"}),
      "");
  EXPECT_FALSE(tmp_.Exists("gamedata/config/none.ltx"));
}

TEST(LtxSelectionTest, CommandsNeedAFileAndASection) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;  // the last one is expected to fail
    std::string error;
  };
  // The file is checked before the section and before the operand: with nothing selected, "/x"
  // raises the missing file and not a bad integer.
  const Row rows[] = {
      {"set value, nothing selected",
       {"LTXSetValue@k@1@"},
       "No LTX file selected (LTXLoad)"},
      {"delete section, nothing selected",
       {"LTXDeleteSection@"},
       "No LTX file selected (LTXLoad)"},
      {"delete key, nothing selected",
       {"LTXDeleteKey@k@"},
       "No LTX file selected (LTXLoad)"},
      {"file checked before the operand",
       {"LTXSetValue@k@/x@"},
       "No LTX file selected (LTXLoad)"},
      {"section only",
       {"LTXSelectSection@s@", "LTXSetValue@k@1@"},
       "No LTX file selected (LTXLoad)"},
      {"file only",
       {"LTXLoad@a.ltx@", "LTXSetValue@k@1@"},
       "No LTX section selected (LTXSelectSection)"},
      {"file only, delete section",
       {"LTXLoad@a.ltx@", "LTXDeleteSection@"},
       "No LTX section selected (LTXSelectSection)"},
      {"file only, delete key",
       {"LTXLoad@a.ltx@", "LTXDeleteKey@k@"},
       "No LTX section selected (LTXSelectSection)"},
      {"file cleared by an empty field",
       {"LTXLoad@a.ltx@", "LTXSelectSection@s@", "LTXLoad@@",
        "LTXSetValue@k@1@"},
       "No LTX file selected (LTXLoad)"},
      {"section chosen whole, nothing else",
       {"LTXSelectSectionAt@s@t@", "LTXSetValue@k@1@"},
       "No LTX file selected (LTXLoad)"},
  };
  // Each row needs a new engine and folder, since selections last from line to line.
  for (const Row& row : rows) {
    TempDir game;
    GameFolder dir(game.str());
    RecordingPrompt prompt;
    PatchEngine engine(dir, prompt);
    for (size_t i = 0; i + 1 < row.lines.size(); ++i) {
      ASSERT_EQ(RunLine(engine, row.lines[i]), "") << row.name;
    }
    EXPECT_EQ(RunLine(engine, row.lines.back()), row.error) << row.name;
    // Neither LTXLoad nor the refused command may create a.ltx.
    EXPECT_TRUE(fs::is_empty(game.path())) << row.name;
  }
}

TEST_F(LtxTest, SetValueOnATestFileChangesOnlyThatLine) {
  // A CR LF file of #include lines, [a]:b headers, CP1251 bytes; the key
  // is the first of two of its name.
  ExpectSetValueChangesOnlyThatLine(
      TestDataDir() / "ltx" / "weapons_crlf.ltx", "wpn_fake_missile",
      "inv_weight      = 0\r\n", "inv_weight      = 42\r\n");
}

// Here the lines end in a bare LF, which the edit must keep, and the old value "true" counts as 0.
TEST_F(LtxTest, SetValueOnAGameFileChangesOnlyThatLine) {
  MIRVALD_SKIP_WITHOUT_CORPUS();
  // in [zat_a2_stalker_mechanic_upgr]
  ExpectSetValueChangesOnlyThatLine(
      CorpusDir() / "ltx" / "oxr-cop" / "stalkers_upgrade_info.ltx",
      "zat_a2_stalker_mechanic_upgr", "up_sect_fourta_l85 = true\n",
      "up_sect_fourta_l85 = 42\n");
}

// Keys before the first header form the section with the empty name, so a
// file without headers (the game's fsgame.ltx) can be edited; it is not
// listed among the sections.
TEST_F(LtxTest, FileWithoutHeadersIsTheSectionWithTheEmptyName) {
  const std::string fsgame =
      "; the game's file system\r\n"
      "$app_data_root$ = true| false| $fs_root$| appdata\\\r\n"
      "$game_data$ = false| true| $fs_root$| gamedata\\\r\n"
      "$game_saves$ = true| false| $app_data_root$| savedgame\\\r\n";
  WriteLtx(fsgame);
  // The two adjacent literals form one script line, so no comma belongs between them.
  ASSERT_EQ(RunAll({"LTXSelectSection@@",
                    "LTXSetValue@$game_data$@"
                    "false| true| $fs_root$| mods\\@",
                    "LTXSetValue@$new_key$@1@", "LTXDeleteKey@$game_saves$@"}),
            "");
  // A changed line keeps its " = ", while a new key is written with a bare "=". The comment line
  // survives too.
  EXPECT_EQ(LtxBytes(),
            "; the game's file system\r\n"
            "$app_data_root$ = true| false| $fs_root$| appdata\\\r\n"
            "$game_data$ = false| true| $fs_root$| mods\\\r\n"
            "$new_key$=1\r\n");
  EXPECT_TRUE(TIniFile(dir_, kLtx).ReadSections().empty());

  // Before a first header, and in a file that has none yet.
  WriteLtx("[s]\r\nk = 1\r\n");
  // The section with the empty name is still selected from above. The new key must go ahead of
  // [s], since below that header it would belong to s.
  ASSERT_EQ(RunAll({"LTXSetValue@top@2@"}), "");
  EXPECT_EQ(LtxBytes(), "top=2\r\n[s]\r\nk = 1\r\n");
  EXPECT_EQ(Value("s", "k"), "1");
  // Erases only the lines before the first header; [s] stays whole.
  ASSERT_EQ(RunAll({"LTXDeleteSection@"}), "");
  EXPECT_EQ(LtxBytes(), "[s]\r\nk = 1\r\n");
}

// A section whose name holds '@' is named whole by LTXSelectSectionAt:
// everything between the line's first and last '@'.
TEST_F(LtxTest, SectionsWithAtInTheirNames) {
  WriteLtx(
      "[respawn]\r\nk = 0\r\n[respawn@bar_visitors]\r\nk = 1\r\n"
      "[a@b@]\r\nk = 2\r\n");
  // The last '@' closes the line, so "a@b@@" selects "a@b@". The sums are 1 + 10 = 11 and 2 * 5 =
  // 10, while the plain "respawn" gets x.
  ASSERT_EQ(
      RunAll({"LTXSelectSectionAt@respawn@bar_visitors@", "LTXSetValue@k@+10@",
              "LTXSelectSectionAt@a@b@@", "LTXSetValue@k@*5@",
              "LTXSelectSectionAt@respawn@", "LTXSetValue@k@x@"}),
      "");
  EXPECT_EQ(Value("respawn@bar_visitors", "k"), "11");
  EXPECT_EQ(Value("a@b@", "k"), "10");
  EXPECT_EQ(Value("respawn", "k"), "x");
  // LTXSelectSection still ends its field at the first '@'.
  ASSERT_EQ(
      RunAll({"LTXSelectSection@respawn@bar_visitors@", "LTXSetValue@k@y@"}),
      "");
  // The name was cut to "respawn", so y replaces x there and the longer-named section keeps its
  // 11.
  EXPECT_EQ(Value("respawn", "k"), "y");
  EXPECT_EQ(Value("respawn@bar_visitors", "k"), "11");
}

TEST_F(LtxTest, SectionWithAtOfAGameFile) {
  MIRVALD_SKIP_WITHOUT_CORPUS();
  const fs::path source = CorpusDir() / "ltx" / "oxr-coc" / "bar_visitors.ltx";
  const std::string original = ReadBytes(source);
  WriteLtx(original);
  ASSERT_EQ(RunAll({"LTXSelectSectionAt@spawn_stalker@novice@",
                    "LTXSetValue@spawn_num@+4@"}),
            "");
  std::string expected = original;
  // Finds the first match in the file, which has to be the one in spawn_stalker@novice.
  const size_t at = expected.find("spawn_num = 3");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of "spawn_num = 3"; the new value is 3 + 4 = 7.
  expected.replace(at, 13, "spawn_num = 7");
  EXPECT_EQ(LtxBytes(), expected);
}

}  // namespace
}  // namespace mirvald::testing
