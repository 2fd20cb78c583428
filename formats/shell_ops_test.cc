/*
 * Runs the shell's delete, copy and move on real folders and compares the tree that results with
 * an expected list. Each case builds its starting files in a TempDir, opens a GameFolder there,
 * makes the call and lists what is left, so an entry wrongly kept, lost or added fails the test.
 * Copy and move share their table rows: both start from the same setup, and the expected lists
 * differ only in what stays in the source. A scripted prompt plays the user where questions,
 * progress and cancelling matter; the other transfer tests use the silent one.
 */
#include "formats/shell_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/game_folder.h"
#include "testsupport/file_modes.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Tree;

// Starting content of a folder under test. Rows fill it by position (files, folders, links), so a
// row with links but no extra folders still writes an empty list between them. Only folders that
// hold no file need to be listed, because the rows rely on tmp.Write making the parents of a file.
struct Setup {
  std::vector<std::pair<std::string, std::string>> files = {};
  std::vector<std::string> folders = {};
  std::vector<std::pair<std::string, std::string>> links = {};  // name, target
};

void Apply(const TempDir& tmp, const Setup& setup) {
  for (const auto& folder : setup.folders) fs::create_directories(tmp / folder);
  for (const auto& [name, bytes] : setup.files) tmp.Write(name, bytes);
  for (const auto& [name, target] : setup.links) {
    // create_symlink makes no parent folders, so the folder of the link has to exist first.
    fs::create_directories((tmp / name).parent_path());
    // The target is stored as written, not resolved: "x.txt" in A/link means A/x.txt, and the
    // listing shows it as A/link->x.txt, which is how a row can tell a copied link from a copied
    // file.
    fs::create_symlink(target, tmp / name);
  }
}

using testing::IdOf;

// Answers the replace questions from a script and records every call.
class ScriptedPrompt : public ShellPrompt {
 public:
  // By default there are no answers, so a test that expects no question fails on the first one.
  // The refused call is counted from 1, which leaves 0 free to mean that no call is refused.
  explicit ScriptedPrompt(std::vector<ReplaceAnswer> answers = {},
                          size_t refuse_progress_call = 0)
      : answers_(std::move(answers)), refuse_call_(refuse_progress_call) {}

  // The path is recorded before the script is consulted, so the number of questions so far is also
  // the 1-based position of the answer. A question beyond the script fails the test but still
  // returns kSkip, which lets the operation finish without replacing anything unplanned.
  ReplaceAnswer AskReplace(const std::string& target_native) override {
    asked.push_back(target_native);
    if (asked.size() > answers_.size()) {
      ADD_FAILURE() << "unexpected question about " << target_native;
      return ReplaceAnswer::kSkip;
    }
    // The size already includes this question: the first one has size 1 and takes answers_[0].
    return answers_[asked.size() - 1];
  }

  // Returns false on the refuse_progress_call-th call (from 1), if set.
  bool Progress(uint64_t done, uint64_t total) override {
    progress.emplace_back(done, total);
    // The call was added just above, so the size is at least 1 here and a refuse_call_ of 0 cannot
    // match. Only that one call returns false; a later call would return true again, so the
    // operation has to stop on the first refusal.
    return progress.size() != refuse_call_;
  }

  std::vector<std::string> asked;
  std::vector<std::pair<uint64_t, uint64_t>> progress;

 private:
  std::vector<ReplaceAnswer> answers_;
  size_t refuse_call_;
};

// One source, one target and the two trees expected from them. In the lists a folder ends in "/",
// a file is written name=content and a link name->target. Order counts when vectors are compared:
// entries stand in byte order, so upper case comes before lower case, as with A/Y.TXT ahead of
// A/d.txt/.
struct TransferRow {
  const char* name;
  Setup setup;
  std::string from;
  std::string to;
  std::vector<std::string> after_copy;  // the whole game folder
  std::vector<std::string> after_move;
};

