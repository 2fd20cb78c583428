// The text of the record of changes: what it holds comes back whole, and a
// torn or edited text is no record.
#include "catalogue/change_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/change_queries.h"
#include "catalogue/launch.h"
#include "catalogue/record_fields.h"
#include "formats/shell_ops.h"
#include "patch/patch_engine.h"
#include "platform/game_folder.h"
#include "platform/tree_discard.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using Kind = ChangeRecord::Kind;
using LtxOp = ChangeRecord::LtxOp;

// A failed launch whose fields cover the awkward cases of the format. The indexes must stay
// consistent, as ParseChanges refuses an event that names a later one or a mod or path that is not
// listed.
ChangeRecord Sample() {
  ChangeRecord r;
  // Between them the names hold a blank, letters outside ASCII, an empty text, a percent sign and
  // a control byte, and one time is negative.
  r.mods = {{"Оружие [HD]", ".\\mods\\w hd.mvmd", 1234, -5},
            {"", ".\\mods\\.mvmd", 0, 0},
            {"100% \x01", ".\\mods\\p.mvmd", 7, 1798819585534032298}};
  r.paths = {"gamedata\\config\\a b.ltx", "temp\\a b.ltx", "gamedata\\x.txt"};
  ChangeRecord::Event placed;
  placed.mod = 0;
  placed.line = 3;
  placed.kind = Kind::kPackage;
  placed.at = 0;
  placed.other = 1;
  placed.package = 0;
  ChangeRecord::Event set;
  set.mod = 2;
  set.line = 9;
  set.kind = Kind::kLtx;
  set.at = 0;
  set.op = LtxOp::kSet;
  set.section = "s 1";
  set.key = "k%";
  // No value before and an empty value after must come back as different things.
  set.before = std::nullopt;
  set.after = "";
  // Copied before ended is filled in, so it takes over the mod, line and section of set and
  // changes only what differs.
  ChangeRecord::Event erased = set;
  erased.op = LtxOp::kDeleteSection;
  erased.key = "";
  erased.before = "";
  erased.after = std::nullopt;
  erased.ended = {1};
  ChangeRecord::Event replaced;
  replaced.mod = 1;
  replaced.line = 1;
  replaced.kind = Kind::kCopy;
  replaced.at = 0;
  replaced.other = 2;
  replaced.replaced = true;
  replaced.ended = {0, 1, 2};
  ChangeRecord::Event deleted;
  deleted.kind = Kind::kDelete;
  deleted.at = 2;
  r.events = {placed, set, erased, replaced, deleted};
  // The first file is live from position 3, so only event 3 made what is there. The second is
  // absent, and its live equals its number of events, which leaves none.
  r.files = {{0, true, {0, 1, 2, 3}, 3}, {2, false, {4}, 1}};
  r.finished = false;
  // Must be below the number of mods, 3 here, or the text would not parse.
  r.failed_mod = 2;
  r.failed_line = 10;
  r.failure = "Cannot open file \"x\". No such file";
  return r;
}

TEST(ChangeRecordTest, TextHoldsTheWholeRecord) {
  const ChangeRecord r = Sample();
  const std::string text = FormatChanges(r);
  std::optional<ChangeRecord> back = ParseChanges(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  // A default record is a finished launch that changed nothing; it must be readable without any
  // mods.
  ChangeRecord done;
  std::optional<ChangeRecord> empty = ParseChanges(FormatChanges(done));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, done);
  ChangeRecord stopped = r;
  // The text of a stopped launch carries only the mod, so the line and message are cleared to let
  // the two records compare equal.
  stopped.stopped = true;
  stopped.failed_line = 0;
  stopped.failure.clear();
  std::optional<ChangeRecord> back_stopped =
      ParseChanges(FormatChanges(stopped));
  ASSERT_TRUE(back_stopped);
  EXPECT_EQ(*back_stopped, stopped);
}

TEST(ChangeRecordTest, TornOrEditedTextIsNoRecord) {
  const std::string text = FormatChanges(Sample());
  // The cut stops short of the full length, since the whole text is valid. A cut of 0 tries the
  // empty text.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_FALSE(ParseChanges(text.substr(0, cut))) << "cut at " << cut;
  }
  for (size_t at = 0; at < text.size(); ++at) {
    std::string edited = text;
    // Flipping the lowest bit changes every byte to another value while the length stays the same.
    edited[at] = static_cast<char>(edited[at] ^ 0x01);
    EXPECT_FALSE(ParseChanges(edited)) << "byte " << at;
  }
}

