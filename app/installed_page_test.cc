// The installed-mods page: the list's click, the details, the tool buttons.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "app/gif_view.h"
#include "app/program_files.h"
#include "app/test_gif.h"
#include "catalogue/catalogue.h"
#include "formats/ini_file.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::FormTest;
using testing::PackageSpec;
using Kind = testing::ScriptedDialogs::Kind;

// Drives the installed-mods page with mouse and key events and compares what the widgets show,
// what modlist.ini holds and which dialogs were recorded. Entries come from packages built by Mod
// or from a catalogue written by hand; a click on an entry then stores its mark and fills labels,
// picture and description, in that order, so a failure leaves the later parts as they were. Tests
// that loop over cases destroy the form, clear the catalogue and call Start again.
// ProgramFilesTest needs no form and checks only the search for the placeholder picture.
constexpr const char* kScript = "CreateDir@.\\gamedata@\r\n";

class InstalledPageTest : public FormTest {
 protected:
  void SetUp() override {
    dir.Write("noimg.gif", testing::ReadBytes(std::string(MIRVALD_SOURCE_DIR) +
                                              "/res/noimg.gif"));
  }

  // The stored value of a key, or "<none>".
  std::string Stored(const std::string& section, const std::string& key) {
    // Reads the file afresh on each call, so a mark that is only toggled on screen does not appear
    // here. The fallback text tells a key that is absent from one with an empty value, and a
    // removed section gives it too.
    GameFolder game(dir.str());
    TIniFile ini(game, ".\\modlist.ini");
    return ini.ReadString(section, key, "<none>");
  }

  // The order is author, mod version, game version, type. It differs from the info lines in Mod,
  // where the type comes before the author.
  std::vector<std::string> Labels() const {
    return {form->spSkinStdLabel14->text().toStdString(),
            form->spSkinStdLabel15->text().toStdString(),
            form->spSkinStdLabel16->text().toStdString(),
            form->spSkinStdLabel20->text().toStdString()};
  }
  std::string Description() const {
    return form->spSkinMemo22->toPlainText().toStdString();
  }

  // The file name and the title are both set to name, so one word finds the entry, its section,
  // its package and its picture. The other fields get a prefix, as in "valpha" for the version and
  // "galpha" for the game version, so that swapped fields show up.
  PackageSpec Mod(const std::string& name, const std::string& author,
                  std::vector<std::string> description = {}) {
    PackageSpec desc{
        {name, name, "type " + name, author, "v" + name, "g" + name},
        {{"main.patch", kScript}}};
    // The description starts at the seventh info line, behind the six fixed ones.
    for (std::string& line : description) desc.info.push_back(line);
    return desc;
  }
};

TEST_F(InstalledPageTest, EmptyListDoesNothing) {
  Start();
  ASSERT_EQ(list()->count(), 0);
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::keyClick(list(), Qt::Key_Down);
  // With no entries there is nothing to mark, invert or delete, so these buttons must not even
  // create a catalogue. The install button is left out because it opens a dialog.
  for (QToolButton* button :
       {form->spSkinSpeedButton2, form->spSkinSpeedButton3,
        form->spSkinSpeedButton4, form->spSkinSpeedButton5}) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_FALSE(dir.Exists("modlist.ini"));
  EXPECT_EQ(list()->count(), 0);
  EXPECT_FALSE(form->RxGIFAnimator1->has_picture());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InstalledPageTest, ClickShowsTheDetailsAndStoresTheMark) {
  Start();
  // The size of 30 x 20 sets this picture apart from the placeholder, so the check on the shown
  // image cannot pass by accident.
  const std::string picture = testing::SolidGif(30, 20, 0x00FF00);
  PackageSpec desc = Mod("alpha", "Автор", {"первая строка", "вторая строка"});
  desc.files.push_back({"preview.gif", picture});
  Install("alpha.mvmd", desc);
  ASSERT_EQ(list()->count(), 1);
  ASSERT_EQ(list()->SelectedRow(), -1);

  ClickEntry(0);
  EXPECT_EQ(list()->SelectedRow(), 0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Автор", "valpha", "galpha",
                                                "type alpha"}));
  // Each description line from the package ends with a line break, the last one included.
  EXPECT_EQ(Description(), "первая строка\nвторая строка\n");
  // The picture is stored under the mod's file name, not as preview.gif.
  EXPECT_EQ(form->RxGIFAnimator1->file(), Native("modpict/alpha.gif"));
  EXPECT_EQ(form->RxGIFAnimator1->current_image().size(), QSize(30, 20));
  EXPECT_EQ(Stored("alpha", "Enabled"), "1");
  EXPECT_TRUE(dialogs.shown.empty());
}