// One table for both copy and move: the same placement rules hold.
TEST(ShellTransferTest, WhereEverythingGoes) {
  // Where both lists equal the setup, the operation has to be refused without side effects, such
  // as a target folder created too early. A moved folder disappears from its parent, but the
  // parent stays: moving temp\gamedata leaves "temp/". A wildcard move leaves the source folder
  // itself, even when it is empty, because only the matching files were asked for. Existing names
  // keep their own letter case, so a.ltx copied over a.LTX gives a.LTX with the new content.
  const TransferRow rows[] = {
      {"folder to missing destination: B becomes A",
       {{{"A/x.txt", "x"}, {"A/sub/y.txt", "y"}}},
       "A",
       "B",
       {"A/", "A/sub/", "A/sub/y.txt=y", "A/x.txt=x", "B/", "B/sub/",
        "B/sub/y.txt=y", "B/x.txt=x"},
       {"B/", "B/sub/", "B/sub/y.txt=y", "B/x.txt=x"}},
      {"folder to missing destination: missing parents created",
       {{{"A/x.txt", "x"}}},
       ".\\A",
       ".\\new\\deep\\B",
       {"A/", "A/x.txt=x", "new/", "new/deep/", "new/deep/B/",
        "new/deep/B/x.txt=x"},
       {"new/", "new/deep/", "new/deep/B/", "new/deep/B/x.txt=x"}},
      {"folder to existing folder goes inside",
       {{{"A/x.txt", "x"}, {"B/z.txt", "z"}}},
       "A",
       "B",
       {"A/", "A/x.txt=x", "B/", "B/A/", "B/A/x.txt=x", "B/z.txt=z"},
       {"B/", "B/A/", "B/A/x.txt=x", "B/z.txt=z"}},
      {"folder merged with what is there",
       {{{"A/x.txt", "new"},
         {"A/sub/y.txt", "y"},
         {"B/A/old.txt", "old"},
         {"B/A/x.txt", "old"}},
        {"B/A/sub"}},
       "A",
       "B\\",
       {"A/", "A/sub/", "A/sub/y.txt=y", "A/x.txt=new", "B/", "B/A/",
        "B/A/old.txt=old", "B/A/sub/", "B/A/sub/y.txt=y", "B/A/x.txt=new"},
       {"B/", "B/A/", "B/A/old.txt=old", "B/A/sub/", "B/A/sub/y.txt=y",
        "B/A/x.txt=new"}},
      {"a mod's tree into the game folder, other letter case",
       {{{"temp/gamedata/Config/a.ltx", "new"},
         {"temp/gamedata/Config/New.ltx", "n"},
         {"gamedata/config/a.LTX", "old"},
         {"gamedata/config/b.ltx", "b"}}},
       ".\\temp\\gamedata",
       ".\\",
       {"gamedata/", "gamedata/config/", "gamedata/config/New.ltx=n",
        "gamedata/config/a.LTX=new", "gamedata/config/b.ltx=b", "temp/",
        "temp/gamedata/", "temp/gamedata/Config/",
        "temp/gamedata/Config/New.ltx=n", "temp/gamedata/Config/a.ltx=new"},
       {"gamedata/", "gamedata/config/", "gamedata/config/New.ltx=n",
        "gamedata/config/a.LTX=new", "gamedata/config/b.ltx=b", "temp/"}},
      {"case-mismatched source and destination",
       {{{"temp/cfg/a.ltx", "new"}, {"gamedata/config/old.ltx", "old"}}},
       "TEMP\\Cfg\\*.LTX",
       "Gamedata\\CONFIG",
       {"gamedata/", "gamedata/config/", "gamedata/config/a.ltx=new",
        "gamedata/config/old.ltx=old", "temp/", "temp/cfg/",
        "temp/cfg/a.ltx=new"},
       {"gamedata/", "gamedata/config/", "gamedata/config/a.ltx=new",
        "gamedata/config/old.ltx=old", "temp/", "temp/cfg/"}},
      {"star: files only, folders left alone",
       {{{"A/x.txt", "x"}, {"A/y.dat", "y"}, {"A/sub/z.txt", "z"}}},
       "A\\*",
       "B",
       {"A/", "A/sub/", "A/sub/z.txt=z", "A/x.txt=x", "A/y.dat=y", "B/",
        "B/x.txt=x", "B/y.dat=y"},
       {"A/", "A/sub/", "A/sub/z.txt=z", "B/", "B/x.txt=x", "B/y.dat=y"}},
      {"star dot txt: any case, a folder named so left alone",
       {{{"A/x.txt", "x"},
         {"A/Y.TXT", "Y"},
         {"A/z.dat", "z"},
         {"A/d.txt/f", "f"}}},
       "A\\*.txt",
       "B",
       {"A/", "A/Y.TXT=Y", "A/d.txt/", "A/d.txt/f=f", "A/x.txt=x", "A/z.dat=z",
        "B/", "B/Y.TXT=Y", "B/x.txt=x"},
       {"A/", "A/d.txt/", "A/d.txt/f=f", "A/z.dat=z", "B/", "B/Y.TXT=Y",
        "B/x.txt=x"}},
      {"star dot star takes names without a dot",
       {{{"A/README", "r"}, {"A/x.txt", "x"}}},
       "A\\*.*",
       "B",
       {"A/", "A/README=r", "A/x.txt=x", "B/", "B/README=r", "B/x.txt=x"},
       {"A/", "B/", "B/README=r", "B/x.txt=x"}},
      {"question mark is one character",
       {{{"A/a1.txt", "1"}, {"A/a22.txt", "2"}}},
       "A\\A?.TXT",
       "B",
       {"A/", "A/a1.txt=1", "A/a22.txt=2", "B/", "B/a1.txt=1"},
       {"A/", "A/a22.txt=2", "B/", "B/a1.txt=1"}},
      {"wildcard into existing folder",
       {{{"A/x.txt", "x"}, {"B/old.txt", "old"}}},
       "A\\*",
       "B",
       {"A/", "A/x.txt=x", "B/", "B/old.txt=old", "B/x.txt=x"},
       {"A/", "B/", "B/old.txt=old", "B/x.txt=x"}},
      {"wildcard in the game folder itself",
       {{{"x.txt", "x"}, {"y.dat", "y"}}, {"B"}},
       "*.txt",
       "B",
       {"B/", "B/x.txt=x", "x.txt=x", "y.dat=y"},
       {"B/", "B/x.txt=x", "y.dat=y"}},
      {"wildcard matching only folders creates nothing",
       {{{"A/sub/z.txt", "z"}}},
       "A\\*",
       "B",
       {"A/", "A/sub/", "A/sub/z.txt=z"},
       {"A/", "A/sub/", "A/sub/z.txt=z"}},
      {"wildcard onto a file creates nothing",
       {{{"A/x.txt", "x"}, {"B", "file"}}},
       "A\\*",
       "B",
       {"A/", "A/x.txt=x", "B=file"},
       {"A/", "A/x.txt=x", "B=file"}},
      {"file into existing folder",
       {{{"a.txt", "a"}}, {"B"}},
       "a.txt",
       "b",
       {"B/", "B/a.txt=a", "a.txt=a"},
       {"B/", "B/a.txt=a"}},
      {"file to a new name, missing parents created",
       {{{"a.txt", "a"}}},
       "a.txt",
       "n\\m\\c.txt",
       {"a.txt=a", "n/", "n/m/", "n/m/c.txt=a"},
       {"n/", "n/m/", "n/m/c.txt=a"}},
      {"file onto existing file under another case",
       {{{"a.txt", "new"}, {"C.Txt", "old"}}},
       "a.txt",
       "c.txt",
       {"C.Txt=new", "a.txt=new"},
       {"C.Txt=new"}},
      {"file onto itself",
       {{{"a.txt", "a"}}},
       "a.txt",
       "A.TXT",
       {"a.txt=a"},
       {"a.txt=a"}},
      {"links in a tree are copied as links",
       {{{"A/x.txt", "x"}}, {}, {{"A/link", "x.txt"}}},
       "A",
       "B",
       {"A/", "A/link->x.txt", "A/x.txt=x", "B/", "B/link->x.txt", "B/x.txt=x"},
       {"B/", "B/link->x.txt", "B/x.txt=x"}},
      {"missing source changes nothing",
       {{{"a.txt", "a"}}},
       "none",
       "B",
       {"a.txt=a"},
       {"a.txt=a"}},
      {"missing source folder with wildcard changes nothing",
       {{{"a.txt", "a"}}},
       "none\\*",
       "B",
       {"a.txt=a"},
       {"a.txt=a"}},
      {"folder never goes into itself",
       {{{"A/x.txt", "x"}}},
       "A",
       "a\\sub",
       {"A/", "A/x.txt=x"},
       {"A/", "A/x.txt=x"}},
      {"folder onto itself",
       {{{"A/x.txt", "x"}}},
       "A",
       "A",
       {"A/", "A/x.txt=x"},
       {"A/", "A/x.txt=x"}},
      {"folder onto an existing file",
       {{{"A/x.txt", "x"}, {"B", "file"}}},
       "A",
       "B",
       {"A/", "A/x.txt=x", "B=file"},
       {"A/", "A/x.txt=x", "B=file"}},
      {"file where the merge has a folder",
       {{{"A/x", "file"}, {"B/A/x/keep", "k"}}},
       "A",
       "B",
       {"A/", "A/x=file", "B/", "B/A/", "B/A/x/", "B/A/x/keep=k"},
       {"A/", "A/x=file", "B/", "B/A/", "B/A/x/", "B/A/x/keep=k"}},
      {"drive letter destination",
       {{{"A/x.txt", "x"}}},
       "A",
       "C:\\B",
       {"A/", "A/x.txt=x"},
       {"A/", "A/x.txt=x"}},
      {"network source",
       {{{"A/x.txt", "x"}}},
       "\\\\server\\A",
       "B",
       {"A/", "A/x.txt=x"},
       {"A/", "A/x.txt=x"}},
  };
  for (const TransferRow& row : rows) {
    // Rows with links are passed over where the platform or the user's rights do not allow making
    // them; the remaining rows still run.
    if (!row.setup.links.empty() && !testing::CanMakeSymbolicLinks()) continue;
    for (bool move : {false, true}) {
      // A new folder for each run, because the move needs the source that the setup describes and
      // not what the copy left behind.
      TempDir tmp;
      Apply(tmp, row.setup);
      GameFolder dir(tmp.str());
      // Answers kReplaceAll, so rows with an existing target file show the outcome of replacing
      // it; the questions themselves are tested in ReplaceAnswers.
      SilentShellPrompt prompt;
      if (move) {
        ShellMoveFolder(dir, row.from, row.to, prompt);
      } else {
        ShellCopyFolder(dir, row.from, row.to, prompt);
      }
      // The whole tree is compared, source and target together, so one check covers both what
      // arrived and what had to stay.
      EXPECT_EQ(Tree(tmp.path()), move ? row.after_move : row.after_copy)
          << (move ? "move: " : "copy: ") << row.name;
    }
  }
}

