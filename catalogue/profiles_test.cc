/*
 * Runs the profile operations against real temporary game folders and checks the bytes and files
 * they leave. Summary reduces a folder to one string per profile, built from ListProfiles and
 * ProfileListText, so one comparison covers names, order, the active mark and the lists. The first
 * tests cover names and the ordinary life of a profile, later ones refusals and file name clashes.
 * The last ones write mirvald.ini, modlist.ini and profile files by hand in the state a killed
 * switch leaves, then let FinishProfileSwitch work on them.
 */
#include "catalogue/profiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/game_settings.h"
#include "formats/ini_file.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::Listing;
using testing::TempDir;

// The two lists differ in line ends, and the second starts with a comment line. An operation that
// parsed a list and wrote it out again, instead of carrying its bytes over, would show up in the
// comparisons.
constexpr char kListA[] = "[Alpha]\r\nEnabled=1\r\nModFName=alpha\r\n";
constexpr char kListB[] = "; kept\n[Beta]\nEnabled=0\nModFName=beta\n";

// Names and lists of every profile, the active one first with "*".
std::vector<std::string> Summary(const GameFolder& dir) {
  std::vector<std::string> out;
  for (const Profile& p : ListProfiles(dir)) {
    // An empty list leaves nothing after the colon and blank, as in "Second: ".
    out.push_back((p.active ? "*" : "") + p.name + ": " +
                  ProfileListText(dir, p));
  }
  return out;
}

class ProfilesTest : public ::testing::Test {
 protected:
  // dir_ is built from the path of game_, so game_ has to stay declared first: members are
  // initialised in order of declaration, whatever this list says.
  ProfilesTest() : dir_(game_.str()) {}
  TempDir game_;
  GameFolder dir_;
};

// Only a last dot or blank is escaped, so ".." keeps its first dot and becomes ".%2E". In the last
// row 79 letters leave one byte of the 80, and the two-byte "я" does not fit, so it is dropped
// whole instead of being split.
TEST(ProfileNamesTest, FileStems) {
  const struct {
    const char* name;
    std::string profile;
    std::string stem;
  } rows[] = {
      {"plain", "Основной", "Основной"},
      {"separators and wildcards", "a/b\\c*?", "a%2Fb%5Cc%2A%3F"},
      {"reserved characters", "<x>:\"|", "%3Cx%3E%3A%22%7C"},
      {"percent itself", "100%", "100%25"},
      {"final dot", "v1.", "v1%2E"},
      {"final blank", "v1 ", "v1%20"},
      {"device name", "con", "_con"},
      {"device name with extension", "NUL.txt", "_NUL.txt"},
      {"numbered device", "Com7", "_Com7"},
      {"not a device", "console", "console"},
      {"dots only", "..", ".%2E"},
      {"cut on a whole character", std::string(79, 'a') + "яя",
       std::string(79, 'a')},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ProfileFileStem(row.profile), row.stem) << row.name;
  }
  // A leading blank makes a name unusable here because this check does not trim; callers do that
  // first. The 200 and 201 byte rows stand on either side of kMaxProfileName.
  const struct {
    std::string name;
    bool usable;
  } names[] = {
      {"Основной", true},
      {"a b", true},
      {"\"quoted\"", true},
      {"", false},
      {" lead", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {"\xC0\xC1 not utf-8", false},
      {std::string(200, 'x'), true},
      {std::string(201, 'x'), false},
  };
  for (const auto& row : names) {
    EXPECT_EQ(UsableProfileName(row.name), row.usable) << row.name;
  }
}

// With neither mirvald.ini nor modlist.ini there is still one active profile, under the default
// name and with an empty list. Writing modlist.ini alone gives that same profile its contents.
TEST_F(ProfilesTest, AFolderWithoutProfilesHasTheDefaultOne) {
  EXPECT_EQ(Summary(dir_), std::vector<std::string>{"*Основной: "});
  game_.Write("modlist.ini", kListA);
  EXPECT_EQ(Summary(dir_),
            std::vector<std::string>{std::string("*Основной: ") + kListA});
}

