// The catalogue and launch commands of the real mirvald-tool, run in
// temporary game folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "testsupport/file_modes.h"
#include "testsupport/file_traps.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::AwaitFile;
using testing::InfoText;
using testing::RunTool;
using testing::TempDir;
using testing::TempGameDir;
using testing::ToolRun;
using testing::WriteFolderReporter;
using testing::ZipBuilder;

// GoogleTest builds a new fixture for each test, so each test starts with a game folder of its
// own, and mods installed in one are not seen by another.
class CatalogueToolTest : public ::testing::Test {
 protected:
  // Runs the tool as a separate command and checks on every call that the work folder is gone,
  // also after a failure. args must not be empty, as args[0] labels the check.
  ToolRun Tool(const std::vector<std::string>& args) {
    ToolRun run = RunTool(game_.path(), args);
    // Every command ends as closing the window does.
    EXPECT_FALSE(game_.Exists("temp")) << args[0];
    return run;
  }
  // A package in downloads\ whose script copies its a.ltx into gamedata.
  std::string Package(const std::string& file, const std::string& mod,
                      const std::string& ltx) {
    // The path is relative to the game folder and is returned as it is; the tool is given it in
    // this form, and the absolute form is built by the test that wants it.
    std::string rel = "downloads/" + file + ".mvmd";
    fs::create_directories(game_ / "downloads");
    // All packages built here write to the same gamedata\config\a.ltx. Its content after an apply
    // therefore tells which mod ran last.
    ZipBuilder()
        .File("m/info.txt",
              InfoText({file, mod, "Тип", "Автор", "1.0", "1.0006"}))
        .File("m/main.patch",
              "CreateDir@.\\gamedata\\config@\r\n"
              "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n")
        .File("m/data/a.ltx", ltx)
        .Write(game_ / rel);
    return rel;
  }

  TempGameDir game_;
};

// One story told in steps: a step works on the list the earlier ones left, so their order cannot
// be changed without changing the expected output.
TEST_F(CatalogueToolTest, InstallListMarkRemove) {
  struct Step {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    // Defaults to empty and is compared in each step, so a step without a text here also proves
    // that nothing was written to stderr.
    std::string err = "";
  };
  std::string weapons = Package("wpn", "Weapons [HD]", "w");
  std::string absolute = (game_ / Package("arm", "Armour", "a")).string();
  // The marks to follow, Weapons first: both on after the installs, off/on after mark off, on/off
  // after invert, then both on, then both off. Armour is still off when Weapons is removed. The
  // refused steps change nothing, which the lists after them show.
  const Step steps[] = {
      {"install relative", {"install", weapons}, 0, ""},
      {"install absolute", {"install", absolute}, 0, ""},
      {"list", {"list"}, 0, "[x] Weapons [HD]\n[x] Armour\n"},
      {"again", {"install", weapons}, 2, "", "Данный мод уже установлен!\n"},
      {"missing package",
       {"install", "none.mvmd"},
       2,
       "",
       "Неправильный патч!\nНет файла \"" +
           testing::NativeBelow(game_.str(), "none.mvmd") + "\".\n"},
      {"mark off", {"mark", "weapons [hd]", "off"}, 0, ""},
      {"list after mark", {"list"}, 0, "[ ] Weapons [HD]\n[x] Armour\n"},
      {"invert", {"invert"}, 0, ""},
      {"list after invert", {"list"}, 0, "[x] Weapons [HD]\n[ ] Armour\n"},
      {"mark-all", {"mark-all"}, 0, ""},
      {"list after mark-all", {"list"}, 0, "[x] Weapons [HD]\n[x] Armour\n"},
      {"unmark-all", {"unmark-all"}, 0, ""},
      {"list after unmark-all", {"list"}, 0, "[ ] Weapons [HD]\n[ ] Armour\n"},
      {"mark unknown",
       {"mark", "Nope", "on"},
       2,
       "",
       "mirvald-tool: no installed mod named 'Nope'\n"},
      {"remove", {"remove", "Weapons [HD]"}, 0, ""},
      {"list after remove", {"list"}, 0, "[ ] Armour\n"},
      {"remove unknown",
       {"remove", "Weapons [HD]"},
       2,
       "",
       "mirvald-tool: no installed mod named 'Weapons [HD]'\n"},
  };
  for (const Step& s : steps) {
    ToolRun run = Tool(s.args);
    EXPECT_EQ(run.exit_code, s.exit_code) << s.name << "\n" << run.err;
    EXPECT_EQ(run.out, s.out) << s.name;
    EXPECT_EQ(run.err, s.err) << s.name;
  }
  // remove takes a mod off the list only: both packages are still in mods, the one of the removed
  // mod too.
  EXPECT_TRUE(game_.Exists("mods/wpn.mvmd"));
  EXPECT_TRUE(game_.Exists("mods/arm.mvmd"));
}