// A script of answers for three files that all exist in the target. "after" needs exactly three
// entries, since it is read by index 0 to 2; the names in "asked" and "left_after_move" carry no
// folder, which the test adds.
struct AnswerRow {
  const char* name;
  std::vector<ReplaceAnswer> answers;
  std::vector<std::string> asked;            // file names asked about
  std::vector<std::string> after;            // B/A/f1..f3
  std::vector<std::string> left_after_move;  // what stays in A
};

// Merges A into the existing B\A, where f1, f2 and f3 hold "old" and the source files hold "new",
// so the content of each target tells whether it was replaced. The scripts also fix the order of
// the entries: f1 has to be asked about first, then f2, then f3.
TEST(ShellTransferTest, ReplaceAnswers) {
  using enum ReplaceAnswer;
  // The number of questions matters as much as the content. With {kSkip, kReplaceAll}, f1 keeps
  // "old", the second answer covers both f2 and f3, and a third question would fail in the prompt.
  // With {kReplace, kCancel}, f1 is already replaced when f2 is refused, so f2 and f3 stay "old"
  // and a move leaves both in A.
  const AnswerRow rows[] = {
      {"replace each",
       {kReplace, kReplace, kReplace},
       {"f1", "f2", "f3"},
       {"new", "new", "new"},
       {}},
      {"replace all stops asking",
       {kReplaceAll},
       {"f1"},
       {"new", "new", "new"},
       {}},
      {"skip keeps that file",
       {kSkip, kReplace, kSkip},
       {"f1", "f2", "f3"},
       {"old", "new", "old"},
       {"f1", "f3"}},
      {"replace all after a skip",
       {kSkip, kReplaceAll},
       {"f1", "f2"},
       {"old", "new", "new"},
       {"f1"}},
      {"cancel stops the whole operation, leaving what was done",
       {kReplace, kCancel},
       {"f1", "f2"},
       {"new", "old", "old"},
       {"f2", "f3"}},
      {"cancel at once",
       {kCancel},
       {"f1"},
       {"old", "old", "old"},
       {"f1", "f2", "f3"}},
  };
  for (const AnswerRow& row : rows) {
    for (bool move : {false, true}) {
      const std::string label =
          std::string(move ? "move: " : "copy: ") + row.name;
      TempDir tmp;
      // Every file exists on both sides, so each one raises a question unless an earlier answer
      // has settled it.
      for (const char* f : {"f1", "f2", "f3"}) {
        tmp.Write(std::string("A/") + f, "new");
        tmp.Write(std::string("B/A/") + f, "old");
      }
      GameFolder dir(tmp.str());
      ScriptedPrompt prompt(row.answers);
      if (move) {
        ShellMoveFolder(dir, "A", "B", prompt);
      } else {
        ShellCopyFolder(dir, "A", "B", prompt);
      }
      std::vector<std::string> asked;
      for (const std::string& name : row.asked) {
        // AskReplace is given the native path of the target, so the bare names of the row are
        // turned into full paths below B/A before comparing.
        asked.push_back(testing::NativeBelow(tmp.str(), "B/A/" + name));
      }
      EXPECT_EQ(prompt.asked, asked) << label;
      EXPECT_EQ(tmp.Read("B/A/f1"), row.after[0]) << label;
      EXPECT_EQ(tmp.Read("B/A/f2"), row.after[1]) << label;
      EXPECT_EQ(tmp.Read("B/A/f3"), row.after[2]) << label;
      if (move) {
        std::vector<std::string> left;
        for (const std::string& f : row.left_after_move) {
          left.push_back("A/" + f + "=new");
        }
        // The source folder is expected only while a file remains in it. After {kSkip, kReplace,
        // kSkip} the list is "A/", "A/f1=new", "A/f3=new"; when all three have moved it is empty,
        // which also demands that the emptied A is removed.
        if (!left.empty()) left.insert(left.begin(), "A/");
        std::vector<std::string> tree = Tree(tmp.path());
        // The target side was checked by content above, so its entries are dropped and only the
        // source is compared.
        std::erase_if(tree, [](const std::string& e) { return e[0] == 'B'; });
        EXPECT_EQ(tree, left) << label;
      }
    }
  }
}