TEST_F(ProfilesTest, CreateSwitchRenameDelete) {
  game_.Write("modlist.ini", kListA);
  ASSERT_EQ(CreateProfile(dir_, "Second", false), ProfileRefusal::kDone);
  // The blanks around the name are dropped before it is stored, so the profile is listed as "Copy"
  // below.
  ASSERT_EQ(CreateProfile(dir_, " Copy ", true), ProfileRefusal::kDone);
  EXPECT_EQ(Summary(dir_), (std::vector<std::string>{
                               std::string("*Основной: ") + kListA,
                               std::string("Copy: ") + kListA, "Second: "}));
  // Gives the inactive profile a list of its own, so that the switch below has something to bring
  // in that differs from the active list.
  ASSERT_EQ(ReplaceProfileList(dir_, "second", kListB), ProfileRefusal::kDone);

  ASSERT_EQ(SwitchProfile(dir_, "SECOND"), ProfileRefusal::kDone);
  EXPECT_EQ(game_.Read("modlist.ini"), kListB);
  // The active name is spelled as it was created, not as the caller of SwitchProfile typed it.
  EXPECT_EQ(ActiveProfile(dir_), "Second");
  EXPECT_EQ(Summary(dir_),
            (std::vector<std::string>{std::string("*Second: ") + kListB,
                                      std::string("Copy: ") + kListA,
                                      std::string("Основной: ") + kListA}));
  // The switch leaves no note and no copy of the active list behind.
  EXPECT_EQ(TIniFile(dir_, ".\\mirvald.ini")
                .ReadString(kProfilesSection, kSwitchingKey, "<none>"),
            "<none>");
  // Second.ini is gone because its list now lives in modlist.ini, while the profile that was
  // active has gained a file. There is one file per inactive profile, before and after a switch.
  EXPECT_EQ(Listing(game_ / "profiles"),
            (std::vector<std::string>{"Copy.ini", "Основной.ini"}));

  // Renaming the active one renames it in mirvald.ini; another one keeps
  // its file under its new name.
  ASSERT_EQ(RenameProfile(dir_, "second", "'Quoted"), ProfileRefusal::kDone);
  // The slash cannot stand in a file name, so the name listed below has to come from the record
  // inside the file.
  ASSERT_EQ(RenameProfile(dir_, "Основной", "Первый / 1"),
            ProfileRefusal::kDone);
  // A change of letter case alone must pass, although a lookup of the new name finds this very
  // profile.
  ASSERT_EQ(RenameProfile(dir_, "copy", "COPY"), ProfileRefusal::kDone);
  EXPECT_EQ(Summary(dir_),
            (std::vector<std::string>{std::string("*'Quoted: ") + kListB,
                                      std::string("COPY: ") + kListA,
                                      std::string("Первый / 1: ") + kListA}));
  // Switching away moves the name 'Quoted from mirvald.ini into the record of a saved file, and
  // the next switch has to find it there. The lone leading quote must survive both.
  ASSERT_EQ(SwitchProfile(dir_, "первый / 1"), ProfileRefusal::kDone);
  EXPECT_EQ(game_.Read("modlist.ini"), kListA);
  ASSERT_EQ(SwitchProfile(dir_, "'quoted"), ProfileRefusal::kDone);
  EXPECT_EQ(game_.Read("modlist.ini"), kListB);

  ASSERT_EQ(DeleteProfile(dir_, "copy"), ProfileRefusal::kDone);
  EXPECT_EQ(Summary(dir_),
            (std::vector<std::string>{std::string("*'Quoted: ") + kListB,
                                      std::string("Первый / 1: ") + kListA}));
}