// Sealed texts that no launch writes: each is refused.
TEST(ChangeRecordTest, MalformedSealedTextIsNoRecord) {
  // Gives the event cases below one valid mod, index 0, so that each fails for the reason noted
  // beside it.
  const std::string head = "mirvald changes 1\nstate done\nmod A p 0 0\n";
  const char* const bodies[] = {
      "",                                 // no header
      "mirvald changes 2\nstate done\n",  // another version
      "mirvald changes 1\n",              // no state
      "mirvald changes 1\nstate done\nstate done\n",
      "mirvald changes 1\nstate failed 0 1 x\n",  // failed at no mod
      "mirvald changes 1\nstate done\npath a\nmod A p 0 0\n",  // out of order
      "mirvald changes 1\nstate done\nmod A p x 0\n",
      "mirvald changes 1\nstate done\nmod A  p 0 0\n",  // empty field
      "mirvald changes 1\nstate done\nunknown line\n",
  };
  for (const char* body : bodies) {
    // Sealed gives the text a matching seal, so the refusal has to come from reading the lines.
    EXPECT_FALSE(ParseChanges(Sealed(body))) << body;
  }
  const char* const events[] = {
      "path a\nevent 1 1 p 0 - 0 - -\n",  // no such mod
      "path a\nevent 0 1 p 1 - 0 - -\n",  // no such path
      "path a\nevent 0 1 z 0 - 0 - -\n",  // no such kind
      "path a\nevent 0 1 p 0 - 2 - -\n",  // replaced neither 0 nor 1
      "path a\nevent 0 1 p 0 - 0 0 -\n",  // undoes itself
      "path a\nevent 0 1 l 0 - 0 - -\n",  // an LTX event without values
      "path a\nevent 0 1 p 0 - 0 - - s a b c d\n",
      "path a\nevent 0 1 l 0 - 0 - - q a b c d\n",
      "path a\nevent 0 1 l 0 - 0 - - s a b %G0 d\n",
      "path a\nevent 0 1 p 0 - 0 - -\nfile 0 1 2 0\n",  // live past the end
      "path a\nevent 0 1 p 0 - 0 - -\nfile 0 1 0 1\n",  // no such event
      "path a\nevent 0 1 p 0 - 0 - -\nfile 0 1 0 0,\n",
      "path a\nevent 0 1 p 0 - 0 - -\nfile 0 2 0 0\n",
  };
  for (const char* lines : events) {
    EXPECT_FALSE(ParseChanges(Sealed(head + lines))) << lines;
  }
  // The well-formed counterpart of the lines above: it shows that the shared head and seal are
  // accepted, and that the refusals come from the single changed field.
  EXPECT_TRUE(ParseChanges(
      Sealed(head + "path a\nevent 0 1 p 0 - 0 - -\nfile 0 1 0 0\n")));
}

// A launch stopped between packages records what the packages before did,
// and says where it stopped; the record then is current for those mods.
TEST(ChangeRecordTest, StoppedLaunchRecordsWhatWasDone) {
  testing::TempDir game;
  std::string modlist;
  std::filesystem::create_directories(game / "mods");
  // Each package makes the gamedata folder and copies one text file of its own into it, so the
  // recorded files tell which packages ran.
  for (const char* name : {"A", "B"}) {
    testing::ZipBuilder()
        .File(std::string(name) + ".txt", name)
        .File("main.patch", "CreateDir@.\\gamedata@\r\nCopyFile@.\\temp\\" +
                                std::string(name) + ".txt@.\\gamedata\\" +
                                name + ".txt@0@\r\n")
        .Write(game / "mods" / (std::string(name) + ".mvmd"));
    modlist += "[" + std::string(name) + "]\r\nModFName=" + name + "\r\n";
  }
  game.Write("modlist.ini", modlist);
  GameFolder dir(game.str());
  CreateWorkFolders(dir);
  SilentShellPrompt prompt;
  PatchEngine engine(dir, prompt);
  const std::vector<std::string> names = {"A", "B"};
  // The callback says no from index 2 on, and ApplyMods then returns false. The checks below
  // expect A to be recorded and B not.
  EXPECT_FALSE(ApplyMods(dir, names, engine, nullptr,
                         [](const LaunchStep& s) { return s.index < 2; }));
  RemoveWorkFolder(dir);
  WaitForDiscards();
  // The full list of two names is passed although the record holds one mod. That is current,
  // because a launch that ended early needs only the mods it reached to match.
  RecordRead read = ReadChangeRecord(dir, names);
  ASSERT_EQ(read.state, RecordState::kCurrent);
  const ChangeRecord& r = *read.record;
  EXPECT_FALSE(r.finished);
  EXPECT_TRUE(r.stopped);
  ASSERT_EQ(r.mods.size(), 1u);
  // For a stopped launch failed_mod is the last mod that was applied, index 0 here, and not one
  // that went wrong.
  EXPECT_EQ(r.mods[r.failed_mod].name, "A");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.paths[r.files[0].path], "gamedata\\A.txt");
  EXPECT_TRUE(r.files[0].present);
}

}  // namespace
}  // namespace mirvald