// A description holding Windows paths is shown as written, whether the
// catalogue was written by hand, by this program, or by its earlier
// version.
TEST_F(InstalledPageTest, DescriptionsWithBackslashesAreShownAsWritten) {
  // In the file the first entry has single backslashes, and decoding them would turn the \n of
  // \new_weapons into a line break. The second has doubled backslashes and spells its breaks as
  // \r\n in plain characters, so it has to be decoded to read properly.
  dir.Write("modlist.ini",
            "[By hand]\r\nEnabled=1\r\nModFName=hand\r\n"
            "Description=see gamedata\\config\\new_weapons.ltx\r\n"
            "[Earlier version]\r\nEnabled=1\r\nModFName=old\r\n"
            "Description=see gamedata\\\\config\\\\a.ltx\\r\\nline two\\r\\n"
            "\r\n");
  Start();
  // The third entry is stored by the program itself. Its second line begins with a backslash and
  // an n as two characters, which must come back as such and not as a break.
  Install("weapons.mvmd",
          Mod("weapons", "author",
              {"see gamedata\\config\\new_weapons.ltx", "\\n is no break"}));
  ASSERT_EQ(list()->count(), 3);
  struct Row {
    int entry;
    std::string shown;
  };
  const Row rows[] = {
      {0, "see gamedata\\config\\new_weapons.ltx"},
      {1, "see gamedata\\config\\a.ltx\nline two\n"},
      {2, "see gamedata\\config\\new_weapons.ltx\n\\n is no break\n"},
  };
  for (const Row& row : rows) {
    ClickEntry(row.entry);
    EXPECT_EQ(Description(), row.shown) << "entry " << row.entry;
  }
  // What the user typed stays when the next mod has no Description, also
  // when it holds backslashes.
  dir.Write("modlist.ini", Ini() + "[Bare]\r\nModFName=bare\r\n");
  // The section was added to the file directly, so the list has to be refilled before row 3
  // exists. Bare comes last because it was appended.
  form->RefreshModList();
  ClickEntry(0);
  // The box receives backslashes as plain characters. Decoding its text on the next click would
  // turn the \n of \new into a break.
  form->spSkinMemo22->setPlainText("typed C:\\new\\r\\n");
  ClickEntry(3);
  EXPECT_EQ(Description(), "typed C:\\new\\r\\n");
  EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(InstalledPageTest, MissingPictureShowsThePlaceholder) {
  Start();
  Install("plain.mvmd", Mod("plain", "a"));
  ClickEntry(0);
  // The package had no preview, so the handler finds no modpict/plain.gif and turns to the picture
  // written by SetUp.
  EXPECT_EQ(form->RxGIFAnimator1->file(), Native("noimg.gif"));
  EXPECT_TRUE(form->RxGIFAnimator1->has_picture());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InstalledPageTest, PlaceholderOfTheProgramWhenTheGameFolderHasNone) {
  // The program's own picture lies outside the game folder; a 3 x 2 GIF
  // tells it from the game folder's 145 x 145 one.
  testing::TempDir program;
  program.Write("share/noimg.gif", testing::SolidGif(3, 2, 0x00FF00));
  const std::string fallback = (program / "share/noimg.gif").string();
  const struct {
    const char* name;
    bool game_has_one;
    std::string file;
  } rows[] = {
      {"game folder's own first", true, Native("noimg.gif")},
      {"the program's when the game folder has none", false, fallback},
  };
  // The order of the rows matters: the second one deletes noimg.gif from the game folder, and
  // nothing puts it back.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    form.reset();
    // Without this the second pass would install a mod that is already listed, which is refused.
    fs::remove_all(dir / "modlist.ini");
    if (!row.game_has_one) fs::remove(dir / "noimg.gif");
    Start();
    // The fallback belongs to the form, so it has to be set again after each Start and before the
    // click that needs it.
    form->SetPlaceholderFallback(fallback);
    Install("plain.mvmd", Mod("plain", "a"));
    ClickEntry(0);
    EXPECT_EQ(form->RxGIFAnimator1->file(), row.file);
    EXPECT_TRUE(form->RxGIFAnimator1->has_picture());
    EXPECT_TRUE(dialogs.shown.empty());
  }
}

