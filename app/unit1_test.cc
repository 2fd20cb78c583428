// The main window: start-up, layout, the About text, the guard, the launch.
#include "app/unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/about_text.h"
#include "app/form_fixture.h"
#include "app/gif_view.h"
#include "app/skin_list_box.h"
#include "app/value_label.h"
#include "catalogue/catalogue.h"
#include "catalogue/launch.h"
#include "mirvald_version.h"
#include "patch/patch_engine.h"
#include "platform/error.h"
#include "testsupport/file_traps.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::FormTest;
using testing::PackageSpec;
using Kind = testing::ScriptedDialogs::Kind;

// Splits on LF only, so a CR would stay at the end of its line. An empty line between two others
// is kept ("a\n\nb" gives "a", "", "b"), while the LF that ends the text adds no further line, and
// an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- the window and its controls -------------------------------------------

class WindowTest : public FormTest {};

TEST_F(WindowTest, CaptionSizeAndTitleBar) {
  Start();
  EXPECT_EQ(form->windowTitle().toStdString(),
            "M.I.R.V.A.L.D. Mod Manager v." + std::string(kShortVersion));
  EXPECT_EQ(QApplication::applicationName().toStdString(), kApplicationTitle);
  // The size, the minimum and the maximum are equal, which is what stops the player from resizing
  // the window; the absent maximize button below belongs to the same rule.
  EXPECT_EQ(form->size(), QSize(507, 422));
  EXPECT_EQ(form->minimumSize(), QSize(507, 422));
  EXPECT_EQ(form->maximumSize(), QSize(507, 422));
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // Centred on the screen.
  const QPoint centre = form->screen()->availableGeometry().center();
  // QRect's centre is in whole pixels, so halving the sizes can round by one pixel across and one
  // down. The allowance of 2 is the sum of both.
  EXPECT_LE((form->frameGeometry().center() - centre).manhattanLength(), 2);
}

TEST_F(WindowTest, TextIsInArialMetricFonts) {
  Start();
  // Liberation Sans stands in for Arial and MS Sans Serif; text cells are 14
  // pixels high.
  for (QWidget* w : std::initializer_list<QWidget*>{
           form->spSkinStdLabel14, form->spSkinStdLabel10,
           form->spSkinStdLabel2, form->spSkinMemo22,
           form->spSkinCheckListBox1}) {
    // QFontInfo describes the font that Qt really matched, where the QFont itself would only
    // repeat the family that was asked for. Without the font installed, this is where the test
    // fails.
    const QFontInfo info(w->font());
    EXPECT_EQ(info.family().toStdString(), "Liberation Sans")
        << w->objectName().toStdString();
  }
  // The value labels in ControlsSitAtTheirPlaces are 14 pixels high too, so a taller font would be
  // clipped in them.
  EXPECT_EQ(QFontMetrics(form->spSkinStdLabel14->font()).height(), 14);
  EXPECT_EQ(QFontInfo(form->spSkinStdLabel2->font()).pointSize(), 8);
}