// Real packages carry Windows-1251 names, newer ones UTF-8; list shows both
// as UTF-8, and mark and remove find a mod by its name or its file name,
// typed in either encoding and any letter case.
TEST_F(CatalogueToolTest, NamesAreShownAndFoundInEitherEncoding) {
  // One byte per letter, and not valid UTF-8: 0xCE opens a two-byte character, but the 0xF0 after
  // it is no continuation byte. That is how the tool can tell the two encodings apart.
  const std::string cp1251 = "\xCE\xF0\xF3\xE6\xE8\xE5";  // "Оружие"
  // Differs from the name above in the first letter alone: 0xCE is the capital, 0xEE the small
  // one.
  const std::string cp1251_lower = "\xEE\xF0\xF3\xE6\xE8\xE5";
  const std::string cp1251_armour = "\xC1\xD0\xCE\xCD\xDF";  // "БРОНЯ"
  // One mod has its name stored in Windows-1251, the other in UTF-8 with a file name that is
  // Cyrillic too, so the steps can cross the encodings in both directions.
  ASSERT_EQ(Tool({"install", Package("wpn", cp1251, "w")}).exit_code, 0);
  ASSERT_EQ(Tool({"install", Package("Броня-файл", "Броня", "a")}).exit_code,
            0);
  struct Step {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  // Marks are switched back and forth so that a lookup that hit the wrong mod, or none, shows in
  // the next list. In the third list Оружие has been switched on and off again, by two spellings
  // of its name.
  const Step steps[] = {
      {"list shows both as UTF-8", {"list"}, 0, "[x] Оружие\n[x] Броня\n"},
      {"stored bytes", {"mark", cp1251, "off"}, 0, ""},
      {"list after", {"list"}, 0, "[ ] Оружие\n[x] Броня\n"},
      {"UTF-8 as shown", {"mark", "Оружие", "on"}, 0, ""},
      {"UTF-8 in capitals", {"mark", "ОРУЖИЕ", "off"}, 0, ""},
      {"list after", {"list"}, 0, "[ ] Оружие\n[x] Броня\n"},
      {"Windows-1251 in small letters", {"mark", cp1251_lower, "on"}, 0, ""},
      {"a UTF-8 name typed in Windows-1251 capitals",
       {"mark", cp1251_armour, "off"},
       0,
       ""},
      {"list after", {"list"}, 0, "[x] Оружие\n[ ] Броня\n"},
      {"file name", {"mark", "WPN", "off"}, 0, ""},
      {"Cyrillic file name in small letters",
       {"mark", "броня-ФАЙЛ", "on"},
       0,
       ""},
      {"list after", {"list"}, 0, "[ ] Оружие\n[x] Броня\n"},
      {"remove by file name", {"remove", "wpn"}, 0, ""},
      {"remove in small letters", {"remove", "броня"}, 0, ""},
      {"list after remove", {"list"}, 0, ""},
  };
  for (const Step& s : steps) {
    ToolRun run = Tool(s.args);
    EXPECT_EQ(run.exit_code, s.exit_code) << s.name << "\n" << run.err;
    EXPECT_EQ(run.out, s.out) << s.name;
  }
}

// A mod name goes before a file name: "b" is the name of one mod and the
// file name of another.
TEST_F(CatalogueToolTest, ModNameBeforeFileName) {
  // First has the file name b and stands higher in the list; the second mod is named B. The typed
  // "b" equals no mod name exactly, but the pass that ignores letter case finds B before file
  // names are looked at, even though "b" is the exact file name of First.
  ASSERT_EQ(Tool({"install", Package("b", "First", "1")}).exit_code, 0);
  ASSERT_EQ(Tool({"install", Package("x", "B", "2")}).exit_code, 0);
  ASSERT_EQ(Tool({"mark", "b", "off"}).exit_code, 0);
  EXPECT_EQ(Tool({"list"}).out, "[x] First\n[ ] B\n");
}

TEST_F(CatalogueToolTest, ListAsJson) {
  fs::create_directories(game_ / "downloads");
  // The name holds quotes and the author a backslash, the characters JSON has to escape. Name and
  // type are in Windows-1251.
  ZipBuilder()
      .File("info.txt",
            InfoText({"wpn", "\xCE\xF0\xF3\xE6\xE8\xE5 \"HD\"", "\xD2\xE8\xEF",
                      "Ivan\\Petr", "1.0", "1.0006"}))
      .Write(game_ / "downloads/w.mvmd");
  ASSERT_EQ(Tool({"install", "downloads/w.mvmd"}).exit_code, 0);
  ASSERT_EQ(Tool({"install", Package("arm", "Armour", "a")}).exit_code, 0);
  // Gives the second object a false mark, so both values appear in the output.
  ASSERT_EQ(Tool({"mark", "armour", "off"}).exit_code, 0);
  ToolRun run = Tool({"list", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // name_hex has 11 bytes: six letters, 20 for the blank, 22 for the quote, 48 44 for HD, and 22
  // again. Armour is valid UTF-8 and has no such field; the type of the first mod is converted,
  // but only names get the hex form.
  EXPECT_EQ(
      run.out,
      "[\n"
      "  {\"position\": 1, \"name\": \"Оружие \\\"HD\\\"\", \"name_hex\": "
      "\"cef0f3e6e8e52022484422\", \"marked\": true, \"file_name\": "
      "\"wpn\", \"type\": \"Тип\", \"author\": \"Ivan\\\\Petr\", "
      "\"version\": \"1.0\", \"game_version\": \"1.0006\"},\n"
      "  {\"position\": 2, \"name\": \"Armour\", \"marked\": false, "
      "\"file_name\": "
      "\"arm\", \"type\": \"Тип\", \"author\": \"Автор\", "
      "\"version\": \"1.0\", \"game_version\": \"1.0006\"}\n"
      "]\n");
  // With the list emptied, the brackets close on one line.
  ASSERT_EQ(Tool({"remove", "wpn"}).exit_code, 0);
  ASSERT_EQ(Tool({"remove", "arm"}).exit_code, 0);
  EXPECT_EQ(Tool({"list", "--json"}).out, "[]\n");
}

// Wrong arguments end with code 2, like a refusal; what sets them apart is the usage text on
// stderr. Nothing is installed here, as the arguments are checked before the catalogue is read.
TEST_F(CatalogueToolTest, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {"install"},         {"install", "a", "b"}, {"list", "x"},
      {"mark", "A"},       {"mark", "A", "yes"},  {"mark-all", "x"},
      {"unmark-all", "x"}, {"invert", "x"},       {"remove"},
      {"apply", "x"},      {"launch", "x"},
  };
  for (const std::vector<std::string>& args : cases) {
    ToolRun run = RunTool(game_.path(), args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_NE(run.err.find("usage: mirvald-tool " + args[0]), std::string::npos)
        << args[0] << ": " << run.err;
    // Commands such as mark-all have an empty argument text in the table; the usage line must not
    // keep the blank that would have stood before it.
    EXPECT_EQ(run.err.find(" \n"), std::string::npos)
        << args[0] << ": a line ends in a blank: " << run.err;
  }
}

TEST_F(CatalogueToolTest, EveryCommandCreatesTheFolders) {
  // A game folder by its catalogue alone.
  fs::remove(game_ / "mods");
  // An empty modlist.ini is enough for the folder to be accepted as a game folder; without it the
  // command would be refused and create nothing.
  game_.Write("modlist.ini", "");
  // Tool checks that temp is gone after the command, so this also shows that the remains of an
  // earlier run are cleared away with it.
  game_.Write("temp/left-over.txt", "from a killed run");
  ToolRun run = Tool({"list"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_directory(game_ / "mods"));
  EXPECT_TRUE(fs::is_directory(game_ / "modpict"));
}

TEST_F(CatalogueToolTest, FailuresPrintTheErrorBoxText) {
  fs::create_directories(game_ / "downloads");
  // info.txt has five lines where six are needed: the version of the game is left out.
  ZipBuilder()
      .File("info.txt", InfoText({"short", "Short", "t", "a", "1"}))
      .Write(game_ / "downloads/short.mvmd");
  ToolRun shortinfo = Tool({"install", "downloads/short.mvmd"});
  EXPECT_EQ(shortinfo.exit_code, 1);
  EXPECT_EQ(shortinfo.out, "");
  EXPECT_EQ(shortinfo.err,
            "List index out of bounds (0)\nВ info.txt строк: 5, а нужно не "
            "меньше шести (имя файла, название, тип, автор, версия, версия "
            "игры).\n");

  ASSERT_EQ(Tool({"install", Package("ok", "Ok", "x")}).exit_code, 0);
  // The list can still be read, so the mod is there to be found; what fails is the writing. The
  // expected text ends with the system's own words for EACCES, taken from SystemReason so that the
  // test does not depend on their wording.
  fs::permissions(game_ / "modlist.ini", fs::perms::owner_read,
                  fs::perm_options::replace);
  ToolRun readonly = Tool({"mark", "Ok", "off"});
  EXPECT_EQ(readonly.exit_code, 1);
  EXPECT_EQ(readonly.err, "Unable to write to .\\modlist.ini.\n" +
                              SystemReason(EACCES) + "\n");
  // Given back its permissions so that clearing the temporary folder meets an ordinary file.
  fs::permissions(game_ / "modlist.ini", fs::perms::owner_all,
                  fs::perm_options::replace);
}

TEST_F(CatalogueToolTest, ApplyRebuildsGamedataInListOrder) {
  ASSERT_EQ(Tool({"install", Package("a", "First", "from first")}).exit_code,
            0);
  ASSERT_EQ(Tool({"install", Package("b", "Second", "from second")}).exit_code,
            0);
  // Without marked-only, apply runs unmarked mods too; that gamedata is filled all the same proves
  // it.
  ASSERT_EQ(Tool({"unmark-all"}).exit_code, 0);
  // No mod made this file, so it must not be in gamedata after the rebuild.
  game_.Write("gamedata/stale.txt", "gone after apply");
  ToolRun run = Tool({"apply"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Both mods copy to this path; the second in the list ran last and its content stays.
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "from second");
  EXPECT_FALSE(game_.Exists("gamedata/stale.txt"));
  // apply never starts the game, and says nothing of it.
  EXPECT_EQ(run.out, "");
}

TEST_F(CatalogueToolTest, ApplyFailureNamesTheModAndEndsWithTheMessage) {
  ASSERT_EQ(Tool({"install", Package("a", "First", "x")}).exit_code, 0);
  // The mod stays on the list while its package is gone, so the failure comes in ApplyMods when
  // the package is opened, before any script line. That is why the message says "its package" and
  // gives no line.
  fs::remove(game_ / "mods/a.mvmd");
  ToolRun run = Tool({"apply"});
  EXPECT_EQ(run.exit_code, 1);
  // The missing package itself, not the script it would have given.
  std::string message = "Cannot open file \"" +
                        testing::NativeBelow(game_.str(), "mods/a.mvmd") +
                        "\". No such file or directory.\n";
  EXPECT_EQ(run.err,
            "rebuilding gamedata: no record of an earlier launch\n"
            "mirvald-tool: mod 'First', its package:\n" +
                message);
}

// The steps build on the record that the first apply leaves: without it the second and third would
// not find gamedata up to date.
TEST_F(CatalogueToolTest, ApplySaysWhetherItRebuilt) {
  ASSERT_EQ(Tool({"install", Package("a", "First", "data")}).exit_code, 0);
  struct Step {
    std::vector<std::string> args;
    // Run just before the command, to change gamedata between two steps.
    std::function<void()> before;
    std::string err;  // "*" stands for where the user's files went
  };
  // launch repeats the check and then misses the game, which is not installed here. In the last
  // step a file that no mod made is enough to bring on a rebuild.
  const Step steps[] = {
      {{"apply"},
       [] {},
       "rebuilding gamedata: no record of an earlier launch\n"},
      {{"apply"}, [] {}, "gamedata is up to date\n"},
      {{"launch"},
       [] {},
       "gamedata is up to date\nФайл bin\\XR_3DA.exe не найден!\n"},
      {{"apply", "--full"},
       [] {},
       "rebuilding gamedata: a full rebuild was asked for\n"},
      {{"apply"},
       [this] { game_.Write("gamedata/config/mine.ltx", "my own"); },
       "rebuilding gamedata: gamedata was changed\n"
       "files of gamedata that mirvald did not make were moved to *\n"},
  };
  for (const Step& step : steps) {
    step.before();
    ToolRun run = Tool(step.args);
    std::string expected = step.err;
    // The name of the saved folder differs from run to run, so it is cut from the real output,
    // from the prefix to the end of the line, and put in place of the star before the texts are
    // compared.
    if (size_t star = expected.find('*'); star != std::string::npos) {
      const size_t at = run.err.find(".\\gamedata.saved\\");
      ASSERT_NE(at, std::string::npos) << run.err;
      const size_t end = run.err.find('\n', at);
      const std::string where = run.err.substr(at, end - at);
      expected.replace(star, 1, where);
      const std::string stamp = where.substr(17, where.size() - 18);
      EXPECT_EQ(game_.Read("gamedata.saved/" + stamp + "/config/mine.ltx"),
                "my own");
    }
    EXPECT_EQ(run.err, expected) << step.args.back();
    EXPECT_EQ(run.out, "") << step.args.back();
    // Holds after each step, whether gamedata was rebuilt or left alone.
    EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "data") << step.args.back();
  }
}

// Mods added at the end of the list run on top of the last launch's
// gamedata, unless a script of one would meet what the earlier mods left in
// .\temp: then gamedata is rebuilt, and the tool says why.
TEST_F(CatalogueToolTest, ApplyAddsModsOnTopOrSaysWhyNot) {
  // Reads a.ltx of .\temp, which only the earlier packages hold.
  const std::string reader = "downloads/c.mvmd";
  fs::create_directories(game_ / "downloads");
  ZipBuilder()
      .File("m/info.txt",
            InfoText({"c", "Third", "Тип", "Автор", "1.0", "1.0006"}))
      .File("m/main.patch",
            "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\c.ltx@0@\r\n")
      .Write(game_ / reader);
  struct Step {
    std::string package;  // installed first, when given
    std::string err;
    std::string a, c;  // gamedata\config\a.ltx and c.ltx after
  };
  // The calls of Package run while the table is built, so these packages lie in downloads from the
  // start; a mod is on the list only once the loop installs it. In the last row c.ltx holds
  // "second", as the a.ltx of Second had replaced that of First in .\temp.
  const Step steps[] = {
      {Package("a", "First", "first"),
       "rebuilding gamedata: no record of an earlier launch\n", "first", ""},
      {Package("b", "Second", "second"), "adding 1 mod to gamedata\n", "second",
       ""},
      {"", "gamedata is up to date\n", "second", ""},
      {reader,
       "rebuilding gamedata: the list of mods changed: the script of Third "
       "uses .\\temp\\a.ltx, which an earlier mod left there\n",
       "second", "second"},
  };
  for (const Step& step : steps) {
    if (!step.package.empty()) {
      ASSERT_EQ(Tool({"install", "-q", step.package}).exit_code, 0);
    }
    ToolRun run = Tool({"apply"});
    EXPECT_EQ(run.exit_code, 0) << step.package << "\n" << run.err;
    EXPECT_EQ(run.err, step.err) << step.package;
    EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), step.a) << step.package;
    // An empty c means that the step makes no claim about c.ltx.
    if (!step.c.empty()) {
      EXPECT_EQ(game_.Read("gamedata/config/c.ltx"), step.c) << step.package;
    }
  }
  // Two at once.
  ASSERT_EQ(Tool({"install", "-q", Package("d", "Fourth", "fourth")}).exit_code,
            0);
  ASSERT_EQ(Tool({"install", "-q", Package("e", "Fifth", "fifth")}).exit_code,
            0);
  ToolRun run = Tool({"apply"});
  EXPECT_EQ(run.err, "adding 2 mods to gamedata\n");
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "fifth");
  // On top of gamedata the player changed: it says that it rebuilds after
  // all, and where the player's file went.
  game_.Write("gamedata/config/mine.txt", "mine");
  ASSERT_EQ(Tool({"install", "-q", Package("f", "Sixth", "sixth")}).exit_code,
            0);
  ToolRun changed = Tool({"apply"});
  // Only the start is compared, because the name of the saved folder varies.
  EXPECT_TRUE(changed.err.starts_with(
      "adding 1 mod to gamedata\n"
      "rebuilding gamedata: gamedata was changed\n"
      "files of gamedata that mirvald did not make were moved to "
      ".\\gamedata.saved\\"))
      << changed.err;
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "sixth");
  EXPECT_FALSE(game_.Exists("gamedata/config/mine.txt"));
}

