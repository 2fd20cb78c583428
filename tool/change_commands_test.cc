// changes, conflicts and why of the real mirvald-tool, on mod sets whose
// histories are known, and the record of changes that apply leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/change_record.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;
using testing::ZipBuilder;

struct Mod {
  std::string name;  // its package is name + ".mvmd"
  // File name in the package to its bytes; main.patch is added by Install and does not belong
  // here. An empty map gives a package with just the script.
  std::map<std::string, std::string> members;
  std::string script;  // lines joined by CR LF
};

// The mods installed in list order, each package in mods\ and a section of
// modlist.ini.
void Install(TempDir& game, const std::vector<Mod>& mods) {
  // The order of mods becomes the order of the sections in modlist.ini and so the order in which
  // apply runs the scripts; the expected winners rest on it.
  std::string modlist;
  for (const Mod& m : mods) {
    ZipBuilder zip;
    for (const auto& [name, bytes] : m.members) zip.File(name, bytes);
    zip.File("main.patch", m.script);
    fs::create_directories(game / "mods");
    zip.Write(game / "mods" / (m.name + ".mvmd"));
    modlist += "[" + m.name + "]\r\nEnabled=1\r\nModFName=" + m.name + "\r\n";
  }
  game.Write("modlist.ini", modlist);
}

// The record in one line a file: its path, " (gone)" when it is not there
// at the end, then its events as MOD LINE KIND ('r' when it replaced a
// file), '|' before those that made what is there.
std::string Render(const ChangeRecord& r) {
  std::string text;
  if (!r.finished) {
    text += "failed at " + r.mods[r.failed_mod].name + " " +
            std::to_string(r.failed_line) + ": " + r.failure + "\n";
  }
  for (const ChangeRecord::File& f : r.files) {
    text += r.paths[f.path] + (f.present ? "" : " (gone)") + ":";
    for (size_t i = 0; i < f.events.size(); ++i) {
      const ChangeRecord::Event& e = r.events[f.events[i]];
      // live is the position of the first event behind the present file. The rows for gone files
      // expect no bar, so live has to lie outside the events there.
      if (i == f.live) text += " |";
      text += " " + r.mods[e.mod].name + std::to_string(e.line) +
              static_cast<char>(e.kind);
      if (e.kind == ChangeRecord::Kind::kLtx) text += static_cast<char>(e.op);
      if (e.replaced) text += "r";
    }
    text += "\n";
  }
  return text;
}

// One run of the tool after apply. Just the output is given; the exit code is expected to be 0 and
// the error text follows from the row's apply_exit.
struct Query {
  std::vector<std::string> args;
  std::string out;
};

// One known history: the mods are installed and applied once, the record is compared as text, and
// then the queries run in turn on that same folder.
struct Row {
  const char* name;
  std::vector<Mod> mods;
  int apply_exit;
  std::string record;  // Render of the record apply leaves
  std::vector<Query> queries;
};

// Numbers, so that the rows can use relative edits: "*3" on v gives 6, and "+2" on a k that A has
// set to 5 gives 7.
const std::string kLtx = "[s]\r\nk = 1\r\nv = 2\r\n[t]\r\nm = 3\r\n";