// Three files of 10, 20 and 20971520 bytes give a total of 20971550. That total has to be in the
// very first call, before any byte is copied, and the same in each later one.
TEST(ShellTransferTest, ProgressCountsBytesKnownFromTheStart) {
  TempDir tmp;
  tmp.Write("A/a", std::string(10, 'a'));
  tmp.Write("A/sub/b", std::string(20, 'b'));
  // 20 MiB, well above the 8 MiB step, so that calls are due in the middle of this file and not
  // only after it.
  tmp.Write("A/sub/c", std::string(20 << 20, 'c'));  // reported as it goes
  const uint64_t total = 10 + 20 + (20 << 20);
  GameFolder dir(tmp.str());
  ScriptedPrompt prompt;
  ShellCopyFolder(dir, "A", "B", prompt);
  // Has to end the test on failure, because front() and back() of an empty vector are undefined.
  ASSERT_FALSE(prompt.progress.empty());
  EXPECT_EQ(prompt.progress.front(), std::make_pair(uint64_t{0}, total));
  EXPECT_EQ(prompt.progress.back(), std::make_pair(total, total));
  bool inside_large_file = false;
  for (size_t i = 0; i < prompt.progress.size(); ++i) {
    EXPECT_EQ(prompt.progress[i].second, total) << i;
    if (i > 0) {
      // Equal counts are accepted, since an entry without bytes of its own, such as a folder, may
      // report without advancing.
      EXPECT_GE(prompt.progress[i].first, prompt.progress[i - 1].first) << i;
    }
    const uint64_t done = prompt.progress[i].first;
    // Once a and b are copied, done stands at 10 + 20 = 30, so a value above that and below the
    // total comes from within the large file.
    if (done > 30 && done < total) inside_large_file = true;
  }
  EXPECT_TRUE(inside_large_file);
  EXPECT_EQ(tmp.Read("B/sub/c").size(), size_t{20 << 20});
}