// gamedata is built before the game is looked for, so it is complete even though the first launch
// is refused with code 2.
TEST_F(CatalogueToolTest, LaunchStartsTheGameOrReportsItMissing) {
  ASSERT_EQ(Tool({"install", Package("a", "First", "data")}).exit_code, 0);
  ToolRun missing = Tool({"launch"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "rebuilding gamedata: no record of an earlier launch\n"
            "Файл bin\\XR_3DA.exe не найден!\n");
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "data");

  fs::path report = game_ / "started.txt";
  fs::create_directories(game_ / "bin");
  // Stands in for the game: when started, it writes the folder it runs in to the report.
  WriteFolderReporter(game_ / "bin/XR_3DA.exe", report);
  // With gamedata gone, the launch has to build it anew; the check of a.ltx below would otherwise
  // pass on the files of the first launch.
  fs::remove_all(game_ / "gamedata");
  ToolRun started = Tool({"launch"});
  EXPECT_EQ(started.exit_code, 0) << started.err;
  EXPECT_EQ(started.out, "");
  EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "data");
  // The game runs as a process of its own and may write its report after the tool has ended, so
  // the test waits for it.
  std::string folder = AwaitFile(report);
  ASSERT_FALSE(folder.empty());
  // Drops the last character of the report, which is no part of the path.
  folder.pop_back();
  // Compares canonical paths, since one folder can be spelled in several ways, for instance
  // through a symbolic link. The game must be started in bin, not in the game folder.
  EXPECT_EQ(fs::canonical(folder), fs::canonical(game_ / "bin"));
}