TEST(ProgramFilesTest, PlaceholderBesideTheProgramOrInItsDataFolder) {
  namespace fs = std::filesystem;
  testing::TempDir root;
  // The data folder is given relative to the program's folder. Normalising the joined path makes
  // it comparable with bin and with the path that the search returns.
  const fs::path bin = root / "bin";
  const fs::path data =
      (bin / std::string(DataFolderFromProgram())).lexically_normal();
  fs::create_directories(bin);
  EXPECT_EQ(FindProgramPlaceholder(bin.string()), "") << "none there";

  // Write takes a path below the root, so the full data path is cut down to its part under the
  // root first.
  root.Write((data / "noimg.gif").lexically_relative(root.path()).string(),
             "GIF89a");
  EXPECT_EQ(FindProgramPlaceholder(bin.string()),
            (data / "noimg.gif").string());

  // Where the data folder is the program's own folder both candidates are the same file, and there
  // is no order between them to test.
  if (data != bin) {
    root.Write("bin/noimg.gif", "GIF89a");
    EXPECT_EQ(FindProgramPlaceholder(bin.string()),
              (bin / "noimg.gif").string())
        << "beside the program first";
  }
  // A folder of that name is no picture.
  fs::remove(bin / "noimg.gif");
  // If both folders are the same the file is already gone, and remove then returns false without
  // an error.
  fs::remove(data / "noimg.gif");
  // A check for mere existence would accept this directory, so the search has to ask for a file.
  fs::create_directories(data / "noimg.gif");
  EXPECT_EQ(FindProgramPlaceholder(bin.string()), "");
}

TEST_F(InstalledPageTest, UnreadablePictureEndsInTheErrorBox) {
  struct Case {
    const char* name;
    std::string picture;  // modpict/bad.gif; empty: none
    bool keep_placeholder;
    std::string error;
  };
  // The case that deletes the placeholder comes last, since it is not restored. With no picture,
  // no placeholder and no fallback set, the handler still tries noimg.gif, and the error names
  // that path.
  const Case cases[] = {
      {"not a GIF", "<html>error page</html>", true,
       ErrorBoxText("Unknown GIF version")},
      {"no placeholder", "", false,
       ErrorBoxText("Cannot open file \"" + Native("noimg.gif") + "\". " +
                    SystemReason(ENOENT))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.reset();
    dialogs.shown.clear();
    fs::remove_all(dir / "modlist.ini");
    // A bad.gif left from the first case would be found in the second, which would then fail for
    // the wrong reason.
    fs::remove_all(dir / "modpict");
    if (!c.keep_placeholder) fs::remove(dir / "noimg.gif");
    Start();
    Install("good.mvmd", Mod("good", "good author", {"good text"}));
    Install("bad.mvmd", Mod("bad", "bad author", {"bad text"}));
    // Gives the first click a valid picture, so that there is a known one to keep when the second
    // click fails.
    dir.Write("modpict/good.gif", testing::SolidGif(2, 2, 0x0000FF));
    if (!c.picture.empty()) dir.Write("modpict/bad.gif", c.picture);
    ClickEntry(0);
    // Typed after the first click, this text differs from both descriptions. It survives only if
    // the failing picture load ends the handler before the description is shown.
    form->spSkinMemo22->setPlainText("typed");
    ClickEntry(1);
    EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{c.error});
    // Mark and labels were updated before the picture; the text box kept
    // its text.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"bad author", "vbad", "gbad",
                                                  "type bad"}));
    EXPECT_EQ(Description(), "typed");
    // The view keeps the picture it showed.
    EXPECT_EQ(form->RxGIFAnimator1->file(), Native("modpict/good.gif"));
    // The mark is written before the picture is loaded, so the failure does not undo it.
    EXPECT_EQ(Stored("bad", "Enabled"), "1");
  }
}