// Refuses the first call in one block and the second in the other, to show that cancelling takes
// effect at once and keeps finished work.
TEST(ShellTransferTest, ProgressFalseCancels) {
  for (bool move : {false, true}) {
    const char* label = move ? "move" : "copy";
    {
      TempDir tmp;
      tmp.Write("A/f1", "1");
      tmp.Write("A/f2", "2");
      // Makes B exist beforehand with one file, so the expected list shows that nothing was added
      // to it.
      tmp.Write("B/keep", "k");
      GameFolder dir(tmp.str());
      // The empty answer list means that a question would fail the test; none is due, as no name
      // in A exists in B.
      ScriptedPrompt refuse_first({}, 1);
      if (move) {
        ShellMoveFolder(dir, "A\\*", "B", refuse_first);
      } else {
        ShellCopyFolder(dir, "A\\*", "B", refuse_first);
      }
      EXPECT_EQ(Tree(tmp.path()),
                (std::vector<std::string>{"A/", "A/f1=1", "A/f2=2", "B/",
                                          "B/keep=k"}))
          << label << ": cancelled before the first file";
    }
    {
      TempDir tmp;
      tmp.Write("A/f1", "1");
      tmp.Write("A/f2", "2");
      // B does not exist here, so it is created on the way. The files have one byte each, so the
      // calls are (0, 2) and then (1, 2), where the refusal leaves f2 alone.
      GameFolder dir(tmp.str());
      // The first call comes before any file, the second after f1.
      ScriptedPrompt refuse_second({}, 2);
      if (move) {
        ShellMoveFolder(dir, "A\\*", "B", refuse_second);
      } else {
        ShellCopyFolder(dir, "A\\*", "B", refuse_second);
      }
      std::vector<std::string> expected = {"A/", "A/f1=1", "A/f2=2", "B/",
                                           "B/f1=1"};
      // A cancelled move does not bring back what it has moved: f1 is in B and gone from A, while
      // a copy leaves it in both.
      if (move) std::erase(expected, "A/f1=1");
      EXPECT_EQ(Tree(tmp.path()), expected)
          << label << ": cancelled after the first file";
    }
  }
}

