// What the engine passes over in silence and reports as a warning: lines
// meant as commands that name none, copies and moves that were not made.
// A warning changes nothing: each line is also run without a sink, in a
// folder of its own, and both folders must end alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "patch/engine_test_support.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

void Prepare(const TempDir& game) {
  game.Write("temp/a.txt", "A");
  game.Write("temp/d/b.txt", "B");
  game.Write("gamedata/kept.txt", "old");
}

// Every file below a folder with its bytes ("DIR/" for a folder).
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().lexically_relative(root).generic_string();
    tree.push_back(e.is_directory() ? rel + "/" : rel + "=" + ReadBytes(e));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(EngineWarningsTest, Table) {
  struct Row {
    std::string line;
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      // Lines that are no command.
      {"copyfile@.\\temp\\a.txt@.\\x.txt@0@",
       {"command 'copyfile' is written in the wrong letter case: the line "
        "does nothing; did you mean 'CopyFile'?"}},
      {"LTXSETVALUE@k@1@",
       {"command 'LTXSETVALUE' is written in the wrong letter case: the line "
        "does nothing; did you mean 'LTXSetValue'?"}},
      {" CopyFile@.\\temp\\a.txt@.\\x.txt@0@",
       {"command ' CopyFile' has blanks around its name: the line does "
        "nothing"}},
      {"CopyFiel@.\\temp\\a.txt@.\\x.txt@0@",
       {"unknown command 'CopyFiel': the line does nothing; did you mean "
        "'CopyFile'?"}},
      {"Frobnicate@x@",
       {"unknown command 'Frobnicate': the line does nothing"}},
      // Comments and empty lines are quiet.
      {"", {}},
      {"; copies the maps", {}},
      {"mail me at ivan@example.org", {}},
      {"@@", {}},
      {"-- CopyFile@a@", {}},
      // Copies and moves that were not made.
      {"CopyFile@.\\temp\\none.txt@.\\x.txt@0@",
       {"source '.\\temp\\none.txt' does not exist: nothing copied"}},
      {"CopyFile@.\\temp\\d@.\\x.txt@0@",
       {"source '.\\temp\\d' is a folder: nothing copied"}},
      {"CopyFile@.\\temp\\a.txt@.\\no\\x.txt@0@",
       {"the folder of '.\\no\\x.txt' does not exist: nothing copied"}},
      {"CopyFile@.\\temp\\a.txt@.\\gamedata@0@",
       {"'.\\gamedata' is a folder: nothing copied"}},
      {"CopyFile@.\\temp\\a.txt@.\\gamedata\\kept.txt@1@",
       {"'.\\gamedata\\kept.txt' exists and field 3 (1) keeps it: nothing "
        "copied"}},
      {"CopyFile@.\\temp\\a.txt@.\\gamedata\\kept.txt@True@",
       {"'.\\gamedata\\kept.txt' exists and field 3 (True) keeps it: nothing "
        "copied"}},
      {"MoveFile@.\\temp\\none.txt@.\\x.txt@",
       {"source '.\\temp\\none.txt' does not exist: nothing moved"}},
      {"MoveFile@.\\temp\\a.txt@.\\gamedata\\kept.txt@",
       {"'.\\gamedata\\kept.txt' exists: nothing moved"}},
      {"MoveFile@.\\temp\\a.txt@.\\no\\x.txt@",
       {"the folder of '.\\no\\x.txt' does not exist: nothing moved"}},
      {"CopyDir@.\\temp\\none@.\\gamedata@",
       {"source '.\\temp\\none' does not exist: nothing copied"}},
      {"MoveDir@.\\none\\*.txt@.\\gamedata@",
       {"source '.\\none\\*.txt' does not exist: nothing moved"}},
      // What works says nothing.
      {"CopyFile@.\\temp\\a.txt@.\\x.txt@0@", {}},
      {"CopyFile@.\\temp\\a.txt@.\\gamedata\\kept.txt@0@", {}},
      {"CopyFile@.\\TEMP\\A.TXT@.\\x.txt@0@", {}},
      {"MoveFile@.\\temp\\a.txt@.\\x.txt@", {}},
      {"CopyDir@.\\temp\\d@.\\gamedata@", {}},
      {"CopyDir@.\\temp\\*.txt@.\\gamedata@", {}},
      {"MoveDir@.\\temp\\d@.\\gamedata@", {}},
      {"DeleteFile@.\\temp\\none.txt@", {}},
      {"DelDir@.\\none@", {}},
      // Section names that the fields cut.
      {"LTXSelectSection@respawn@bar@",
       {"the section name ends at the first '@': 'respawn' is selected; "
        "LTXSelectSectionAt@respawn@bar@ selects 'respawn@bar'"}},
      {"LTXSelectSection@s",
       {"the name after the last '@' is dropped: the section with the empty "
        "name (the lines before the first header) is selected"}},
      {"LTXSelectSection@@", {}},
      {"LTXSelectSectionAt@respawn@bar@", {}},
  };
  for (const Row& row : rows) {
    TempDir warned, silent;
    Prepare(warned);
    Prepare(silent);
    KeptWarnings warnings;
    RecordingPrompt prompt;
    GameFolder warned_dir(warned.str()), silent_dir(silent.str());
    PatchEngine with_sink(warned_dir, prompt);
    PatchEngine without_sink(silent_dir, prompt);
    with_sink.set_warnings(&warnings);
    EXPECT_EQ(RunLine(with_sink, row.line), "") << row.line;
    EXPECT_EQ(RunLine(without_sink, row.line), "") << row.line;
    EXPECT_EQ(warnings.messages, row.warnings) << row.line;
    EXPECT_EQ(Tree(warned.path()), Tree(silent.path())) << row.line;
  }
}