TEST_F(InstalledPageTest, MissingKeysKeepTheValuesShown) {
  // The three sections cover all keys present, nearly all keys absent, and keys present without a
  // value. They are written before Start, so the list is filled from them.
  dir.Write("modlist.ini",
            "[full]\r\nEnabled=1\r\nModFName=full\r\nModType=T\r\n"
            "ModAuthor=A\r\nModVer=V\r\nGameVer=G\r\nDescription=D\r\n"
            "[bare]\r\nModFName=bare\r\n"
            "[cleared]\r\nEnabled=1\r\nModAuthor=\r\nDescription=\r\n");
  Start();
  ClickEntry(0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"A", "V", "G", "T"}));
  EXPECT_EQ(Description(), "D");
  // The user types into the box; a mod without Description keeps it.
  form->spSkinMemo22->setPlainText("typed\nby hand");
  // This mod has no author, versions or type of its own, so the labels go on showing those of the
  // mod clicked before.
  ClickEntry(1);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"A", "V", "G", "T"}));
  EXPECT_EQ(Description(), "typed\nby hand");
  // The shown mark was written into a new Enabled key.
  EXPECT_EQ(Stored("bare", "Enabled"), "1");
  // Present but empty values clear their fields.
  ClickEntry(2);
  // Only the author is present and empty, so only that label is cleared; V, G and T still come
  // from the first click.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"", "V", "G", "T"}));
  EXPECT_EQ(Description(), "");
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InstalledPageTest, MarkBoxPressTogglesAndTheReleaseStoresIt) {
  Start();
  Install("a.mvmd", Mod("a", "x"));
  Install("b.mvmd", Mod("b", "y"));
  ASSERT_TRUE(list()->IsMarked(0));

  // The press alone toggles the mark and writes nothing.
  QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, MarkBox(0));
  EXPECT_FALSE(list()->IsMarked(0));
  EXPECT_EQ(Stored("a", "Enabled"), "1");
  // No entry has been clicked so far, so the labels are still empty.
  EXPECT_EQ(Labels()[0], "");
  // The release brings the click, which stores the mark as shown.
  QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, MarkBox(0));
  // The handler writes the mark as it stands at the release, which is already unmarked, and does
  // not toggle it a second time.
  EXPECT_EQ(Stored("a", "Enabled"), "0");
  EXPECT_EQ(Labels()[0], "x");

  // A press on the text does not toggle; the click stores the mark anyway.
  ClickEntry(1);
  EXPECT_TRUE(list()->IsMarked(1));
  EXPECT_EQ(Stored("b", "Enabled"), "1");
  // A second toggle back.
  ClickMarkBox(0);
  EXPECT_TRUE(list()->IsMarked(0));
  EXPECT_EQ(Stored("a", "Enabled"), "1");
}

TEST_F(InstalledPageTest, KeyboardSelectionClicksSpaceDoesNot) {
  Start();
  Install("a.mvmd", Mod("a", "first"));
  Install("b.mvmd", Mod("b", "second"));
  list()->setFocus();
  // Nothing is selected at first, so the first Down goes to row 0 and counts as a click on it.
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(list()->SelectedRow(), 0);
  EXPECT_EQ(Labels()[0], "first");
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(list()->SelectedRow(), 1);
  EXPECT_EQ(Labels()[0], "second");

  // Space toggles the shown mark only.
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_FALSE(list()->IsMarked(1));
  EXPECT_EQ(Stored("b", "Enabled"), "1");
  // The next click on the entry stores it.
  QTest::keyClick(list(), Qt::Key_Up);
  // Going up to a and back selects b anew, and that click stores the unmarked state left by Space.
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(Stored("b", "Enabled"), "0");

  // A toggle by Space is lost when the list is rebuilt first.
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_TRUE(list()->IsMarked(1));
  // At this point b is marked on screen but stored as 0. The refill reads the stored value, so the
  // entry becomes unmarked again and the selection is dropped.
  form->RefreshModList();
  EXPECT_FALSE(list()->IsMarked(1));
  EXPECT_EQ(list()->SelectedRow(), -1);
}