// Geometry is relative to the parent, which is why the controls of the installed-mods page and of
// the download page can share the same numbers. A change to the layout has to be made here as
// well.
TEST_F(WindowTest, ControlsSitAtTheirPlaces) {
  Start();
  struct Row {
    const char* name;
    int x, y, w, h;
  };
  const Row rows[] = {
      {"spSkinPageControl1", 0, 0, 507, 361},
      {"spSkinStdLabel2", 0, 369, 505, 13},
      {"spSkinButton2", 8, 392, 492, 25},
      {"spSkinCheckListBox1", 0, 0, 193, 297},
      {"spSkinSpeedButton1", 5, 304, 25, 22},
      {"spSkinSpeedButton2", 44, 301, 25, 25},
      {"spSkinSpeedButton3", 82, 301, 25, 25},
      {"spSkinSpeedButton4", 122, 301, 25, 25},
      {"spSkinSpeedButton5", 165, 301, 25, 25},
      {"RxGIFAnimator1", 200, 16, 145, 145},
      {"spSkinStdLabel14", 435, 24, 66, 14},
      {"spSkinStdLabel15", 435, 40, 62, 14},
      {"spSkinStdLabel16", 435, 56, 62, 14},
      {"spSkinStdLabel20", 435, 72, 62, 14},
      {"spSkinMemo22", 200, 178, 286, 151},
      {"spSkinScrollBar4", 485, 178, 19, 151},
      {"spSkinListBox1", 0, 0, 193, 297},
      {"spSkinButton1", 8, 304, 177, 25},
      {"RxGIFAnimator2", 200, 16, 145, 145},
      {"spSkinStdLabel3", 435, 24, 70, 14},
      {"spSkinStdLabel6", 435, 40, 70, 14},
      {"spSkinStdLabel7", 435, 56, 70, 14},
      {"spSkinStdLabel19", 435, 72, 70, 14},
      {"spSkinMemo21", 200, 178, 286, 151},
      {"spSkinScrollBar2", 485, 178, 19, 151},
  };
  for (const Row& row : rows) {
    // The lookup goes by object name, so it also checks that the name was set to the member's
    // name. The assertion after it ends the test before a null pointer is used.
    QWidget* w = form->findChild<QWidget*>(row.name);
    ASSERT_NE(w, nullptr) << row.name;
    EXPECT_EQ(w->geometry(), QRect(row.x, row.y, row.w, row.h)) << row.name;
  }
  // Headings: placed, sized to their text.
  struct Heading {
    const char* name;
    int x, y;
  };
  const Heading headings[] = {
      {"spSkinStdLabel1", 200, 2},   {"spSkinStdLabel10", 352, 24},
      {"spSkinStdLabel11", 352, 40}, {"spSkinStdLabel12", 352, 56},
      {"spSkinStdLabel21", 352, 72}, {"spSkinStdLabel13", 200, 161},
      {"spSkinStdLabel9", 200, 2},   {"spSkinStdLabel4", 352, 24},
      {"spSkinStdLabel5", 352, 40},  {"spSkinStdLabel8", 352, 56},
      {"spSkinStdLabel18", 352, 72}, {"spSkinStdLabel17", 200, 161},
  };
  for (const Heading& h : headings) {
    auto* label = form->findChild<QLabel*>(h.name);
    ASSERT_NE(label, nullptr) << h.name;
    EXPECT_EQ(label->pos(), QPoint(h.x, h.y)) << h.name;
    // Only a lower bound is checked, since the exact width depends on the font: a heading may be
    // wider than its text but must not cut it.
    EXPECT_GE(label->width(),
              label->fontMetrics().horizontalAdvance(label->text()))
        << h.name;
    EXPECT_TRUE(label->font().bold()) << h.name;
  }
  // The About text box fills its page, its bar along the right edge.
  QWidget* page = form->spSkinTabSheet2;
  // A page of a tab widget gets its final size when it becomes the current one, so the switch
  // comes before the measuring.
  form->spSkinPageControl1->setCurrentWidget(page);
  EXPECT_EQ(form->spSkinScrollBar1->width(), 19);
  // QRect::right() is the last column inside the rectangle, x + width - 1, hence the - 1 on the
  // page's side as well.
  EXPECT_EQ(form->spSkinScrollBar1->geometry().right(), page->width() - 1);
  EXPECT_EQ(form->spSkinScrollBar1->height(), page->height());
  // The text box takes what the bar leaves: the page's width less the 19 pixels checked above,
  // with no gap and no overlap.
  EXPECT_EQ(form->spSkinMemo1->geometry(),
            QRect(0, 0, page->width() - 19, page->height()));
  // Every control of a page lies inside it.
  for (QWidget* p : {form->spSkinTabSheet1, form->spSkinTabSheet3}) {
    // Only direct children are taken, because their geometry is in the page's own coordinates. The
    // inner widgets of a text box or a list are placed relative to that control and could not be
    // compared with the page.
    for (QWidget* child :
         p->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      EXPECT_TRUE(p->rect().contains(child->geometry()))
          << child->objectName().toStdString() << " outside its page";
    }
  }
}

TEST_F(WindowTest, CaptionsAndTexts) {
  Start();
  struct Row {
    const char* name;
    const char* text;
  };
  const Row rows[] = {
      {"spSkinStdLabel2",
       "ВНИМАНИЕ! При запуске игры будет удалена папка gamedata!"},
      {"spSkinButton2", "Запустить игру с модами"},
      {"spSkinButton1", "Установить"},
      {"spSkinStdLabel1", "Скриншот мода:"},
      {"spSkinStdLabel10", "Автор:"},
      {"spSkinStdLabel11", "Версия:"},
      {"spSkinStdLabel12", "Версия игры:"},
      {"spSkinStdLabel21", "Тип мода:"},
      {"spSkinStdLabel13", "Доп. информация:"},
      {"spSkinStdLabel9", "Скриншот мода:"},
      {"spSkinStdLabel4", "Автор:"},
      {"spSkinStdLabel5", "Версия:"},
      {"spSkinStdLabel8", "Версия игры:"},
      {"spSkinStdLabel18", "Тип мода:"},
      {"spSkinStdLabel17", "Доп. информация:"},
  };
  for (const Row& row : rows) {
    QWidget* w = form->findChild<QWidget*>(row.name);
    ASSERT_NE(w, nullptr) << row.name;
    QString text;
    // A row names either a label or a button, and the cast that does not fit gives null. A control
    // of another kind would leave the text empty and fail, as no expected text is empty.
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    EXPECT_EQ(text.toStdString(), row.text) << row.name;
  }
  // The warning line: bold, yellow, centred.
  QLabel* warning = form->spSkinStdLabel2;
  EXPECT_TRUE(warning->font().bold());
  // The colour is read from the palette's text role, so a colour set in a way that leaves the
  // palette alone would not be seen here.
  EXPECT_EQ(warning->palette().color(QPalette::WindowText),
            QColor(255, 255, 0));
  EXPECT_EQ(warning->alignment(), Qt::AlignCenter);
  // Values are regular.
  EXPECT_FALSE(form->spSkinStdLabel14->font().bold());
  EXPECT_FALSE(form->spSkinStdLabel3->font().bold());
}

