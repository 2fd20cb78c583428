// Timing of the window on large catalogues.
//
//   window_timing prepare DIR N   writes a game folder with N installed mods
//   window_timing startup DIR     starts as the program does and exits once
//                                 the window is painted (time it with
//                                 hyperfine); prints the time from process
//                                 start to the first paint
//   window_timing click DIR       clicks entries of the installed-mods list
//                                 and prints the time per click
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/skin.h"
#include "app/skin_list_box.h"
#include "app/unit1.h"
#include "catalogue/catalogue.h"
#include "platform/game_folder.h"

namespace fs = std::filesystem;

namespace {

// Seconds since the process started (from /proc, in clock ticks).
double SinceProcessStart() {
  // The process name in field 2 may itself hold spaces or parentheses, so the text is read whole
  // and searched from its end for the closing one.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // Field 22 (starttime), counted after the ")" that ends field 2.
  size_t at = text.rfind(')');
  std::vector<std::string> fields;
  std::string field;
  // Starting two characters past the parenthesis skips it and the space after it, so the first
  // field stored is field 3.
  for (size_t i = at + 2; i < text.size(); ++i) {
    if (text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  // With field 3 at index 0, field 22 stands at index 19. It counts ticks since boot: 250 ticks at
  // 100 per second give 2.5 s. The result is therefore no finer than one tick, whatever the clock
  // below offers.
  const double start = std::stod(fields[19]) / sysconf(_SC_CLK_TCK);
  timespec now{};
  // The start time also counts from boot with suspended time included, so the two can be
  // subtracted. CLOCK_MONOTONIC leaves suspended time out and would give too small a result after
  // a suspend.
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec + now.tv_nsec / 1e9 - start;
}

// A small GIF (the placeholder shipped with the program).
std::string Picture() {
  std::ifstream in(std::string(MIRVALD_SOURCE_DIR) + "/res/noimg.gif",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

int Prepare(const fs::path& dir, int count) {
  fs::create_directories(dir / "modpict");
  fs::create_directories(dir / "mods");
  const std::string picture = Picture();
  std::ofstream(dir / "noimg.gif", std::ios::binary) << picture;
  std::ofstream ini(dir / "modlist.ini", std::ios::binary);
  for (int i = 0; i < count; ++i) {
    const std::string file = "mod_" + std::to_string(i);
    // Every third mod, from number 0 on, is written as disabled. The description has line breaks,
    // which a one-line INI value cannot hold as they are, so it goes through EscapeDescription.
    ini << "[Мод номер " << i << "]\r\n"
        << "Enabled=" << (i % 3 != 0) << "\r\n"
        << "ModFName=" << file << "\r\n"
        << "ModType=Оружие\r\nModAuthor=Автор " << i << "\r\n"
        << "ModVer=1." << i % 10 << "\r\nGameVer=1.0006\r\n"
        << "Description="
        << mirvald::EscapeDescription(
               "Первая строка описания мода " + std::to_string(i) +
               ".\r\nВторая строка, чуть длиннее первой, чтобы было что "
               "показать.\r\n")
        << "\r\n";
    // Mods with an even number get a picture of their own and the others none, so a catalogue has
    // both cases.
    if (i % 2 == 0) {
      std::ofstream(dir / "modpict" / (file + ".gif"), std::ios::binary)
          << picture;
    }
  }
  return 0;
}

// Ends the event loop at the first paint of the window.
class FirstPaint : public QObject {
 public:
  // Sees the window's events before the window does. Later paints are ignored through seen_, so
  // quit is queued once.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // A zero timer fires only after control is back in the event loop, so the paint now being
      // delivered finishes before exec() returns.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    // Returning false passes the event on; true would swallow the paint that is being timed.
    return false;
  }

 private:
  bool seen_ = false;
};

int Startup(int argc, char** argv, const fs::path& dir) {
  QApplication app(argc, argv);
  mirvald::SetUpApplication(app);
  mirvald::QtDialogs dialogs;
  mirvald::TForm1 form(mirvald::GameFolder(fs::absolute(dir).string()),
                       dialogs);
  FirstPaint paint;
  // Installed before show(), so the first paint cannot slip past the filter.
  form.installEventFilter(&paint);
  form.show();
  app.exec();
  std::printf("%d entries; process start to first paint: %.1f ms\n",
              form.spSkinCheckListBox1->count(), SinceProcessStart() * 1000);
  return 0;
}

// Quiet dialogs: a click must not stop on a box.
class NoDialogs : public mirvald::Dialogs {
 public:
  // Messages go to stderr, which keeps them apart from the figures on stdout.
  void ShowMessage(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "message: %s\n", text.toStdString().c_str());
  }
  void ShowError(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", text.toStdString().c_str());
  }
  std::optional<QString> OpenFile(QWidget*,
                                  const mirvald::OpenDialogSettings&) override {
    // Here and below, each question returns at once with an empty result, cancel or false, so no
    // modal loop adds to a click's time.
    return std::nullopt;
  }
  mirvald::ReplaceAnswer AskReplace(QWidget*, const QString&,
                                    const QString&) override {
    return mirvald::ReplaceAnswer::kCancel;
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString&,
                                      const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> AskText(QWidget*, const QString&, const QString&,
                                 const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> SaveFile(QWidget*,
                                  const mirvald::OpenDialogSettings&) override {
    return std::nullopt;
  }
  std::optional<std::vector<int>> ChooseItems(QWidget*, const QString&,
                                              const QString&,
                                              const QStringList&) override {
    return std::nullopt;
  }
  bool Confirm(QWidget*, const QString&, const QString&,
               const mirvald::Choice&) override {
    return false;
  }
};

// Sorts the caller's vector in place and needs at least one value. With 100 values the median is
// the one at index 50 and p90 the one at index 90.
void Report(const char* what, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s n=%zu  median %.2f ms  p90 %.2f ms  max %.2f ms\n", what,
              ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

int Click(int argc, char** argv, const fs::path& dir) {
  // Must come before QApplication, which picks its platform plugin when constructed. A platform
  // set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  mirvald::SetUpApplication(app);
  NoDialogs dialogs;
  mirvald::TForm1 form(mirvald::GameFolder(fs::absolute(dir).string()),
                       dialogs);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  mirvald::SkinListBox* list = form.spSkinCheckListBox1;
  const int count = list->count();
  std::printf("%d entries\n", count);
  std::vector<double> text_clicks;
  std::vector<double> mark_clicks;
  for (int i = 0; i < 200; ++i) {
    // The prime step spreads the clicks over the list instead of taking neighbours: with 5000
    // entries the rows run 0, 2919, 838. The count is the divisor, so the list must not be empty.
    const int row =
        static_cast<int>((static_cast<long long>(i) * 7919) % count);
    // Scrolling and its repaint are done before the clock starts. The rectangles are read
    // afterwards because they are viewport coordinates and move with the scroll position.
    list->scrollToItem(list->item(row));
    QApplication::processEvents();
    const QRect rect = list->visualItemRect(list->item(row));
    // Odd rounds click the mark box and even ones the entry, 100 of each, interleaved so that
    // drift in the machine's speed touches both alike.
    const bool on_mark = i % 2 == 1;
    const QPoint at = on_mark ? list->MarkBoxRect(row).center()
                              : QPoint(rect.right() - 10, rect.center().y());
    const auto start = std::chrono::steady_clock::now();
    // The list receives its mouse events through the viewport, so the click is sent there and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();  // the picture's first frame painted
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    (on_mark ? mark_clicks : text_clicks).push_back(ms);
  }
  Report("click on an entry (mark unchanged)", text_clicks);
  Report("click on a mark box (mark stored)", mark_clicks);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "prepare") {
    return Prepare(argv[2], std::stoi(argv[3]));
  }
  if (argc >= 3 && std::string(argv[1]) == "startup") {
    // The folder is turned into a path here, before QApplication can remove arguments it
    // recognises from argv.
    return Startup(argc, argv, argv[2]);
  }
  if (argc >= 3 && std::string(argv[1]) == "click") {
    return Click(argc, argv, argv[2]);
  }
  std::fprintf(
      stderr, "usage: window_timing prepare DIR N | startup DIR | click DIR\n");
  // Wrong usage gives 2, while a window that is not exposed in time gives 1.
  return 2;
}