TEST_F(InstalledPageTest, MarkUnmarkAndInvert) {
  Start();
  for (const char* name : {"a", "b", "c"}) {
    Install(std::string(name) + ".mvmd", Mod(name, name));
  }
  struct Step {
    const char* name;
    QToolButton* button;
    std::vector<bool> shown_before;  // set on the list before the click
    std::vector<std::string> stored;
  };
  // The table holds button pointers taken from the current form, so it can be built only after
  // Start.
  const Step steps[] = {
      {"unmark all",
       form->spSkinSpeedButton4,
       {true, false, true},
       {"0", "0", "0"}},
      {"mark all",
       form->spSkinSpeedButton3,
       {false, false, false},
       {"1", "1", "1"}},
      // Shown marks that differ from the stored ones (toggled by Space):
      // invert writes the opposite of what is shown.
      {"invert",
       form->spSkinSpeedButton5,
       {true, false, true},
       {"0", "1", "0"}},
  };
  for (const Step& step : steps) {
    // Comes before the marks are set, because this click stores the mark of row 1 as shown. It
    // also puts the author "b" in the label, which must outlast the refill.
    ClickEntry(1);
    for (int row = 0; row < 3; ++row) {
      // Changes the screen only. For the invert step the file holds 1, 1, 1 while 1, 0, 1 is
      // shown, and the result must be 0, 1, 0; inverting the stored values would give 0, 0, 0.
      list()->SetMarked(row, step.shown_before[static_cast<size_t>(row)]);
    }
    QTest::mouseClick(step.button, Qt::LeftButton);
    for (int row = 0; row < 3; ++row) {
      const std::string name = list()->EntryName(row);
      EXPECT_EQ(Stored(name, "Enabled"), step.stored[static_cast<size_t>(row)])
          << step.name << " " << name;
      EXPECT_EQ(list()->IsMarked(row),
                step.stored[static_cast<size_t>(row)] == "1")
          << step.name << " " << name;
    }
    // Rebuilt: nothing selected, the details stay.
    EXPECT_EQ(list()->SelectedRow(), -1) << step.name;
    EXPECT_EQ(Labels()[0], "b") << step.name;
  }
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InstalledPageTest, CatalogueThatCannotBeWrittenStopsTheClick) {
  Start();
  PackageSpec first = Mod("first", "one", {"first text"});
  // The first mod gets a picture of its own, so that a switch to the placeholder by the second
  // click would be noticed.
  first.files.push_back({"preview.gif", testing::SolidGif(6, 6, 0xFF0000)});
  Install("first.mvmd", first);
  Install("second.mvmd", Mod("second", "two", {"second text"}));
  ClickEntry(0);
  ASSERT_EQ(Labels()[0], "one");
  // The full text is kept to show that the refused write leaves the file exactly as it was.
  const std::string before = Ini();
  // A read-only catalogue refuses every write.
  fs::permissions(dir / "modlist.ini", fs::perms::owner_read);

  // The press on the mark box changes the mark, so the click has to write.
  ClickMarkBox(1);
  // The system's reason on the second line.
  EXPECT_EQ(dialogs.Errors(),
            std::vector<std::string>{ErrorBoxText("Unable to write to "
                                                  ".\\modlist.ini") +
                                     "\n" + SystemReason(EACCES)});
  // No details of the second mod are shown.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"one", "vfirst", "gfirst",
                                                "type first"}));
  // Writing the mark is the first step of the click that touches the catalogue, so its failure
  // comes before labels, picture and description are filled. All three still belong to the first
  // mod.
  EXPECT_EQ(Description(), "first text\n");
  EXPECT_EQ(form->RxGIFAnimator1->file(), Native("modpict/first.gif"));
  EXPECT_EQ(Ini(), before);
  // The selection was made by the list before the handler ran, so it stays on row 1 although the
  // details are those of row 0.
  EXPECT_EQ(list()->SelectedRow(), 1);
}

