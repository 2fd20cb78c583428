// The text-file commands as script lines, on real files in a temporary game
// folder.
#include "patch/other_patcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch/engine_test_support.h"
#include "testsupport/file_traps.h"

namespace mirvald::testing {
namespace {

namespace fs = std::filesystem;
using std::string_literals::operator""s;

// The file content a save is expected to leave: the last line gets its break too.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The inherited Run gives back the error text of one script line, or an empty string when the line
// raised none.
class TextTest : public EngineTest {};

TEST_F(TextTest, EditsOfAlphaBetaGamma) {
  struct Row {
    const char* name;
    std::string line;
    std::string error;
    std::vector<std::string> lines;  // empty: the file is left untouched
  };
  // Script lines count from 1, while the messages show the 0-based index. With three lines,
  // InsertStrNum@4@ becomes index 3, equal to the count, and appends; InsertStrNum@5@ becomes
  // index 4 and is refused with (4).
  const Row rows[] = {
      {"delete line 2", "DelStrNum@2@", "", {"alpha", "gamma"}},
      {"set line 1", "SetStrNum@1@one@", "", {"one", "beta", "gamma"}},
      {"set the last line", "SetStrNum@3@end@", "", {"alpha", "beta", "end"}},
      {"insert at line 1",
       "InsertStrNum@1@zero@",
       "",
       {"zero", "alpha", "beta", "gamma"}},
      {"insert after the end appends",
       "InsertStrNum@4@delta@",
       "",
       {"alpha", "beta", "gamma", "delta"}},
      {"insert beyond the end",
       "InsertStrNum@5@x@",
       "List index out of bounds (4)",
       {}},
      {"delete line 0", "DelStrNum@0@", "List index out of bounds (-1)", {}},
      {"set beyond the end",
       "SetStrNum@4@x@",
       "List index out of bounds (3)",
       {}},
      {"exchange lines 1 and 3",
       "MoveStrNum@1@3@",
       "",
       {"gamma", "beta", "alpha"}},
      {"exchange a line with itself",
       "MoveStrNum@2@2@",
       "",
       {"alpha", "beta", "gamma"}},
      {"exchange with a line beyond the end",
       "MoveStrNum@2@9@",
       "List index out of bounds (8)",
       {}},
      {"delete text inside a line", "DelStr@et@", "", {"alpha", "ba", "gamma"}},
      {"delete a whole line's text",
       "DelStr@alpha@",
       "",
       {"", "beta", "gamma"}},
      {"replace the first occurrence only",
       "SetStr@a@A@",
       "",
       {"Alpha", "beta", "gamma"}},
      {"replace inside the last line",
       "SetStr@mm@M@",
       "",
       {"alpha", "beta", "gaMa"}},
      {"search text in another case",
       "SetStr@BETA@x@",
       "",
       {"alpha", "beta", "gamma"}},
      {"insert before the anchor",
       "InsertStr@+@beta@b@",
       "",
       {"alpha", "+beta", "gamma"}},
      {"insert after the anchor",
       "InsertStr@!@beta@@",
       "",
       {"alpha", "beta!", "gamma"}},
      {"only lower-case b means before",
       "InsertStr@!@beta@B@",
       "",
       {"alpha", "beta!", "gamma"}},
      {"before means after",
       "InsertStr@!@beta@before@",
       "",
       {"alpha", "beta!", "gamma"}},
      {"missing where field means after",
       "InsertStr@!@beta@",
       "",
       {"alpha", "beta!", "gamma"}},
      {"insert before an anchor inside a line",
       "InsertStr@!@et@b@",
       "",
       {"alpha", "b!eta", "gamma"}},
      {"text not found", "DelStr@zeta@", "", {"alpha", "beta", "gamma"}},
      {"empty search text is never found",
       "SetStr@@x@",
       "",
       {"alpha", "beta", "gamma"}},
      {"replacement is not searched again",
       "SetStr@a@aa@",
       "",
       {"aalpha", "beta", "gamma"}},
      {"empty replacement", "SetStr@beta@@", "", {"alpha", "", "gamma"}},
  };
  // LF ends and no break after the last line: any save shows as CR LF.
  const std::string before = "alpha\nbeta\ngamma";
  for (const Row& row : rows) {
    // File and buffer are both set back for each row, so no row depends on the edits of the one
    // before.
    tmp_.Write("t.txt", before);
    ASSERT_EQ(Run("Load@t.txt@"), "") << row.name;
    EXPECT_EQ(Run(row.line), row.error) << row.name;
    if (row.lines.empty()) {
      // A refused index throws before the save, so the file still has its LF ends.
      EXPECT_EQ(tmp_.Read("t.txt"), before) << row.name;
      // The buffer is unchanged too: a save that changes nothing shows it.
      EXPECT_EQ(Run("DelStr@zeta@"), "") << row.name;
      EXPECT_EQ(tmp_.Read("t.txt"), CrLfLines({"alpha", "beta", "gamma"}))
          << row.name;
    } else {
      EXPECT_EQ(tmp_.Read("t.txt"), CrLfLines(row.lines)) << row.name;
    }
  }
}

TEST_F(TextTest, EveryLineEndBecomesCrLf) {
  struct Row {
    const char* name;
    std::string before;
  };
  // All rows must give the same two lines. In "a\r\nb" the CR LF pair counts as one break,
  // otherwise an empty line would appear between a and b.
  const Row rows[] = {
      {"LF", "a\nb\n"},
      {"CR", "a\rb\r"},
      {"CR LF without the last break", "a\r\nb"},
      {"mixed", "a\rb\n"},
  };
  for (const Row& row : rows) {
    tmp_.Write("t.txt", row.before);
    ASSERT_EQ(Run("Load@t.txt@"), "") << row.name;
    // Both fields are empty: nothing is searched or replaced, but the buffer is still saved, which
    // shows how the file was split.
    EXPECT_EQ(Run("SetStr@@@"), "") << row.name;
    EXPECT_EQ(tmp_.Read("t.txt"), "a\r\nb\r\n") << row.name;
  }
}

TEST_F(TextTest, EditsAcrossSeveralLinesWorkOnTheBuffer) {
  tmp_.Write("gamedata/t.txt", "one\ntwo\nthree\n");
  EXPECT_EQ(RunAll({"Load@.\\gamedata\\t.txt@", "SetStr@two@2@",
                    "InsertStrNum@1@zero@", "DelStr@ee@", "MoveStrNum@1@4@",
                    "InsertStr@<@2@b@", "SetStrNum@2@uno@"}),
            "");
  EXPECT_EQ(tmp_.Read("gamedata/t.txt"),
            CrLfLines({"thr", "uno", "<2", "zero"}));
}

TEST_F(TextTest, LoadOfAMissingFileKeepsTheBuffer) {
  tmp_.Write("gamedata/a.txt", "a1\na2\n");
  ASSERT_EQ(Run("Load@.\\gamedata\\a.txt@"), "");
  // None of these names an existing file in the game folder: a missing file, an empty name, a
  // folder, a path with a drive, and a line without the closing '@', whose field 1 is therefore
  // empty. Each must pass without an error and leave the current name alone.
  for (std::string_view line :
       {"Load@.\\gamedata\\missing.txt@", "Load@@", "Load@.\\gamedata@",
        "Load@C:\\gamedata\\a.txt@", "Load@.\\gamedata\\a.txt"}) {
    EXPECT_EQ(Run(line), "") << line;
    EXPECT_EQ(engine_.text_file(), ".\\gamedata\\a.txt") << line;
  }
  // The name alone does not prove that the lines survived, so an edit writes them out: without a1
  // only a2 is left.
  EXPECT_EQ(Run("DelStrNum@1@"), "");
  EXPECT_EQ(tmp_.Read("gamedata/a.txt"), "a2\r\n");
  EXPECT_FALSE(tmp_.Exists("gamedata/missing.txt"));
}

TEST_F(TextTest, EditsBeforeAnyLoadFail) {
  tmp_.Write("t.txt", "x\n");
  // DelStr@@ belongs here because the check for a loaded file comes before the test for an empty
  // search text. The DelStrNum after the Load of a missing file shows that such a Load does not
  // count as one.
  for (std::string_view line :
       {"DelStrNum@1@", "SetStrNum@1@y@", "InsertStrNum@1@y@",
        "MoveStrNum@1@1@", "DelStr@x@", "SetStr@x@y@", "InsertStr@y@x@b@",
        "DelStr@@", "Load@missing.txt@", "DelStrNum@1@"}) {
    const std::string error = Run(line);
    if (line.starts_with("Load")) {
      EXPECT_EQ(error, "") << line;
    } else {
      EXPECT_EQ(error, "No text file loaded (Load)") << line;
    }
  }
  EXPECT_EQ(tmp_.Read("t.txt"), "x\n");
}

TEST_F(TextTest, ReloadReadsTheFileAfresh) {
  tmp_.Write("t.txt", "a\nb\n");
  ASSERT_EQ(Run("Load@t.txt@"), "");
  tmp_.Write("t.txt", "c\nd\n");
  // Without a new Load the buffer wins over the change on disk ...
  EXPECT_EQ(Run("DelStrNum@2@"), "");
  EXPECT_EQ(tmp_.Read("t.txt"), "a\r\n");
  // ... and a new Load reads what is there now.
  tmp_.Write("t.txt", "c\nd\n");
  // The file is found in spite of the other letter case, and the name is kept as the script wrote
  // it.
  EXPECT_EQ(RunAll({"Load@T.TXT@", "DelStrNum@2@"}), "");
  EXPECT_EQ(tmp_.Read("t.txt"), "c\r\n");
  EXPECT_EQ(engine_.text_file(), "T.TXT");
}

TEST_F(TextTest, NulBytesAreKept) {
  // The s suffix gives the literal its full length; as a plain C string it would end at the first
  // NUL.
  tmp_.Write("t.txt", "al\0pha\nbe\0ta\n"s);
  ASSERT_EQ(Run("Load@t.txt@"), "");
  EXPECT_EQ(Run("SetStr@ta@TA@"), "");
  EXPECT_EQ(tmp_.Read("t.txt"), "al\0pha\r\nbe\0TA\r\n"s);
  // The search text is a NUL followed by p, so the match is inside the first line and al\0pha
  // becomes al-ha.
  EXPECT_EQ(Run("SetStr@\0p"s + "@-@"), "");
  EXPECT_EQ(tmp_.Read("t.txt"), "al-ha\r\nbe\0TA\r\n"s);
}

TEST_F(TextTest, AFailedSaveKeepsTheEditInTheBuffer) {
  tmp_.Write("t.txt", "a\nb\nc\n");
  ASSERT_EQ(Run("Load@t.txt@"), "");
  // Without write permission the save fails after the line has already been deleted from the
  // buffer.
  fs::permissions(tmp_ / "t.txt", fs::perms::owner_read |
                                      fs::perms::group_read |
                                      fs::perms::others_read);
  const std::string error = Run("DelStrNum@1@");
  EXPECT_TRUE(error.starts_with("Cannot create file \"" +
                                (tmp_ / "t.txt").string() + "\". "))
      << error;
  // The failed save must not have cut or changed the file.
  EXPECT_EQ(tmp_.Read("t.txt"), "a\nb\nc\n");
  fs::permissions(tmp_ / "t.txt", fs::perms::owner_write,
                  fs::perm_options::add);
  // This search finds nothing, yet its save brings the earlier deletion of a to disk.
  EXPECT_EQ(Run("DelStr@zeta@"), "");
  EXPECT_EQ(tmp_.Read("t.txt"), "b\r\nc\r\n");
}

TEST_F(TextTest, SaveIntoAFolderThatWasRemovedFails) {
  tmp_.Write("gamedata/t.txt", "a\n");
  ASSERT_EQ(Run("Load@.\\gamedata\\t.txt@"), "");
  // The buffer does not depend on the file after Load, so the edit itself still works and only the
  // save fails.
  ASSERT_EQ(Run("DelDir@.\\gamedata@"), "");
  const std::string error = Run("SetStrNum@1@b@");
  EXPECT_TRUE(error.starts_with("Cannot create file \"")) << error;
  // A save must not create the missing folder again.
  EXPECT_FALSE(tmp_.Exists("gamedata"));
}

TEST_F(TextTest, LoadOfAnUnreadableFileKeepsTheBuffer) {
  tmp_.Write("a.txt", "a1\na2\n");
  ASSERT_EQ(Run("Load@a.txt@"), "");
  ASSERT_TRUE(MakeUnreadableFile(tmp_ / "b.txt"));
  const std::string error = Run("Load@b.txt@");
  ReleaseUnreadableFile(tmp_ / "b.txt");
  EXPECT_TRUE(error.starts_with("Cannot open file \"" +
                                (tmp_ / "b.txt").string() + "\". "))
      << error;
  // The read fails before the new list and name replace the old ones, so edits still go to a.txt.
  EXPECT_EQ(engine_.text_file(), "a.txt");
  EXPECT_EQ(Run("DelStrNum@2@"), "");
  EXPECT_EQ(tmp_.Read("a.txt"), "a1\r\n");
}

}  // namespace
}  // namespace mirvald::testing