TEST_F(WindowTest, PagesInOrderFirstActive) {
  Start();
  QTabWidget* pages = form->spSkinPageControl1;
  // The seed's three pages, with the profiles after the download page.
  ASSERT_EQ(pages->count(), 4);
  // Object names and captions are listed in tab order, which differs from the numbering of the
  // names: sheet 2, the About page, comes last. Code that selects a page by index depends on this
  // order.
  const char* names[] = {"spSkinTabSheet1", "spSkinTabSheet3",
                         "spSkinTabSheet4", "spSkinTabSheet2"};
  const char* captions[] = {"Список модов", "Скачать мод", "Профили",
                            "О программе"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pages->widget(i)->objectName().toStdString(), names[i]);
    EXPECT_EQ(pages->tabText(i).toStdString(), captions[i]);
  }
  EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(WindowTest, HintsOnTheFiveToolButtonsOnly) {
  Start();
  struct Row {
    const char* name;
    const char* hint;
  };
  const Row rows[] = {
      {"spSkinSpeedButton1", "Установить новый мод"},
      {"spSkinSpeedButton2", "Удалить выбранный мод"},
      {"spSkinSpeedButton3", "Пометить все моды"},
      {"spSkinSpeedButton4", "Убрать отметку со всех модов"},
      {"spSkinSpeedButton5", "Инвертировать отметки модов"},
  };
  for (const Row& row : rows) {
    auto* button = form->findChild<QToolButton*>(row.name);
    ASSERT_NE(button, nullptr) << row.name;
    EXPECT_EQ(button->toolTip().toStdString(), row.hint) << row.name;
    EXPECT_FALSE(button->icon().isNull()) << row.name;
  }
  // The search is recursive and so includes widgets that Qt makes inside the controls. It holds at
  // start-up because the value labels are still empty; a long value would give its label a tooltip
  // (see LongValuesAreCutAndWholeInTheTooltip).
  for (QWidget* w : form->findChildren<QWidget*>()) {
    const std::string name = w->objectName().toStdString();
    // rfind with position 0 can match only at the very start, so this tests for the prefix and
    // skips the five buttons checked above.
    if (name.rfind("spSkinSpeedButton", 0) == 0) continue;
    EXPECT_TRUE(w->toolTip().isEmpty()) << name << " has a hint";
  }
}

TEST_F(WindowTest, EmptyAtStart) {
  Start();
  for (QLabel* value :
       {form->spSkinStdLabel14, form->spSkinStdLabel15, form->spSkinStdLabel16,
        form->spSkinStdLabel20, form->spSkinStdLabel3, form->spSkinStdLabel6,
        form->spSkinStdLabel7, form->spSkinStdLabel19}) {
    EXPECT_TRUE(value->text().isEmpty()) << value->objectName().toStdString();
  }
  EXPECT_TRUE(form->spSkinMemo22->toPlainText().isEmpty());
  EXPECT_TRUE(form->spSkinMemo21->toPlainText().isEmpty());
  EXPECT_FALSE(form->RxGIFAnimator1->has_picture());
  EXPECT_FALSE(form->RxGIFAnimator2->has_picture());
  EXPECT_TRUE(form->RxGIFAnimator1->transparent());
  EXPECT_FALSE(form->RxGIFAnimator2->transparent());
  // -1 stands for no selected row, so the details are empty because no entry has been chosen yet.
  EXPECT_EQ(form->spSkinCheckListBox1->SelectedRow(), -1);
  // Start-up alone lists nothing on the download page.
  EXPECT_EQ(form->spSkinListBox1->count(), 0);
  // Only the About text is locked. The two information boxes accept typing, which is why the Tab
  // test must prove that a Tab pressed in them leaves their text alone.
  EXPECT_TRUE(form->spSkinMemo1->isReadOnly());
  EXPECT_FALSE(form->spSkinMemo22->isReadOnly());
  EXPECT_FALSE(form->spSkinMemo21->isReadOnly());
  EXPECT_TRUE(dialogs.shown.empty());
}

// Tab and Shift+Tab walk each page in the order of its layout, through the
// text boxes (which type no tab), on to the launch button and the page tabs.
TEST_F(WindowTest, TabWalksThroughBothPages) {
  Start();
  form->activateWindow();
  // Activation is done by the window system and takes effect later. Until the window is active,
  // QApplication::focusWidget() returns null and the walk below would have nothing to send keys
  // to.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QWidget* tabs = form->spSkinPageControl1->tabBar();
  struct Row {
    const char* name;
    int page;
    std::vector<QWidget*> chain;  // from the first control round to it again
  };
  // A chain ends with the control it began with, which proves that the walk closes into a ring.
  // The eleven entries for the installed mods are ten presses of Tab, the seven for the download
  // page are six.
  const Row rows[] = {
      {"installed mods",
       0,
       {form->spSkinCheckListBox1, form->spSkinSpeedButton1,
        form->spSkinSpeedButton2, form->spSkinSpeedButton3,
        form->spSkinSpeedButton4, form->spSkinSpeedButton5, form->spSkinMemo22,
        form->spSkinScrollBar4, form->spSkinButton2, tabs,
        form->spSkinCheckListBox1}},
      {"download",
       1,
       {form->spSkinMemo21, form->spSkinScrollBar2, form->spSkinListBox1,
        form->spSkinButton1, form->spSkinButton2, tabs, form->spSkinMemo21}},
  };
  for (const Row& row : rows) {
    form->spSkinPageControl1->setCurrentIndex(row.page);
    // Text in the boxes, so that a typed tab would show, and long enough
    // for their bars to scroll (a bar with nothing to scroll is disabled,
    // and Tab passes it by).
    const QString text = QString("text\n").repeated(60);
    // Both boxes are filled on both rounds, so the comparison at the end of the round covers the
    // hidden page's box too.
    form->spSkinMemo21->setPlainText(text);
    form->spSkinMemo22->setPlainText(text);
    row.chain.front()->setFocus(Qt::OtherFocusReason);
    // Pending events are handled before the first key, so that the focus change and the new range
    // of the scroll bars have taken effect.
    QApplication::processEvents();
    // The loop stops one short of the end, because the last entry is where the final Tab must
    // land. A wrong stop ends the test at once, since the later steps would only repeat the same
    // error.
    for (size_t i = 0; i + 1 < row.chain.size(); ++i) {
      ASSERT_EQ(QApplication::focusWidget(), row.chain[i])
          << row.name << ", step " << i << ": "
          << QApplication::focusWidget()->objectName().toStdString() << " / "
          << QApplication::focusWidget()->metaObject()->className();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), row.chain.back()) << row.name;
    // Walks the same chain from its end to its start, beginning with the focus where the forward
    // walk left it. Qt reports Shift+Tab as the key Backtab, so that is the key sent.
    for (size_t i = row.chain.size() - 1; i > 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                      Qt::ShiftModifier);
      EXPECT_EQ(QApplication::focusWidget(), row.chain[i - 1])
          << row.name << ", back to step " << i - 1;
    }
    // An unchanged text shows that the Tab and Shift+Tab pressed inside the box moved the focus
    // and typed nothing.
    EXPECT_EQ(form->spSkinMemo21->toPlainText(), text) << row.name;
    EXPECT_EQ(form->spSkinMemo22->toPlainText(), text) << row.name;
  }
}