// A rename keeps the identity of a file or folder, while a copy makes a new one, so equal ids
// before and after show that no content was copied.
TEST(ShellMoveTest, WithinOneFileSystemIsARename) {
  TempDir tmp;
  tmp.Write("A/sub/x.txt", "x");
  tmp.Write("C/y.txt", "y");
  tmp.Write("D/C/z.txt", "z");
  // Taken before the moves, since these paths no longer exist afterwards.
  const uint64_t folder = IdOf(tmp / "A");
  const uint64_t file = IdOf(tmp / "C/y.txt");
  GameFolder dir(tmp.str());
  SilentShellPrompt prompt;
  // new\B does not exist, so A itself becomes B after its parent "new" is made, and the folder
  // keeps its id.
  ShellMoveFolder(dir, "A", "new\\B", prompt);
  EXPECT_EQ(IdOf(tmp / "new/B"), folder) << "whole folder";
  // D exists and already holds a C, so this is a merge: the folder cannot be renamed as a whole,
  // y.txt is moved on its own next to z.txt, and the emptied C has to go.
  ShellMoveFolder(dir, "C", "D", prompt);
  EXPECT_EQ(IdOf(tmp / "D/C/y.txt"), file) << "merged file";
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"D/", "D/C/", "D/C/y.txt=y",
                                      "D/C/z.txt=z", "new/", "new/B/",
                                      "new/B/sub/", "new/B/sub/x.txt=x"}));
}