// Lines of a script, each followed by CR LF.
std::string Script(std::initializer_list<const char*> lines) {
  // The expected texts count these lines from 1, so adding a line to a script shifts the numbers
  // of those after it.
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

const std::string kCopyLtx =
    Script({"CreateDir@.\\gamedata\\config@",
            "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@"});

// Runs the tool as a user would, apply first and then the queries, and checks both the record file
// and what the commands make of it. A mismatch in the record points at apply, a mismatch in just a
// query at the code that reads the record.
TEST(ChangeCommandsTest, KnownHistories) {
  const Row rows[] = {
      {"copies over each other",
       {{"A", {{"a.ltx", "[s]\r\nk = 1\r\n"}}, kCopyLtx},
        {"B", {{"a.ltx", "[s]\r\nk = 2\r\n"}}, kCopyLtx}},
       0,
       "gamedata\\config\\a.ltx: A2p | B2pr\n",
       {{{"changes", "A"},
         "gamedata\\config\\a.ltx: line 2: from its package (temp\\a.ltx): "
         "replaced by 'B' line 2\n"},
        {{"changes", "b"},
         "gamedata\\config\\a.ltx: line 2: from its package (temp\\a.ltx), "
         "replacing the file there: reaches the game\n"},
        {{"conflicts"},
         "gamedata\\config\\a.ltx: 'B' line 2 (from its package "
         "(temp\\a.ltx), replacing the file there) over 'A' line 2 (from its "
         "package (temp\\a.ltx))\n"},
        {{"why", ".\\GameData\\CONFIG/a.LTX"},
         "gamedata\\config\\a.ltx (in the game)\n"
         "  'A' line 2: from its package (temp\\a.ltx): replaced by 'B' line "
         "2\n"
         "  'B' line 2: from its package (temp\\a.ltx), replacing the file "
         "there: reaches the game\n"}}},
      {"wildcard folder copies",
       {{"A",
         {{"t1.dds", "a1"}, {"t2.dds", "a2"}},
         Script({"CopyDir@.\\temp\\*.dds@.\\gamedata\\textures@"})},
        {"B",
         {{"t2.dds", "b2"}, {"t3.dds", "b3"}},
         Script({"CopyDir@.\\temp\\t*.dds@.\\gamedata\\textures@"})}},
       0,
       "gamedata\\textures\\t1.dds: A1p | B1pr\n"
       "gamedata\\textures\\t2.dds: A1p | B1pr\n"
       "gamedata\\textures\\t3.dds: | B1p\n",
       {{{"changes", "B"},
         "gamedata\\textures\\t1.dds: line 1: from the package of 'A' "
         "(temp\\t1.dds, left in the work folder), replacing the file there: "
         "reaches the game\n"
         "gamedata\\textures\\t2.dds: line 1: from its package (temp\\t2.dds), "
         "replacing the file there: reaches the game\n"
         "gamedata\\textures\\t3.dds: line 1: from its package (temp\\t3.dds): "
         "reaches the game\n"},
        {{"changes", "A"},
         "gamedata\\textures\\t1.dds: line 1: from its package (temp\\t1.dds): "
         "replaced by 'B' line 1\n"
         "gamedata\\textures\\t2.dds: line 1: from its package (temp\\t2.dds): "
         "replaced by 'B' line 1\n"}}},
      {"moves",
       {{"A",
         {{"x.txt", "x"}, {"y.txt", "y"}},
         Script({"CreateDir@.\\gamedata\\a@",
                 "CopyFile@.\\temp\\x.txt@.\\gamedata\\a\\x.txt@0@",
                 "CopyFile@.\\temp\\y.txt@.\\gamedata\\a\\y.txt@0@"})},
        {"B",
         {},
         Script({"CreateDir@.\\gamedata\\b@",
                 "MoveFile@.\\gamedata\\a\\x.txt@.\\gamedata\\b\\x.txt@",
                 "MoveDir@.\\gamedata\\a@.\\gamedata\\c@"})}},
       0,
       "gamedata\\a\\x.txt (gone): A2p B2a\n"
       "gamedata\\a\\y.txt (gone): A3p B3a\n"
       "gamedata\\b\\x.txt: | A2p B2m\n"
       "gamedata\\c\\y.txt: | A3p B3m\n",
       {{{"changes", "A"},
         "gamedata\\a\\x.txt: line 2: from its package (temp\\x.txt): "
         "reaches the game as gamedata\\b\\x.txt\n"
         "gamedata\\a\\y.txt: line 3: from its package (temp\\y.txt): "
         "reaches the game as gamedata\\c\\y.txt\n"},
        {{"changes", "B"},
         "gamedata\\b\\x.txt: line 2: moved from gamedata\\a\\x.txt: reaches "
         "the game\n"
         "gamedata\\c\\y.txt: line 3: moved from gamedata\\a\\y.txt: reaches "
         "the game\n"},
        {{"conflicts"}, "no conflicts\n"},
        {{"why", "gamedata\\c\\y.txt"},
         "gamedata\\c\\y.txt (in the game)\n"
         "  'A' line 3: at gamedata\\a\\y.txt: from its package (temp\\y.txt): "
         "reaches the game as gamedata\\c\\y.txt\n"
         "  'B' line 3: moved from gamedata\\a\\y.txt: reaches the game\n"}}},
      {"deletes",
       {{"A",
         {{"a.txt", "a"}, {"b.txt", "b"}},
         Script({"CreateDir@.\\gamedata\\sub@",
                 "CopyFile@.\\temp\\a.txt@.\\gamedata\\a.txt@0@",
                 "CopyFile@.\\temp\\b.txt@.\\gamedata\\sub\\b.txt@0@"})},
        {"B",
         {},
         Script({"DeleteFile@.\\gamedata\\a.txt@", "DelDir@.\\gamedata\\sub@",
                 "DeleteFile@.\\gamedata\\none.txt@"})}},
       0,
       "gamedata\\a.txt (gone): A2p B1d\n"
       "gamedata\\sub\\b.txt (gone): A3p B2d\n",
       {{{"changes", "A"},
         "gamedata\\a.txt: line 2: from its package (temp\\a.txt): deleted by "
         "'B' line 1\n"
         "gamedata\\sub\\b.txt: line 3: from its package (temp\\b.txt): "
         "deleted by 'B' line 2\n"},
        {{"changes", "B"},
         "gamedata\\a.txt: line 1: deleted: reaches the game (the file is not "
         "there)\n"
         "gamedata\\sub\\b.txt: line 2: deleted: reaches the game (the file is "
         "not there)\n"},
        {{"conflicts"},
         "gamedata\\a.txt: 'B' line 1 (deleted) over 'A' line 2 (from its "
         "package (temp\\a.txt))\n"
         "gamedata\\sub\\b.txt: 'B' line 2 (deleted) over 'A' line 3 (from its "
         "package (temp\\b.txt))\n"}}},
      {"LTX edits of the same key",
       {{"A",
         {{"a.ltx", kLtx}},
         kCopyLtx + Script({"LTXLoad@.\\gamedata\\config\\a.ltx@",
                            "LTXSelectSection@s@", "LTXSetValue@k@5@"})},
        {"B",
         {},
         Script({"LTXLoad@.\\gamedata\\config\\a.ltx@", "LTXSelectSection@S@",
                 "LTXSetValue@K@+2@"})}},
       0,
       "gamedata\\config\\a.ltx: | A2p A5ls B3ls\n",
       {{{"changes", "B"},
         "gamedata\\config\\a.ltx [S] K: line 3: set to '7' (was '5'): "
         "reaches the game\n"},
        {{"changes", "A"},
         "gamedata\\config\\a.ltx: line 2: from its package (temp\\a.ltx): "
         "reaches the game; edited later by 'B' line 3\n"
         "gamedata\\config\\a.ltx [s] k: line 5: set to '5' (was '1'): set "
         "again to '7' by 'B' line 3\n"},
        {{"conflicts"},
         "gamedata\\config\\a.ltx [s] k: 'B' line 3 (set to '7' (was '5')) "
         "over 'A' line 5 (set to '5' (was '1'))\n"
         "gamedata\\config\\a.ltx: both applied: 'A', 'B'\n"},
        {{"why", "gamedata\\config\\a.ltx", "s", "k"},
         "gamedata\\config\\a.ltx (in the game) [s] k\n"
         "  'A' line 5: set to '5' (was '1'): set again to '7' by 'B' line 3\n"
         "  'B' line 3: set to '7' (was '5'): reaches the game\n"
         "the game reads: '7'\n"},
        {{"why", "gamedata\\config\\a.ltx", "s", "v"},
         "gamedata\\config\\a.ltx (in the game) [s] v\n"
         "  no mod changed it\n"}}},
      {"LTX edits of different keys",
       {{"A",
         {{"a.ltx", kLtx}},
         kCopyLtx + Script({"LTXLoad@.\\gamedata\\config\\a.ltx@",
                            "LTXSelectSection@s@", "LTXSetValue@k@5@"})},
        {"B",
         {},
         Script({"LTXLoad@.\\gamedata\\config\\a.ltx@", "LTXSelectSection@s@",
                 "LTXSetValue@v@*3@", "LTXDeleteKey@none@"})}},
       0,
       "gamedata\\config\\a.ltx: | A2p A5ls B3ls\n",
       {{{"conflicts"},
         "no conflicts\ngamedata\\config\\a.ltx: both applied: 'A', 'B'\n"},
        {{"why", "gamedata\\config\\a.ltx", "s"},
         "gamedata\\config\\a.ltx (in the game) [s]\n"
         "  'A' line 5: [s] k set to '5' (was '1'): reaches the game\n"
         "  'B' line 3: [s] v set to '6' (was '2'): reaches the game\n"}}},
      {"section deletes",
       {{"A",
         {{"a.ltx", kLtx}},
         kCopyLtx + Script({"LTXLoad@.\\gamedata\\config\\a.ltx@",
                            "LTXSelectSection@s@", "LTXSetValue@k@5@"})},
        {"B",
         {},
         Script({"LTXLoad@.\\gamedata\\config\\a.ltx@", "LTXSelectSection@s@",
                 "LTXDeleteSection@", "LTXSelectSection@none@",
                 "LTXDeleteSection@"})}},
       0,
       "gamedata\\config\\a.ltx: | A2p A5ls B3lx\n",
       {{{"changes", "A"},
         "gamedata\\config\\a.ltx: line 2: from its package (temp\\a.ltx): "
         "reaches the game; edited later by 'B' line 3\n"
         "gamedata\\config\\a.ltx [s] k: line 5: set to '5' (was '1'): erased "
         "with its section by 'B' line 3\n"},
        {{"conflicts"},
         "gamedata\\config\\a.ltx [s] k: 'B' line 3 (section erased) over 'A' "
         "line 5 (set to '5' (was '1'))\n"
         "gamedata\\config\\a.ltx: both applied: 'A', 'B'\n"},
        {{"why", "gamedata\\config\\a.ltx", "s", "k"},
         "gamedata\\config\\a.ltx (in the game) [s] k\n"
         "  'A' line 5: set to '5' (was '1'): erased with its section by 'B' "
         "line 3\n"
         "  'B' line 3: section erased: reaches the game\n"
         "the game reads: no such key\n"}}},
      {"text edits",
       {{"A",
         {{"notes.txt", "one\r\ntwo\r\n"}},
         Script({"CreateDir@.\\gamedata@",
                 "CopyFile@.\\temp\\notes.txt@.\\gamedata\\notes.txt@0@"})},
        {"B",
         {},
         Script({"Load@.\\gamedata\\notes.txt@", "SetStrNum@1@edited@"})}},
       0,
       "gamedata\\notes.txt: | A2p B2t\n",
       {{{"changes", "A"},
         "gamedata\\notes.txt: line 2: from its package (temp\\notes.txt): "
         "reaches the game; edited later by 'B' line 2\n"},
        {{"changes", "B"},
         "gamedata\\notes.txt: line 2: text edit: reaches the game\n"},
        {{"conflicts"},
         "no conflicts\ngamedata\\notes.txt: both applied: 'A', 'B'\n"}}},
      {"a failing line",
       {{"A",
         {{"a.txt", "a"}},
         Script({"CreateDir@.\\gamedata@",
                 "CopyFile@.\\temp\\a.txt@.\\gamedata\\a.txt@0@"})},
        {"B",
         {{"b.txt", "b"}},
         Script({"CopyFile@.\\temp\\b.txt@.\\gamedata\\b.txt@0@",
                 "DelStrNum@x@",
                 "CopyFile@.\\temp\\b.txt@.\\gamedata\\c.txt@0@"})}},
       1,
       "failed at B 2: 'x' is not a valid integer value\n"
       "gamedata\\a.txt: | A2p\n"
       "gamedata\\b.txt: | B1p\n",
       {{{"changes", "B"},
         "gamedata\\b.txt: line 1: from its package (temp\\b.txt): reaches "
         "the game\n"},
        {{"why", "gamedata\\c.txt"},
         "gamedata\\c.txt: no mod made, changed or deleted it in the last "
         "launch\n"}}},
  };
  for (const Row& row : rows) {
    // A new folder for each row, so no record or work folder is left over from the row before.
    TempDir game;
    Install(game, row.mods);
    ToolRun apply = RunTool(game.path(), {"apply"});
    ASSERT_EQ(apply.exit_code, row.apply_exit) << row.name << "\n" << apply.err;
    std::optional<ChangeRecord> record =
        ParseChanges(game.Read("mirvald.changes"));
    ASSERT_TRUE(record) << row.name;
    EXPECT_EQ(Render(*record), row.record) << row.name;
    for (const Query& q : row.queries) {
      ToolRun run = RunTool(game.path(), q.args);
      std::string name = row.name;
      for (const std::string& a : q.args) name += " " + a;
      // Also 0 in the row whose apply fails: a record of a launch that ended early can still be
      // queried.
      EXPECT_EQ(run.exit_code, 0) << name << "\n" << run.err;
      EXPECT_EQ(run.out, q.out) << name;
      EXPECT_EQ(run.err,
                row.apply_exit == 0
                    ? ""
                    : "mirvald-tool " + q.args[0] +
                          ": the last launch ended early, at mod 'B' line 2 "
                          "('x' is not a valid integer value); the record "
                          "tells what was done until then\n")
          << name;
    }
  }
}

// A record that is missing, torn, edited or older than the list is said so;
// --refresh rebuilds first; a relaunch that is skipped keeps the record.
TEST(ChangeCommandsTest, MissingDamagedAndStaleRecords) {
  // One folder is used through the whole table, so each step starts from what the steps before it
  // left, and their order cannot be changed freely.
  TempDir game;
  const std::vector<Mod> mods = {
      {"A", {{"a.ltx", "[s]\r\nk = 1\r\n"}}, kCopyLtx},
      {"B", {{"a.ltx", "[s]\r\nk = 2\r\n"}}, kCopyLtx}};
  Install(game, mods);
  // The same for the first package of B and for the changed one: the text names files and lines,
  // not what is in the file.
  const std::string b_changes =
      "gamedata\\config\\a.ltx: line 2: from its package (temp\\a.ltx), "
      "replacing the file there: reaches the game\n";
  const std::string refuse =
      "; --refresh rebuilds gamedata first, as apply does\n";
  // The bytes of a good record, taken by the step named current. Later steps compare with it, cut
  // it, edit it and put it back.
  std::string sealed;
  struct Step {
    const char* name;
    // Run by the loop just before the tool, not when the table is built, so it sees what the
    // earlier steps did; that is why the lambdas that use sealed hold it by reference.
    std::function<void()> before;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  // A missing or damaged record gives exit code 2 and no output, while a stale one gives 0, the
  // old answer and a warning. Without the record of changes a rebuild takes place even though
  // nothing else changed, which the step that removes the file shows: its reason is "no record of
  // changes", where the first rebuild says "no record of an earlier launch".
  const Step steps[] = {
      {"missing",
       [] {},
       {"changes", "B"},
       2,
       "",
       "mirvald-tool changes: there is no record of changes (a launch that "
       "rebuilds gamedata writes it)" +
           refuse},
      {"refresh",
       [] {},
       {"changes", "B", "--refresh"},
       0,
       b_changes,
       "rebuilding gamedata: no record of an earlier launch\n"},
      {"current",
       [&] { sealed = game.Read("mirvald.changes"); },
       {"why", "gamedata\\config\\a.ltx"},
       0,
       "gamedata\\config\\a.ltx (in the game)\n"
       "  'A' line 2: from its package (temp\\a.ltx): replaced by 'B' line 2\n"
       "  'B' line 2: from its package (temp\\a.ltx), replacing the file "
       "there: reaches the game\n",
       ""},
      {"skipped relaunch", [] {}, {"apply"}, 0, "", "gamedata is up to date\n"},
      {"kept by it",
       [&] { EXPECT_EQ(game.Read("mirvald.changes"), sealed); },
       {"changes", "B"},
       0,
       b_changes,
       ""},
      {"removed, relaunch up to date",
       [&] { fs::remove(game / "mirvald.changes"); },
       {"changes", "B", "--refresh"},
       0,
       b_changes,
       "rebuilding gamedata: no record of changes\n"},
      {"torn",
       [&] {
         game.Write("mirvald.changes", sealed.substr(0, sealed.size() / 2));
       },
       {"conflicts"},
       2,
       "",
       "mirvald-tool conflicts: the record of changes is damaged and was "
       "ignored" +
           refuse},
      {"edited",
       [&] {
         std::string edited = sealed;
         // Turns "mod A" into "nod A", so the length stays the same and just the content can give
         // the edit away. The text has to be in the record for the index to be valid.
         edited[edited.find("mod A")] = 'n';
         game.Write("mirvald.changes", edited);
       },
       {"why", "gamedata\\config\\a.ltx"},
       2,
       "",
       "mirvald-tool why: the record of changes is damaged and was "
       "ignored" +
           refuse},
      {"package changed",
       [&] {
         // Puts the good record back first; with the edited one the command would refuse with code
         // 2 and not get as far as the changed package.
         game.Write("mirvald.changes", sealed);
         // The new package has another value and a third script line. The stale record still gives
         // the old answer, and after the refresh the answer is the same, since deleting x, which
         // is not there, leaves no event.
         ZipBuilder()
             .File("a.ltx", "[s]\r\nk = 3\r\n")
             .File("main.patch", kCopyLtx + "DeleteFile@x@\r\n")
             .Write(game / "mods" / "B.mvmd");
       },
       {"changes", "B"},
       0,
       b_changes,
       "mirvald-tool changes: the record of changes is older than the list "
       "(package .\\mods\\B.mvmd changed); it tells of the last launch, "
       "--refresh rebuilds gamedata first\n"},
      {"refreshed",
       [] {},
       {"changes", "B", "--refresh"},
       0,
       b_changes,
       "rebuilding gamedata: package .\\mods\\B.mvmd changed\n"},
      {"list changed",
       [&] {
         // B now stands before A. The old record still says that B's copy won over A's; the next
         // step refreshes and gets the two the other way round.
         game.Write("modlist.ini",
                    "[B]\r\nModFName=B\r\n[A]\r\nModFName=A\r\n");
       },
       {"conflicts"},
       0,
       "gamedata\\config\\a.ltx: 'B' line 2 (from its package (temp\\a.ltx), "
       "replacing the file there) over 'A' line 2 (from its package "
       "(temp\\a.ltx))\n",
       "mirvald-tool conflicts: the record of changes is older than the list "
       "(the list of mods changed); it tells of the last launch, --refresh "
       "rebuilds gamedata first\n"},
      {"refreshed in the new order",
       [] {},
       {"conflicts", "--refresh"},
       0,
       "gamedata\\config\\a.ltx: 'A' line 2 (from its package (temp\\a.ltx), "
       "replacing the file there) over 'B' line 2 (from its package "
       "(temp\\a.ltx))\n",
       "rebuilding gamedata: the list of mods changed\n"},
  };
  // EXPECT lets the later steps run after a failure, but as they build on one another, the first
  // failing step is the one to look at.
  for (const Step& step : steps) {
    step.before();
    ToolRun run = RunTool(game.path(), step.args);
    EXPECT_EQ(run.exit_code, step.exit_code) << step.name << "\n" << run.err;
    EXPECT_EQ(run.out, step.out) << step.name;
    EXPECT_EQ(run.err, step.err) << step.name;
  }
}

TEST(ChangeCommandsTest, Json) {
  TempDir game;
  Install(game,
          {{"A",
            {{"a.ltx", kLtx}},
            kCopyLtx + Script({"LTXLoad@.\\gamedata\\config\\a.ltx@",
                               "LTXSelectSection@s@", "LTXSetValue@k@5@"})},
           {"B",
            {},
            Script({"LTXLoad@.\\gamedata\\config\\a.ltx@",
                    "LTXSelectSection@s@", "LTXSetValue@k@+2@"})}});
  ASSERT_EQ(RunTool(game.path(), {"apply"}).exit_code, 0);
  // Left without its closing brace, as JsonEvent leaves it, so the same text serves in the places
  // where a brace or further fields follow. The backslashes are doubled twice, once for JSON and
  // once for C++.
  const std::string set_a =
      "{\"mod\": \"A\", \"line\": 5, \"kind\": \"ltx-set\", \"path\": "
      "\"gamedata\\\\config\\\\a.ltx\", \"section\": \"s\", \"key\": \"k\", "
      "\"before\": \"1\", \"after\": \"5\", \"replacing\": false";
  // Its before is A's after, since B adds 2 to what it finds: 5 + 2 = 7.
  const std::string set_b =
      "{\"mod\": \"B\", \"line\": 3, \"kind\": \"ltx-set\", \"path\": "
      "\"gamedata\\\\config\\\\a.ltx\", \"section\": \"s\", \"key\": \"k\", "
      "\"before\": \"5\", \"after\": \"7\", \"replacing\": false";
  ToolRun conflicts = RunTool(game.path(), {"conflicts", "--json"});
  EXPECT_EQ(conflicts.exit_code, 0) << conflicts.err;
  // The same file is in both lists: the two edits of k conflict, and B's edit also stands beside
  // A's copy of the file.
  EXPECT_EQ(conflicts.out,
            "{\n  \"current\": true,\n  \"finished\": true,\n"
            "  \"conflicts\": [\n    {\"winner\": " +
                set_b + "}, \"loser\": " + set_a +
                "}, \"winner_reaches\": true}\n  ],\n"
                "  \"both_applied\": [\n    {\"path\": "
                "\"gamedata\\\\config\\\\a.ltx\", \"mods\": [\"A\", "
                "\"B\"]}\n  ]\n}\n");
  ToolRun changes = RunTool(game.path(), {"changes", "B", "--json"});
  EXPECT_EQ(changes.exit_code, 0) << changes.err;
  // B's set has no other or package_of field. Its reaches list names the event's own file, which
  // the plain text output leaves out after "reaches the game".
  EXPECT_EQ(changes.out,
            "{\n  \"mod\": \"B\",\n  \"package\": \".\\\\mods\\\\B.mvmd\",\n"
            "  \"current\": true,\n  \"finished\": true,\n"
            "  \"changes\": [\n    " +
                set_b +
                ", \"fate\": \"reaches\", \"reaches\": "
                "[\"gamedata\\\\config\\\\a.ltx\"], \"by\": [], "
                "\"edited_later_by\": []}\n  ]\n}\n");
}

}  // namespace
}  // namespace mirvald