// A value too long for its label is cut with an ellipsis and shown whole in
// the tooltip; one that fits has no tooltip.
TEST_F(WindowTest, LongValuesAreCutAndWholeInTheTooltip) {
  Start();
  const std::string long_value =
      "Очень длинное имя автора, которое не помещается";
  for (QLabel* label :
       {form->spSkinStdLabel14, form->spSkinStdLabel15, form->spSkinStdLabel16,
        form->spSkinStdLabel20, form->spSkinStdLabel3, form->spSkinStdLabel6,
        form->spSkinStdLabel7, form->spSkinStdLabel19}) {
    const std::string name = label->objectName().toStdString();
    // The form declares these members as plain QLabel. The cast checks that they were built as
    // ValueLabel, the type that can say what it actually draws.
    auto* value = qobject_cast<ValueLabel*>(label);
    ASSERT_NE(value, nullptr) << name;
    SetLabelBytes(label, long_value);
    // The cut affects the drawing only: reading the label back gives the full value.
    EXPECT_EQ(LabelBytes(label), long_value) << name;
    const QString shown = value->ShownText();
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << name;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown),
              label->contentsRect().width())
        << name;
    EXPECT_EQ(label->toolTip().toStdString(), long_value) << name;
    // Windows-1251 bytes are shown, and tipped, decoded.
    SetLabelBytes(label, "\xcc\xee\xe4 1.0");
    // 0xCC would open a two-byte UTF-8 sequence, but 0xEE cannot continue one, so the bytes are
    // not UTF-8 and are read as Windows-1251. The label held the long value just before, so the
    // empty tooltip below also shows that the old one was removed.
    EXPECT_EQ(value->ShownText().toStdString(), "Мод 1.0") << name;
    EXPECT_TRUE(label->toolTip().isEmpty()) << name;
  }
}

TEST_F(WindowTest, TextBoxesScrollWithTheirOwnBars) {
  Start();
  QPlainTextEdit* memo = form->spSkinMemo22;
  QScrollBar* bar = form->spSkinScrollBar4;
  // The box's built-in bar is hidden but still keeps its range and position. The visible bar is a
  // separate control that has to mirror both.
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  memo->setPlainText(QString::fromStdString(text));
  QApplication::processEvents();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->maximum(), memo->verticalScrollBar()->maximum());
  // The link is checked in both directions: moving the visible bar scrolls the text here, and
  // scrolling the text moves the visible bar below. One direction alone would leave the bar out of
  // step when the text scrolls by the keyboard.
  bar->setValue(bar->maximum());
  EXPECT_EQ(memo->verticalScrollBar()->value(), bar->maximum());
  memo->verticalScrollBar()->setValue(3);
  EXPECT_EQ(bar->value(), 3);
}

// --- start-up and close ------------------------------------------------------

TEST_F(WindowTest, StartUpCreatesTheFoldersAndLeavesExistingOnes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // files
    std::vector<std::string> folders;                         // afterwards
    std::vector<std::string> files;                           // afterwards
  };
  // In the last case a file occupies the name of the work folder. It keeps its bytes, the other
  // two folders are still created, and start-up shows no box about it.
  const Case cases[] = {
      {"fresh folder", {}, {"temp", "modpict", "mods"}, {}},
      {"folders with content",
       {{"temp/left.txt", "left over"},
        {"modpict/a.gif", "gif"},
        {"mods/a.mvmd", "zip"}},
       {"temp", "modpict", "mods"},
       {"temp/left.txt", "modpict/a.gif", "mods/a.mvmd"}},
      {"a file named temp",
       {{"temp", "not a folder"}},
       {"modpict", "mods"},
       {"temp"}},
  };
  for (const Case& c : cases) {
    // A fresh game folder for each case keeps the files of one from reaching the next. Locals are
    // destroyed in reverse order, so the window goes before the dialogs it refers to and before
    // the folder.
    testing::TempDir game;
    for (const auto& [rel, bytes] : c.before) game.Write(rel, bytes);
    testing::ScriptedDialogs quiet;
    // The constructor runs FormCreate, so the folders exist as soon as the window is built; it
    // never needs to be shown.
    TForm1 window(GameFolder(game.str()), quiet);
    for (const std::string& folder : c.folders) {
      EXPECT_TRUE(fs::is_directory(game / folder)) << c.name << ": " << folder;
    }
    for (const auto& [rel, bytes] : c.before) {
      EXPECT_EQ(game.Read(rel), bytes) << c.name << ": " << rel;
    }
    for (const std::string& file : c.files) {
      EXPECT_TRUE(fs::is_regular_file(game / file)) << c.name << ": " << file;
    }
    EXPECT_TRUE(quiet.shown.empty()) << c.name;
  }
}