// Arithmetic counts a value that is no integer as 0, and says so; a key
// that is missing or empty counts as 0 in silence.
TEST(EngineWarningsTest, ArithmeticOnValuesThatAreNoIntegers) {
  struct Row {
    std::string value;  // of key k, "<none>" for no key
    std::string edit;
    std::string result;
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {"25.000000", "+1", "1", {"25.000000 is not an integer; counted as 0"}},
      {"0.5", "*3", "0", {"0.5 is not an integer; counted as 0"}},
      {"5 apples", "-2", "-2", {"5 apples is not an integer; counted as 0"}},
      {"1.5", "^1", "0", {"1.5 is not an integer; counted as 0"}},
      {"1.5", "^0", "^0", {}},  // the value is not used
      {"1.5", "7", "7", {}},    // no arithmetic
      {"12", "+1", "13", {}},
      {"0x10", "*2", "32", {}},
      {"", "+4", "4", {}},
      {"<none>", "+4", "4", {}},
  };
  for (const Row& row : rows) {
    TempDir game;
    game.Write("a.ltx", row.value == "<none>"
                            ? "[s]\r\n"
                            : "[s]\r\nk = " + row.value + "\r\n");
    GameFolder dir(game.str());
    RecordingPrompt prompt;
    PatchEngine engine(dir, prompt);
    KeptWarnings warnings;
    engine.set_warnings(&warnings);
    for (const std::string& line :
         {std::string("LTXLoad@.\\a.ltx@"), std::string("LTXSelectSection@s@"),
          "LTXSetValue@k@" + row.edit + "@"}) {
      EXPECT_EQ(RunLine(engine, line), "") << row.value << " " << row.edit;
    }
    EXPECT_EQ(warnings.messages, row.warnings) << row.value << " " << row.edit;
    const std::string key_line = row.value == "<none>" ? "k=" : "k = ";
    EXPECT_EQ(game.Read("a.ltx"), "[s]\r\n" + key_line + row.result + "\r\n")
        << row.value << " " << row.edit;
  }
}

// A line that fails raises its error and warns of nothing.
TEST(EngineWarningsTest, FailedConversionWarnsNothing) {
  TempDir game;
  Prepare(game);
  GameFolder dir(game.str());
  RecordingPrompt prompt;
  PatchEngine engine(dir, prompt);
  KeptWarnings warnings;
  engine.set_warnings(&warnings);
  EXPECT_EQ(RunLine(engine, "CopyFile@.\\temp\\none.txt@.\\x.txt@"),
            "'' is not a valid boolean value");
  EXPECT_TRUE(warnings.messages.empty());
}

}  // namespace
}  // namespace mirvald::testing