TEST_F(ProfilesTest, RefusalsChangeNothing) {
  game_.Write("modlist.ini", kListA);
  ASSERT_EQ(CreateProfile(dir_, "Other", false), ProfileRefusal::kDone);
  // Taken once after the set-up and compared after every row. The rows share one folder, so a
  // change made by one of them also fails those after it.
  const std::vector<std::string> before = testing::Tree(game_.path());
  const struct {
    const char* name;
    // Held as a function so that the operation runs in the loop, after the snapshot, and not while
    // the table is built.
    std::function<ProfileRefusal()> act;
    ProfileRefusal expected;
  } rows[] = {
      {"new, name of the active one in other letters",
       [&] { return CreateProfile(dir_, "основной", true); },
       ProfileRefusal::kExists},
      {"new, name taken", [&] { return CreateProfile(dir_, "other", false); },
       ProfileRefusal::kExists},
      {"new, empty name", [&] { return CreateProfile(dir_, "  ", false); },
       ProfileRefusal::kBadName},
      {"new, control character",
       [&] { return CreateProfile(dir_, "a\x01", false); },
       ProfileRefusal::kBadName},
      {"switch to none", [&] { return SwitchProfile(dir_, "none"); },
       ProfileRefusal::kMissing},
      {"switch to the active one",
       [&] { return SwitchProfile(dir_, "Основной"); }, ProfileRefusal::kDone},
      {"rename none", [&] { return RenameProfile(dir_, "none", "x"); },
       ProfileRefusal::kMissing},
      {"rename onto another",
       [&] { return RenameProfile(dir_, "other", "Основной"); },
       ProfileRefusal::kExists},
      {"rename to a bad name", [&] { return RenameProfile(dir_, "other", ""); },
       ProfileRefusal::kBadName},
      {"delete the active one", [&] { return DeleteProfile(dir_, "Основной"); },
       ProfileRefusal::kIsActive},
      {"delete none", [&] { return DeleteProfile(dir_, "none"); },
       ProfileRefusal::kMissing},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.act(), row.expected) << row.name;
    EXPECT_EQ(testing::Tree(game_.path()), before) << row.name;
  }
}

// Both long names have 81 bytes and differ only in the last, so they cut to the same 80-byte stem
// and the second file gets " (2)". The profiles stay distinct because their full names are kept in
// the records.
TEST_F(ProfilesTest, FileNamesNeverClash) {
  // Two names of one stem (cut at 80 bytes), and a file that holds no
  // record (named after the file: a list copied into the folder by hand).
  const std::string stem(80, 'x');
  game_.Write("profiles/hand made.ini", kListB);
  ASSERT_EQ(CreateProfile(dir_, stem + "1", false), ProfileRefusal::kDone);
  ASSERT_EQ(CreateProfile(dir_, stem + "2", false), ProfileRefusal::kDone);
  // The " (2)" file sorts first since a blank comes before a dot.
  EXPECT_EQ(Listing(game_ / "profiles"),
            (std::vector<std::string>{"hand made.ini", stem + " (2).ini",
                                      stem + ".ini"}));
  std::vector<std::string> names;
  for (const Profile& p : ListProfiles(dir_)) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Основной", "hand made",
                                             stem + "1", stem + "2"}));
  // A file without a record is all list: its bytes, the leading comment line included, become
  // modlist.ini unchanged.
  ASSERT_EQ(SwitchProfile(dir_, "hand made"), ProfileRefusal::kDone);
  EXPECT_EQ(game_.Read("modlist.ini"), kListB);
}