TEST_F(WindowTest, StartUpListsTheCatalogueWithRunningMarks) {
  // Written before Start, because the list is read from this file while the window is being built.
  dir.Write(
      "modlist.ini",
      "[one]\r\nEnabled=1\r\n[two]\r\nModFName=two\r\n[three]\r\n"
      "Enabled=0\r\n[four]\r\nEnabled=word\r\n[five]\r\nEnabled=0x10\r\n");
  Start();
  const char* names[] = {"one", "two", "three", "four", "five"};
  // A missing Enabled counts as marked, but a value that is no number ("word") counts as unmarked.
  // Numbers are on when not zero, and hexadecimal is accepted: 0x10 is 16, so "five" is marked.
  const bool marks[] = {true, true, false, false, true};
  ASSERT_EQ(list()->count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list()->EntryName(i), names[i]);
    EXPECT_EQ(list()->IsMarked(i), marks[i]) << names[i];
  }
  EXPECT_EQ(list()->SelectedRow(), -1);
}

TEST_F(WindowTest, EntriesKeepTheirNameBytes) {
  // A Windows-1251 name is shown decoded and looked up by its bytes.
  const std::string cp1251 = "\xcc\xee\xe4";  // "Мод"
  dir.Write("modlist.ini", "[" + cp1251 + "]\r\nEnabled=1\r\nModAuthor=X\r\n");
  Start();
  ASSERT_EQ(list()->count(), 1);
  EXPECT_EQ(list()->item(0)->text().toStdString(), "Мод");
  // The text shown is decoded, the entry's name is not. Using the shown text as a key would look
  // for a section with other bytes than the one in modlist.ini.
  EXPECT_EQ(list()->EntryName(0), cp1251);
  ClickEntry(0);
  // The author arrives only if the click handler looked the section up by its original bytes.
  EXPECT_EQ(form->spSkinStdLabel14->text().toStdString(), "X");
}

TEST_F(WindowTest, ClosingRemovesTheWorkFolderOnly) {
  Start();
  // Written after the start and one folder deep, so that closing has to remove a tree with content
  // and not just an empty folder.
  dir.Write("temp/sub/extracted.txt", "x");
  dir.Write("mods/a.mvmd", "zip");
  dir.Write("modpict/a.gif", "gif");
  form->close();
  EXPECT_FALSE(dir.Exists("temp"));
  EXPECT_TRUE(dir.Exists("mods/a.mvmd"));
  EXPECT_TRUE(dir.Exists("modpict/a.gif"));
  EXPECT_FALSE(form->isVisible());
}

// --- the About text ---------------------------------------------------------

TEST(AboutTextTest, HasEveryBlockInOrder) {
  const std::vector<std::string> lines = Lines(AboutText());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kApplicationTitle);
  ASSERT_GE(lines.size(), 50u);
  EXPECT_EQ(lines[1], "Версия " + std::string(kVersion));

  // Headings underlined with dashes, in order.
  std::vector<size_t> headings;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty() &&
        lines[i].find_first_not_of('-') == std::string::npos) {
      headings.push_back(i - 1);
      // Lengths are compared in characters, not bytes, because a Cyrillic letter takes two bytes
      // in UTF-8: "Команды" is 14 bytes but needs 7 dashes.
      EXPECT_EQ(QString::fromStdString(lines[i]).size(),
                QString::fromStdString(lines[i - 1]).size())
          << lines[i - 1];
    }
  }
  ASSERT_EQ(headings.size(), 3u);
  EXPECT_EQ(lines[headings[0]], "О программе");
  EXPECT_EQ(lines[headings[1]], "Формат мода");
  EXPECT_EQ(lines[headings[2]], "Команды");

  const std::string text = AboutText();
  for (const char* needle : {".mvmd", "zip", "info.txt", "preview.gif",
                             "main.patch", "\"@\"", "риск"}) {
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
  }
  // info.txt line by line.
  for (int n = 1; n <= 6; ++n) {
    // The two leading spaces and the spaced dash tie the digit to the start of a description line,
    // so a digit elsewhere in the text does not match.
    EXPECT_NE(text.find("  " + std::to_string(n) + " — "), std::string::npos)
        << "info.txt line " << n;
  }

  // Each command on a line of its own: name, each field followed by '@',
  // its explanation; in three groups, each under a comment line.
  size_t previous = headings[2];
  int comments = 0;
  // This first value is never compared, because the checks below ask for `first` before they look
  // at the family.
  CommandFamily family = CommandFamily::kFile;
  bool first = true;
  for (const CommandInfo& command : CommandTable()) {
    // Builds the expected line from the command table: a command X with the fields a and b gives
    // "X@a@b@ — " and its explanation. The About text therefore has to change together with the
    // table.
    std::string head = std::string(command.name) + "@";
    for (std::string_view field : command.fields) {
      head.append(field).append("@");
    }
    head += " — " + std::string(command.about);
    // The search goes on from the line after the previous command, so commands must follow the
    // table's order. For the first one it starts at the dashes under the heading, which it passes
    // over.
    size_t at = previous + 1;
    while (at < lines.size() && lines[at] != head) {
      if (lines[at].rfind("//", 0) == 0) {
        // A comment line may come before the first command or where the family changes; inside a
        // family it would split the group.
        EXPECT_TRUE(first || command.family != family)
            << "comment inside a group before " << command.name;
        ++comments;
      }
      ++at;
    }
    // A missing or misplaced command lets the search run to the end of the text, and the test
    // stops here before the index is used further.
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << head;
    if (!first && command.family != family) {
      // A change of family needs at least one line between the two commands, which is where the
      // group's comment stands.
      EXPECT_GT(at, previous + 1) << command.name;
    }
    family = command.family;
    first = false;
    previous = at;
  }
  EXPECT_EQ(comments, 3);
  // The number is fixed on purpose of the check: adding or removing a command needs this line
  // changed too, even when the About text follows the table.
  EXPECT_EQ(CommandTable().size(), 21u);

  // Two empty lines, then wishes and contact lines.
  ASSERT_LT(previous + 3, lines.size());
  // `previous` is now the line of the last command, so these offsets are counted from the end of
  // the command list.
  EXPECT_EQ(lines[previous + 1], "");
  EXPECT_EQ(lines[previous + 2], "");
  EXPECT_NE(lines[previous + 3].find("Пожелания, предложения и замечания"),
            std::string::npos);
  // Asks for at least one more line after the one with the wishes.
  EXPECT_GT(lines.size(), previous + 4);
  // A way to reach the developers: who they are and where.
  const std::string contact = AboutText().substr(AboutText().rfind("\n\n\n"));
  // The part searched begins at the last three LFs in a row, that is, the end of a line and two
  // empty lines. The checks above make sure such a place exists; without one, substr would throw.
  EXPECT_NE(contact.find("The M.I.R.V.A.L.D. Mod Manager developers"),
            std::string::npos);
  EXPECT_NE(contact.find("(issues)"), std::string::npos);
}