TEST_F(InstalledPageTest, FailedWriteOfTheMarksKeepsEarlierWritesAndTheList) {
  struct Case {
    const char* name;
    // A pointer to member is used because each case creates a new form; a plain button pointer
    // taken here would not outlive the reset.
    QToolButton* TForm1::*button;
    std::vector<bool> shown;
    std::vector<std::string> stored_before;  // of a and b
    std::vector<std::string> stored;         // of a and b afterwards
  };
  const Case cases[] = {
      {"mark all",
       &TForm1::spSkinSpeedButton3,
       {false, false, true},
       {"0", "0"},
       {"1", "1"}},
      {"unmark all",
       &TForm1::spSkinSpeedButton4,
       {true, true, false},
       {"1", "1"},
       {"0", "0"}},
      {"invert",
       &TForm1::spSkinSpeedButton5,
       {true, false, false},
       {"1", "0"},
       {"0", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.reset();
    dialogs.shown.clear();
    fs::remove(dir / "modlist.ini");
    Start();
    Install("a.mvmd", Mod("a", "x"));
    Install("b.mvmd", Mod("b", "y"));
    // A third entry whose section the profile file refuses (a line break in
    // the name): the writes for a and b come before its failure.
    list()->AddEntry("bad\r\nname", true);
    // Selects a row so that a refill, which drops the selection, can be noticed at the end. It has
    // to precede the direct writes below, since the click stores b's mark and would overwrite the
    // prepared value.
    ClickEntry(1);
    {
      // Sets the stored marks behind the form's back, so they differ from the expected result in
      // every case and an unwritten key would show.
      GameFolder game(dir.str());
      TIniFile ini(game, ".\\modlist.ini");
      ini.WriteString("a", "Enabled", c.stored_before[0]);
      ini.WriteString("b", "Enabled", c.stored_before[1]);
    }
    for (int row = 0; row < 3; ++row) {
      list()->SetMarked(row, c.shown[static_cast<size_t>(row)]);
    }
    // The member pointer picks the button on the current form. In the invert case 1 and 0 are
    // shown for a and b, so 0 and 1 are stored before the third entry fails. The failure leaves
    // the handler before it can refill the list.
    QTest::mouseClick(form.get()->*c.button, Qt::LeftButton);

    EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{ErrorBoxText(
                                    "Unable to write to .\\modlist.ini")});
    EXPECT_EQ(Stored("a", "Enabled"), c.stored[0]);
    EXPECT_EQ(Stored("b", "Enabled"), c.stored[1]);
    // The list was not rebuilt: the same entries, marks and selection.
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->EntryName(2), "bad\r\nname");
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(list()->IsMarked(row), c.shown[static_cast<size_t>(row)])
          << row;
    }
    EXPECT_EQ(list()->SelectedRow(), 1);
  }
}