// A rename cannot cross from one file system to another, so here the move has to copy and then
// remove. The test needs a second file system, for which it uses /dev/shm, and skips itself where
// there is none.
TEST(ShellMoveTest, AcrossFileSystemsCopiesAndRemoves) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  TempDir tmp;
  const std::optional<uint64_t> shm = testing::DeviceOf("/dev/shm");
  // Without a value /dev/shm is not there; with the same device as the temporary folder a plain
  // rename would work and the copying would go untested.
  if (!shm || shm == testing::DeviceOf(tmp.path())) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const fs::path other = testing::MakeUniqueFolder("/dev/shm");
  ASSERT_FALSE(other.empty());
  { std::ofstream(other / "x.txt") << "new"; }
  // Opening a file for writing does not create its folder, so "sub" comes first.
  fs::create_directories(other / "sub");
  { std::ofstream(other / "sub/y.txt") << "y"; }
  // Makes B exist but not B\mod, so the source becomes B\mod instead of going inside it.
  tmp.Write("B/old.txt", "old");
  GameFolder dir(tmp.str());
  // Reached through a link that the user made in the game folder.
  fs::create_directory_symlink("/dev/shm", tmp / "shm");
  SilentShellPrompt prompt;
  ShellMoveFolder(dir, "shm\\" + other.filename().string(), "B\\mod", prompt);
  // Removes the link itself, not /dev/shm, so that it does not appear in the listing below.
  fs::remove(tmp / "shm");
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"B/", "B/mod/", "B/mod/sub/",
                                      "B/mod/sub/y.txt=y", "B/mod/x.txt=new",
                                      "B/old.txt=old"}));
  EXPECT_FALSE(fs::exists(other));
  // Cleans up if the move left something behind. The checks above do not end the test, so this is
  // reached even when they fail, and removing a path that is already gone is no error.
  fs::remove_all(other);
}

// The game folder lies one level below the temporary one, so the listing would show both a game
// folder that went missing and a "moved" or "copy" that appeared beside it.
TEST(ShellMoveTest, TheGameFolderStaysWhereItIs) {
  TempDir tmp;
  tmp.Write("game/a.txt", "a");
  GameFolder dir((tmp / "game").string());
  SilentShellPrompt prompt;
  ShellMoveFolder(dir, ".\\", "..\\moved", prompt);
  // The source is now the folder that holds the game folder; moving it would take the game folder
  // along.
  ShellMoveFolder(dir, "..", "..\\..\\moved", prompt);
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"game/", "game/a.txt=a"}));
  // Nor is it copied out of itself.
  ShellCopyFolder(dir, ".", "..\\copy", prompt);
  EXPECT_EQ(Tree(tmp.path()),
            (std::vector<std::string>{"game/", "game/a.txt=a"}));
}

struct DeleteRow {
  const char* name;
  Setup setup;
  std::string path;
  std::vector<std::string> after;
};