TEST_F(WindowTest, AboutPageShowsTheText) {
  Start();
  EXPECT_EQ(form->spSkinMemo1->toPlainText().toStdString(), AboutText());
  // It cannot be edited.
  form->spSkinPageControl1->setCurrentWidget(form->spSkinTabSheet2);
  form->spSkinMemo1->setFocus();
  // The keys go straight to the text box, so the unchanged text below comes from its being
  // read-only and not from a missing focus.
  QTest::keyClicks(form->spSkinMemo1, "typed");
  EXPECT_EQ(form->spSkinMemo1->toPlainText().toStdString(), AboutText());
}

// --- failures ---------------------------------------------------------------

TEST(ErrorBoxTextTest, FullStopAfterCharactersThatSortAfterIt) {
  struct Row {
    const char* message;
    const char* shown;
  };
  // The last byte decides: a full stop is added when it is greater than '.' (0x2E). So '/' (0x2F)
  // and '9' (0x39) get one, while '-' (0x2D) and ')' (0x29) do not. Bytes have to be compared as
  // unsigned, or the Cyrillic ones, all above 0x7F, would count as negative and get none. An empty
  // message stays empty.
  const Row rows[] = {
      {"abc", "abc."},
      {"x)", "x)"},
      {"x!", "x!"},
      {"x.", "x."},
      {"x-", "x-"},
      {"x\"", "x\""},
      {"x/", "x/."},
      {"x9", "x9."},
      {"Нет файла", "Нет файла."},        // UTF-8 bytes sort after '.'
      {"\xcd\xe5\xf2", "\xcd\xe5\xf2."},  // Windows-1251 too
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ErrorBoxText(row.message), row.shown) << row.message;
  }
}

TEST_F(WindowTest, GuardShowsFailuresAndTheWindowGoesOn) {
  Start();
  struct Row {
    const char* name;
    std::function<void()> handler;
    const char* shown;
  };
  const Row rows[] = {
      {"Error", [] { throw Error("Unable to write to x"); },
       "Unable to write to x."},
      {"std::exception", [] { throw std::runtime_error("boom!"); }, "boom!"},
      {"Cyrillic", [] { throw Error("Нет"); }, "Нет."},
  };
  for (const Row& row : rows) {
    // Cleared in each round, so that exactly one box per failure can be asserted.
    dialogs.shown.clear();
    bool after = false;
    form->RunGuarded([&] {
      row.handler();
      // Not reached when the handler throws: `after` staying false shows that the guard ends the
      // handler at the failure and does not resume it.
      after = true;
    });
    EXPECT_FALSE(after) << row.name;
    ASSERT_EQ(dialogs.shown.size(), 1u) << row.name;
    EXPECT_EQ(dialogs.shown[0].kind, Kind::kError) << row.name;
    EXPECT_EQ(dialogs.shown[0].caption.toStdString(), kApplicationTitle);
    EXPECT_EQ(dialogs.shown[0].text.toStdString(), row.shown) << row.name;
    EXPECT_TRUE(form->isVisible()) << row.name;
  }
  form->ShowMessage("report");
  // The error box of the last row is still recorded, so the report is the second entry. Unlike an
  // error, a report is shown as given: "report" gets no full stop.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].kind, Kind::kMessage);
  EXPECT_EQ(dialogs.shown[1].caption.toStdString(), kApplicationTitle);
  EXPECT_EQ(dialogs.shown[1].text.toStdString(), "report");
}