TEST_F(InstalledPageTest, DeleteLeavesTheFilesAndReinstallAppends) {
  Start();
  PackageSpec first = Mod("first", "one");
  first.files.push_back({"preview.gif", testing::SolidGif(4, 4, 0xFF0000)});
  // The path is kept because the same package is installed twice, before and after the deletion.
  const std::string package = WritePackage("first.mvmd", first);
  form->InstallMod(package);
  Install("second.mvmd", Mod("second", "two"));
  ASSERT_EQ(list()->count(), 2);

  // Nothing selected: the button does nothing.
  QTest::mouseClick(form->spSkinSpeedButton2, Qt::LeftButton);
  EXPECT_EQ(list()->count(), 2);

  ClickEntry(0);
  QTest::mouseClick(form->spSkinSpeedButton2, Qt::LeftButton);
  ASSERT_EQ(list()->count(), 1);
  EXPECT_EQ(list()->EntryName(0), "second");
  EXPECT_EQ(list()->SelectedRow(), -1);
  // The whole section is gone from the catalogue, while the two checks below find the package and
  // the picture still in place.
  EXPECT_EQ(Stored("first", "ModFName"), "<none>");
  EXPECT_TRUE(dir.Exists("mods/first.mvmd"));
  EXPECT_TRUE(dir.Exists("modpict/first.gif"));
  // The details of the deleted mod stay on screen.
  EXPECT_EQ(Labels()[0], "one");

  // Files left in mods and modpict do not make the mod count as installed. The second install
  // raises no message, and the entry goes to the end of the list, marked.
  form->InstallMod(package);
  ASSERT_EQ(list()->count(), 2);
  EXPECT_EQ(list()->EntryName(1), "first");
  EXPECT_TRUE(list()->IsMarked(1));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InstalledPageTest, InstallButtonUsesTheFileDialog) {
  Start();
  const std::string good = WritePackage("good.mvmd", Mod("good", "g"));
  const std::string other = WritePackage("other.mvmd", Mod("other", "o"));
  const std::string bad = WritePackage("bad.mvmd", {{}, {{"x.txt", "x"}}});
  // Five info lines are one short of the required six, unlike the package above, which has no
  // info.txt at all.
  const std::string short_info =
      WritePackage("short.mvmd", {{"a", "b", "c", "d", "e"}, {}});

  struct Step {
    const char* name;
    std::optional<QString> answer;
    std::vector<std::string> entries;  // afterwards
    int selected;                      // afterwards
    std::vector<std::string> messages;
    std::vector<std::string> errors;
  };
  // The steps run on one form and build on each other: the third needs the entry of the second,
  // and the refusals need both entries to be there.
  const Step steps[] = {
      {"cancelled", std::nullopt, {}, -1, {}, {}},
      {"installed", QString::fromStdString(good), {"good"}, -1, {}, {}},
      {"second", QString::fromStdString(other), {"good", "other"}, -1, {}, {}},
      // Refusals keep the list and its selection (the test selects row 1
      // before these steps).
      {"again",
       QString::fromStdString(good),
       {"good", "other"},
       1,
       {std::string(kAlreadyInstalled)},
       {}},
      {"no info.txt",
       QString::fromStdString(bad),
       {"good", "other"},
       1,
       {std::string(kBadPackage) + "\nВ пакете \"" + bad + "\" нет info.txt."},
       {}},
      {"five lines",
       QString::fromStdString(short_info),
       {"good", "other"},
       1,
       {},
       {"List index out of bounds (0)\nВ info.txt строк: 5, а нужно не меньше "
        "шести (имя файла, название, тип, автор, версия, версия игры)."}},
  };
  for (const Step& step : steps) {
    // Holds from the fourth step on, when both mods are listed. An install refills the list and
    // leaves -1, so a selection that is still 1 shows that a refusal did not touch the list.
    if (list()->count() == 2) ClickEntry(1);
    dialogs.shown.clear();
    dialogs.open_answers = {step.answer};
    QTest::mouseClick(form->spSkinSpeedButton1, Qt::LeftButton);
    // Stops the test here if no dialog was recorded, because the next lines read the first
    // element.
    ASSERT_FALSE(dialogs.shown.empty()) << step.name;
    EXPECT_EQ(dialogs.shown[0].kind, Kind::kOpenFile) << step.name;
    EXPECT_EQ(dialogs.shown[0].caption.toStdString(), "Открыть мод");
    EXPECT_EQ(dialogs.shown[0].text.toStdString(),
              "M.I.R.V.A.L.D. Mods|*.mvmd *.zip *.7z *.rar");
    std::vector<std::string> entries;
    for (int row = 0; row < list()->count(); ++row) {
      entries.push_back(list()->EntryName(row));
    }
    EXPECT_EQ(entries, step.entries) << step.name;
    EXPECT_EQ(list()->SelectedRow(), step.selected) << step.name;
    EXPECT_EQ(dialogs.Messages(), step.messages) << step.name;
    EXPECT_EQ(dialogs.Errors(), step.errors) << step.name;
  }
  EXPECT_TRUE(list()->IsMarked(1));
}

TEST_F(InstalledPageTest, EntriesAreTwentyPixelsHighWithTheirMarkBoxOnTheLeft) {
  Start();
  Install("a.mvmd", Mod("a", "x"));
  Install("b.mvmd", Mod("b", "y"));
  for (int row = 0; row < 2; ++row) {
    const QRect entry = list()->visualItemRect(list()->item(row));
    EXPECT_EQ(entry.height(), 20) << row;
    const QRect box = list()->MarkBoxRect(row);
    EXPECT_TRUE(entry.contains(box)) << row;
    // Measured from the entry's left edge, so with an entry starting at 0 the box may reach pixel
    // 23 at most.
    EXPECT_LT(box.right(), entry.left() + 24) << row;
  }
}

}  // namespace
}  // namespace mirvald