// Unlike copy and move, a wildcard here takes folders too: "a\*.txt" removes the folder d.txt with
// its content, while A/sub stays because its own name does not match, although it holds q.txt. The
// rows for ".", ".\" and "..\.." expect the file "a" to survive, so these paths must not empty the
// folder either.
TEST(ShellDeleteTest, WhatGoes) {
  const DeleteRow rows[] = {
      {"folder with everything in it",
       {{{"A/x.txt", "x"}, {"A/sub/deep/y", "y"}, {"keep", "k"}}},
       "A",
       {"keep=k"}},
      {"file", {{{"a.txt", "a"}, {"keep", "k"}}}, ".\\a.txt", {"keep=k"}},
      {"other letter case",
       {{{"gamedata/config/a.ltx", "a"}, {"gamedata/keep", "k"}}},
       ".\\GAMEDATA\\Config",
       {"gamedata/", "gamedata/keep=k"}},
      {"trailing separator", {{{"A/x", "x"}}}, "A\\", {}},
      {"wildcard takes matching files and folders",
       {{{"A/x.txt", "x"},
         {"A/Y.TXT", "y"},
         {"A/d.txt/f", "f"},
         {"A/z.dat", "z"},
         {"A/sub/q.txt", "q"}}},
       "a\\*.txt",
       {"A/", "A/sub/", "A/sub/q.txt=q", "A/z.dat=z"}},
      {"star empties the folder and keeps it",
       {{{"A/x", "x"}, {"A/sub/y", "y"}}},
       "A\\*",
       {"A/"}},
      {"missing path changes nothing", {{{"a", "a"}}}, "none", {"a=a"}},
      {"missing folder of a wildcard", {{{"a", "a"}}}, "none\\*", {"a=a"}},
      {"empty path", {{{"a", "a"}}}, "", {"a=a"}},
      {"drive letter", {{{"a", "a"}}}, "C:\\a", {"a=a"}},
      {"the game folder itself stays", {{{"a", "a"}}}, ".", {"a=a"}},
      {"the game folder with a separator stays",
       {{{"a", "a"}}},
       ".\\",
       {"a=a"}},
      {"folders that hold the game folder stay",
       {{{"a", "a"}}},
       "..\\..",
       {"a=a"}},
  };
  for (const DeleteRow& row : rows) {
    if (!row.setup.links.empty() && !testing::CanMakeSymbolicLinks()) continue;
    TempDir tmp;
    Apply(tmp, row.setup);
    GameFolder dir(tmp.str());
    ShellDeleteFolder(dir, row.path);
    EXPECT_EQ(Tree(tmp.path()), row.after) << row.name;
  }
}

TEST(ShellDeleteTest, StarInTheGameFolderTakesItsContent) {
  TempDir tmp;
  tmp.Write("a", "a");
  tmp.Write("gamedata/b", "b");
  GameFolder dir(tmp.str());
  ShellDeleteFolder(dir, ".\\*");
  // An empty listing tells only that nothing is inside, so the folder itself is checked
  // separately.
  EXPECT_TRUE(fs::is_directory(tmp.path()));
  EXPECT_EQ(Tree(tmp.path()), std::vector<std::string>{});
}

// Places links in the three positions where a delete can meet them: inside a folder being removed,
// as the path itself, and as a match of a wildcard. The targets lie in a second temporary folder,
// so any link that was followed would show up as a loss there.
TEST(ShellDeleteTest, NeverFollowsLinks) {
  if (!testing::CanMakeSymbolicLinks()) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  TempDir tmp;
  TempDir outside;
  outside.Write("precious/file.txt", "keep me");
  outside.Write("single.txt", "keep me too");
  tmp.Write("gamedata/textures/a.dds", "a");
  fs::create_symlink(outside / "precious", tmp / "gamedata/textures/linked");
  fs::create_symlink(outside / "precious", tmp / "toplink");
  // A holds nothing but the link, so no file write has made it yet.
  fs::create_directories(tmp / "A");
  fs::create_symlink(outside / "single.txt", tmp / "A/file.link");
  GameFolder dir(tmp.str());
  ShellDeleteFolder(dir, ".\\gamedata");
  ShellDeleteFolder(dir, "toplink");
  ShellDeleteFolder(dir, "A\\*.link");
  // The links are gone along with gamedata; A stays because the wildcard names only its entries.
  EXPECT_EQ(Tree(tmp.path()), std::vector<std::string>{"A/"});
  EXPECT_EQ(Tree(outside.path()),
            (std::vector<std::string>{"precious/", "precious/file.txt=keep me",
                                      "single.txt=keep me too"}));
}

// On POSIX systems removing an entry needs write permission on the folder that holds it, so an
// ordinary user's plain removal of x or y is refused here and the delete has to deal with that.
TEST(ShellDeleteTest, FoldersWithoutWritePermissionGoToo) {
  TempDir tmp;
  tmp.Write("A/ro/x", "x");
  tmp.Write("A/ro/inner/y", "y");
  // 0500 lets the owner list and enter the folder but not change it, so the files had to be
  // written before this.
  fs::permissions(tmp / "A/ro/inner", static_cast<fs::perms>(0500));
  fs::permissions(tmp / "A/ro", static_cast<fs::perms>(0500));
  GameFolder dir(tmp.str());
  ShellDeleteFolder(dir, "A");
  EXPECT_FALSE(tmp.Exists("A"));
}

}  // namespace
}  // namespace mirvald