// --- the launch -------------------------------------------------------------

// Whether the stand-in game wrote its report within a second: the launch
// starts it at once, so a report later than that means no start at all.
bool GameStarted(const fs::path& report) {
  // A steady clock is used so that a change of the system time cannot shorten or lengthen the
  // wait. A false result costs the full second.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(report)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the deadline, for a report written during the final pause.
  return fs::exists(report);
}

// Shared pieces for tests that press the launch button: packages whose effect can be read back
// from gamedata, and a program in the game's place that leaves a trace when it runs.
class LaunchButtonTest : public FormTest {
 protected:
  // A package that copies its a.ltx into gamedata\config.
  void InstallCopier(const std::string& name, const std::string& ltx) {
    // Every package made here writes the same target file, so after a launch its content tells
    // which mod was applied last. The folder is created first in the script, as the copy goes into
    // it.
    Install(name + ".mvmd",
            {{name, name, "type", "author", "1.0", "1.0006"},
             {{"main.patch",
               "CreateDir@.\\gamedata\\config@\r\n"
               "CopyFile@.\\temp\\a.ltx@.\\gamedata\\config\\a.ltx@0@\r\n"},
              {"a.ltx", ltx}}});
  }
  // bin/XR_3DA.exe: a program that writes the folder it was started in
  // into the returned report file.
  fs::path StandInGame() {
    // The report lies outside gamedata, so rebuilding that folder cannot remove it.
    const fs::path report = dir / "game.report";
    fs::create_directories(dir / "bin");
    testing::WriteFolderReporter(dir / "bin/XR_3DA.exe", report);
    return report;
  }
};

TEST_F(LaunchButtonTest, RebuildsGamedataStartsTheGameAndCloses) {
  Start();
  InstallCopier("first", "from first");
  InstallCopier("second", "from second");
  // A file no installed mod provides: it must be gone after the launch, and its presence is what
  // makes the launch ask for confirmation.
  dir.Write("gamedata/old.txt", "stale");
  const fs::path report = StandInGame();
  ASSERT_EQ(list()->count(), 2);
  // Unmarked entries count as well.
  list()->SetMarked(0, false);
  list()->SetMarked(1, false);
  // The first launch that moves a file of the player's asks first.
  dialogs.confirm_answers = {true};

  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  // The game runs as a process of its own and may write after the click has returned, so the test
  // waits for the file.
  const std::string folder = testing::AwaitFile(report);
  const std::vector<std::string> lines = Lines(folder);
  ASSERT_EQ(lines.size(), 1u) << folder;
  // Both paths are made canonical, because the temporary folder may be reached through a symbolic
  // link. The game has to start in bin, not in the game folder.
  EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(dir / "bin"));
  // What the game finds: the window has closed, nothing changes it after.
  EXPECT_EQ(dir.Read("gamedata/config/a.ltx"), "from second");
  EXPECT_FALSE(dir.Exists("gamedata/old.txt"));
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(dir.Exists("temp"));
  // The confirmation is the only box: a launch that succeeds reports nothing.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, testing::ScriptedDialogs::Kind::kConfirm);
}

TEST_F(LaunchButtonTest, MissingGameIsReportedThenTheWindowCloses) {
  Start();
  InstallCopier("only", "data");
  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  // No confirmation is scripted here, since gamedata holds no file of the player's. The absent
  // program is a message, not an error, and so does not keep the window open.
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{std::string(kGameMissing)});
  EXPECT_TRUE(dialogs.Errors().empty());
  // The mods were applied although there is no game to start, so gamedata is ready for a start by
  // other means.
  EXPECT_EQ(dir.Read("gamedata/config/a.ltx"), "data");
  EXPECT_FALSE(form->isVisible());
}