// apply and launch name the mod and the line of its script; under --strict
// a warning fails the command after every mod was applied, and launch then
// starts no game.
TEST_F(CatalogueToolTest, WarningsNameTheModAndStrictStartsNoGame) {
  fs::create_directories(game_ / "downloads");
  ZipBuilder()
      .File("info.txt",
            InfoText({"w", "\xCE\xF0\xF3\xE6\xE8\xE5", "t", "a", "1", "1"}))
      .File("main.patch",
            "CreateDir@.\\gamedata@\r\n"
            "MoveFile@.\\temp\\none.txt@.\\gamedata\\x.txt@\r\n")
      .Write(game_ / "downloads/w.mvmd");
  ASSERT_EQ(Tool({"install", "downloads/w.mvmd"}).exit_code, 0);
  // Comes after the mod with the warning: its a.ltx in gamedata proves that the run went on to the
  // end of the list.
  ASSERT_EQ(Tool({"install", Package("b", "Second", "from second")}).exit_code,
            0);
  fs::path report = game_ / "started.txt";
  fs::create_directories(game_ / "bin");
  WriteFolderReporter(game_ / "bin/XR_3DA.exe", report);
  const std::string warning =
      "Оружие/main.patch:2: warning: source '.\\temp\\none.txt' does not "
      "exist: nothing moved\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const Row rows[] = {
      {"apply", {"apply"}, 0, warning},
      {"apply --strict",
       {"apply", "--strict"},
       1,
       warning + "mirvald-tool: 1 warning under --strict\n"},
      {"launch --strict",
       {"launch", "--strict"},
       1,
       warning + "mirvald-tool: 1 warning under --strict\n"},
  };
  for (const Row& row : rows) {
    // Makes each row rebuild, so the script runs and warns again. Otherwise the plain apply would
    // be followed by runs whose only cause is --strict.
    fs::remove_all(game_ / "gamedata");
    ToolRun run = Tool(row.args);
    EXPECT_EQ(run.exit_code, row.exit_code) << row.name;
    // After the line that says why gamedata is rebuilt.
    EXPECT_TRUE(run.err.ends_with("\n" + row.err))
        << row.name << ": " << run.err;
    // Every mod was applied all the same.
    EXPECT_EQ(game_.Read("gamedata/config/a.ltx"), "from second") << row.name;
  }
  EXPECT_FALSE(game_.Exists("started.txt"));
  // A gamedata that is up to date hides no warning from --strict: every
  // script runs again.
  ToolRun skipped = Tool({"apply"});
  EXPECT_EQ(skipped.exit_code, 0);
  EXPECT_EQ(skipped.err, "gamedata is up to date\n");
  ToolRun strict = Tool({"apply", "--strict"});
  EXPECT_EQ(strict.exit_code, 1);
  // With --strict as the only cause, the first line names it in place of the usual reason.
  EXPECT_EQ(strict.err, "rebuilding gamedata: --strict runs every script\n" +
                            warning +
                            "mirvald-tool: 1 warning under --strict\n");
  // --full runs the scripts too, but without --strict the warning is only printed: the code is 0
  // and the game starts.
  ToolRun started = Tool({"launch", "--full"});
  EXPECT_EQ(started.exit_code, 0);
  EXPECT_TRUE(started.err.ends_with("\n" + warning)) << started.err;
  std::string folder = AwaitFile(report);
  ASSERT_FALSE(folder.empty());
  folder.pop_back();
  EXPECT_EQ(fs::canonical(folder), fs::canonical(game_ / "bin"));
}

}  // namespace
}  // namespace mirvald