// The states a switch from A to B passes through, as a kill leaves them, and
// what FinishProfileSwitch makes of each.
TEST_F(ProfilesTest, FinishingASwitchFromEachStep) {
  const std::string record_a = "[MirvaldProfile]\r\nName=\"A\"\r\n";
  const std::string record_b = "[MirvaldProfile]\r\nName=\"B\"\r\n";
  // The rows follow the order of the switch. While Active is still A, the switch is undone: the
  // Saving note goes, and so does the copy A.ini if it was written. Once Active is B, it is
  // carried through: B.ini is taken into modlist.ini and removed. If B.ini is already gone, its
  // list is in place and only the note is left to clear.
  const struct {
    const char* name;
    std::string settings;
    std::string modlist;
    std::vector<std::pair<std::string, std::string>> files;
    // The profile expected to be active afterwards, which is also the one that settings names.
    std::string active;
  } rows[] = {
      {"before the first step",
       "[profiles]\r\nActive=A\r\n",
       kListA,
       {{"B.ini", record_b + kListB}},
       "A"},
      {"saving noted",
       "[profiles]\r\nActive=A\r\nSaving=.\\profiles\\A.ini\r\n",
       kListA,
       {{"B.ini", record_b + kListB}},
       "A"},
      {"the active list saved",
       "[profiles]\r\nActive=A\r\nSaving=.\\profiles\\A.ini\r\n",
       kListA,
       {{"A.ini", record_a + kListA}, {"B.ini", record_b + kListB}},
       "A"},
      {"B named active",
       "[profiles]\r\nActive=B\r\nSwitching=.\\profiles\\B.ini\r\n",
       kListA,
       {{"A.ini", record_a + kListA}, {"B.ini", record_b + kListB}},
       "B"},
      {"B's list in place",
       "[profiles]\r\nActive=B\r\nSwitching=.\\profiles\\B.ini\r\n",
       kListB,
       {{"A.ini", record_a + kListA}, {"B.ini", record_b + kListB}},
       "B"},
      {"B's file removed",
       "[profiles]\r\nActive=B\r\nSwitching=.\\profiles\\B.ini\r\n",
       kListB,
       {{"A.ini", record_a + kListA}},
       "B"},
  };
  for (const auto& row : rows) {
    // Each row gets its own folder, so files left by one state cannot reach the next.
    TempDir game;
    GameFolder dir(game.str());
    game.Write("mirvald.ini", row.settings);
    game.Write("modlist.ini", row.modlist);
    for (const auto& [file, bytes] : row.files) {
      game.Write("profiles/" + file, bytes);
    }
    // Listing alone already shows each profile once and whole.
    const std::vector<std::string> expected =
        row.active == "A"
            ? std::vector<std::string>{std::string("*A: ") + kListA,
                                       std::string("B: ") + kListB}
            : std::vector<std::string>{std::string("*B: ") + kListB,
                                       std::string("A: ") + kListA};
    FinishProfileSwitch(dir);
    EXPECT_EQ(Summary(dir), expected) << row.name;
    // Only the inactive profile may keep a file; a second one would list the active profile twice.
    EXPECT_EQ(Listing(game / "profiles"),
              std::vector<std::string>{row.active == "A" ? "B.ini" : "A.ini"})
        << row.name;
    // The default coming back means that no value was found, so neither note remains to be acted
    // on at the next start.
    for (std::string_view key : {kSwitchingKey, kSavingKey}) {
      EXPECT_EQ(TIniFile(dir, ".\\mirvald.ini")
                    .ReadString(kProfilesSection, key, "<none>"),
                "<none>")
          << row.name << ": " << key;
    }
    // Start-up finishes it too.
    CreateWorkFolders(dir);
    // The switch is complete by now, so this also holds start-up to leaving a finished folder as
    // it is.
    EXPECT_EQ(Summary(dir), expected) << row.name;
  }
}

TEST_F(ProfilesTest, ASwitchNoteNeverTakesInAnotherProfile) {
  // The note names a file that now holds some other profile: it is dropped.
  game_.Write("mirvald.ini",
              "[profiles]\r\nActive=B\r\nSwitching=.\\profiles\\C.ini\r\n");
  game_.Write("modlist.ini", kListB);
  game_.Write("profiles/C.ini",
              std::string("[MirvaldProfile]\r\nName=C\r\n") + kListA);
  FinishProfileSwitch(dir_);
  // Active says B but the record in C.ini says C, so the file is not the one the switch was taking
  // in. B keeps its list and C its file.
  EXPECT_EQ(Summary(dir_),
            (std::vector<std::string>{std::string("*B: ") + kListB,
                                      std::string("C: ") + kListA}));
  // A note that leads out of .\profiles\ is dropped as well.
  game_.Write("mirvald.ini",
              "[profiles]\r\nActive=B\r\nSwitching=.\\profiles\\..\\x.ini\r\n");
  FinishProfileSwitch(dir_);
  EXPECT_EQ(game_.Read("modlist.ini"), kListB);
}

}  // namespace
}  // namespace mirvald