TEST_F(LaunchButtonTest, GameThatIsNoProgramFileStillClosesTheWindow) {
  struct Case {
    const char* name;
    std::function<void(testing::TempDir&)> lay_out;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      // Only a file counts as the game's program file.
      {"a folder named XR_3DA.exe",
       [](testing::TempDir& game) {
         fs::create_directories(game / "bin/XR_3DA.exe");
       },
       {std::string(kGameMissing)}},
      // The shell cannot start it: nothing is reported.
      {"a file that cannot be run",
       [](testing::TempDir& game) {
         game.Write("bin/XR_3DA.exe", "neither a script nor a program");
         // Readable and writable but not executable, so the file passes the check for existence
         // and fails only when it is started.
         fs::permissions(game / "bin/XR_3DA.exe",
                         fs::perms::owner_read | fs::perms::owner_write);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir game;
    // Declared after the folder and before the window, so it is destroyed between them: the window
    // goes first, the folder last.
    testing::BackgroundDeletionsWaited deletions_waited;
    testing::ScriptedDialogs answers;
    c.lay_out(game);
    game.Write("gamedata/old.txt", "stale");
    // The old file in gamedata makes the launch ask; this answer lets it go on.
    answers.confirm_answers = {true};
    TForm1 window(GameFolder(game.str()), answers);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.spSkinButton2, Qt::LeftButton);
    EXPECT_EQ(answers.Messages(), c.messages);
    EXPECT_TRUE(answers.Errors().empty());
    // No mod is installed, so nothing creates gamedata again after the old content has been moved
    // out.
    EXPECT_FALSE(game.Exists("gamedata"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(game.Exists("temp"));
  }
}

TEST_F(LaunchButtonTest, FailingScriptShowsTheErrorAndTheWindowStays) {
  Start();
  InstallCopier("good", "good data");
  // No main.patch at all: the load of the script fails.
  Install("broken.mvmd", {{"broken", "broken", "t", "a", "1", "1"},
                          {{"readme.txt", "no script"}}});
  const fs::path report = StandInGame();
  ASSERT_EQ(list()->count(), 2);

  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  // Built from the same Resolve and SystemReason that the program has at hand, so the test depends
  // neither on the temporary folder's path nor on the system's wording for a missing file.
  const std::string missing =
      "Cannot open file \"" +
      *form->game_folder().Resolve(".\\temp\\main.patch") + "\". " +
      SystemReason(ENOENT);
  const std::string reason =
      "В пакете \"" + *form->game_folder().Resolve(".\\mods\\broken.mvmd") +
      "\" нет main.patch.";
  // The box has three parts: the failure with its full stop, the reason, and the place. The place
  // names the package and not a line, because no script line had been read.
  EXPECT_EQ(dialogs.Errors(),
            std::vector<std::string>{ErrorBoxText(missing) + "\n" + reason +
                                     "\nmod 'broken', its package"});
  EXPECT_TRUE(form->isVisible());
  // The work folder is removed when the window closes, and a failed launch leaves the window open.
  EXPECT_TRUE(dir.Exists("temp"));
  // The earlier entry's script took effect; the game was not started.
  EXPECT_EQ(dir.Read("gamedata/config/a.ltx"), "good data");
  EXPECT_FALSE(GameStarted(report)) << "the game was started";
}

// The error box names the mod and the line where the launch failed; the
// mods before it took effect, those after it did not run.
TEST_F(LaunchButtonTest, FailureInTheSecondOfThreeModsNamesModAndLine) {
  Start();
  InstallCopier("first", "from first");
  Install("second.mvmd", {{"second", "Второй мод", "t", "a", "1", "1"},
                          {{"main.patch",
                            "CreateDir@.\\gamedata\\second@\r\n"
                            "\r\n"
                            "CopyFile@.\\temp\\a.ltx@.\\gamedata\\b.ltx@@\r\n"
                            "CreateDir@.\\gamedata\\after@\r\n"}}});
  Install("third.mvmd",
          {{"third", "third", "t", "a", "1", "1"},
           {{"main.patch", "CreateDir@.\\gamedata\\third@\r\n"}}});
  const fs::path report = StandInGame();
  ASSERT_EQ(list()->count(), 3);

  QTest::mouseClick(form->spSkinButton2, Qt::LeftButton);
  EXPECT_EQ(dialogs.Errors(),
            std::vector<std::string>{"'' is not a valid boolean value.\n"
                                     "mod 'Второй мод', main.patch line 3"});
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(dir.Read("gamedata/config/a.ltx"), "from first");
  EXPECT_TRUE(dir.Exists("gamedata/second"));
  EXPECT_FALSE(dir.Exists("gamedata/after"));
  EXPECT_FALSE(dir.Exists("gamedata/third"));
  // The progress window must be gone after a failure too, or it would stay in front of the error.
  EXPECT_EQ(form->progress().window(), nullptr);
  EXPECT_FALSE(GameStarted(report)) << "the game was started";
}

TEST_F(LaunchButtonTest, ReplaceQuestionsGoThroughTheDialogs) {
  struct Case {
    const char* name;
    ReplaceAnswer answer;
    const char* result;
  };
  const Case cases[] = {
      {"replace", ReplaceAnswer::kReplace, "new"},
      {"replace all", ReplaceAnswer::kReplaceAll, "new"},
      {"skip", ReplaceAnswer::kSkip, "old"},
      {"cancel", ReplaceAnswer::kCancel, "old"},
  };
  Start();
  Install("copier.mvmd",
          {{"copier", "copier", "t", "a", "1", "1"},
           {{"main.patch", "CopyDir@.\\temp\\cfg.ltx@.\\keep\\cfg.ltx@\r\n"},
            {"cfg.ltx", "new"}}});
  for (const Case& c : cases) {
    // Restored in each round, as an earlier answer may have left "new" there. The existing file is
    // what makes the script ask.
    dir.Write("keep/cfg.ltx", "old");
    dialogs.shown.clear();
    // One answer is enough for one question. The row after "replace all" is asked again, which
    // shows that this answer holds for a single run of ApplyMods and is not kept in the engine.
    dialogs.replace_answers = {c.answer};
    // Runs the script as the launch does, without closing the window.
    form->RunGuarded(
        [&] { ApplyMods(form->game_folder(), {"copier"}, form->engine()); });
    std::vector<std::string> asked = dialogs.Texts(Kind::kReplace);
    ASSERT_EQ(asked.size(), 1u) << c.name;
    EXPECT_NE(asked[0].find("cfg.ltx"), std::string::npos) << c.name;
    EXPECT_EQ(dialogs.shown[0].caption.toStdString(), kApplicationTitle);
    // Skip and cancel both leave the old file, and as the next check shows, cancelling is not
    // reported as an error.
    EXPECT_EQ(dir.Read("keep/cfg.ltx"), c.result) << c.name;
    EXPECT_TRUE(dialogs.Errors().empty()) << c.name;
  }
}

}  // namespace
}  // namespace mirvald
