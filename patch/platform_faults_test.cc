// Two places where the platform layer once parted from Windows: a target
// that ends in '\' and a value that begins with blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "patch/engine_test_support.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(EngineTest, ATargetEndingInASeparatorIsAFolder) {
  struct Row {
    std::string line;
    std::string made;  // the file the line makes, below the game folder
    std::string not_made;
  };
  const Row rows[] = {
      {"CopyFile@.\\temp\\a.txt@.\\D\\@0@", "D/a.txt", "D=a"},
      {"CopyFile@.\\temp\\a.txt@.\\gamedata\\config\\mymod\\@0@",
       "gamedata/config/mymod/a.txt", ""},
      {"CopyFile@.\\temp\\a.txt@.\\Slash/@0@", "Slash/a.txt", ""},
      {"MoveFile@.\\temp\\b.txt@.\\E\\@", "E/b.txt", "temp/b.txt=b"},
      {"CopyDir@.\\temp\\new.ltx@.\\gamedata\\config\\mymod2\\@",
       "gamedata/config/mymod2/new.ltx", ""},
      {"MoveDir@.\\temp\\m.ltx@.\\M\\@", "M/m.ltx", "temp/m.ltx=m"},
      {"CopyDir@.\\temp\\sub@.\\N\\@", "N/sub/s.txt", ""},
      // Without the separator the target is the new name, as before.
      {"CopyFile@.\\temp\\a.txt@.\\F@0@", "F", ""},
  };
  tmp_.Write("temp/a.txt", "a");
  tmp_.Write("temp/new.ltx", "[n]");
  tmp_.Write("temp/sub/s.txt", "s");
  for (const Row& row : rows) {
    tmp_.Write("temp/b.txt", "b");
    tmp_.Write("temp/m.ltx", "m");
    EXPECT_EQ(Run(row.line), "") << row.line;
    EXPECT_TRUE(fs::is_regular_file(tmp_ / row.made)) << row.line;
    const auto tree = Tree(tmp_.path());
    if (!row.not_made.empty()) {
      EXPECT_EQ(std::count(tree.begin(), tree.end(), row.not_made), 0)
          << row.line;
    }
  }
  // A file where the folder should be: nothing is copied over it.
  tmp_.Write("G", "file");
  EXPECT_EQ(Run("CopyFile@.\\temp\\a.txt@.\\G\\@0@"), "");
  EXPECT_EQ(tmp_.Read("G"), "file");
}

TEST(PlatformFaultsTest, AValueBeginningWithBlanksReachesAFixedPoint) {
  for (const char* start : {"[s]\r\nk = old\r\n", "[s]\r\nk=old\r\n",
                            "[s]\r\nk =\t\told ; c\r\n"}) {
    TempDir game;
    game.Write("a.ltx", start);
    GameFolder dir(game.str());
    TIniFile(dir, "a.ltx").WriteString("s", "k", "  v");
    const std::string once = game.Read("a.ltx");
    TIniFile(dir, "a.ltx").WriteString("s", "k", "  v");
    EXPECT_EQ(game.Read("a.ltx"), once) << start;
    EXPECT_EQ(TIniFile(dir, "a.ltx").ReadString("s", "k", ""), "v") << start;
    // The blanks of the value are its own: those after '=' are not added.
    EXPECT_NE(once.find("=  v\r\n"), std::string::npos) << once;
  }
}

}  // namespace
}  // namespace mirvald::testing
