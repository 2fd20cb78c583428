// The progress window of the downloads and the launch, on the real window:
// a slow cpp-httplib server on 127.0.0.1, a timer of the main window that
// must keep firing meanwhile, and cancel.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/form_fixture.h"
#include "app/progress_window.h"
#include "online/online_catalogue.h"
#include "testsupport/file_traps.h"
#include "testsupport/http_server.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::FormTest;
using testing::HttpServer;
using testing::PackageSpec;

constexpr size_t kPayloadSize = 20u << 20;
constexpr size_t kChunk = 256u << 10;

// Bytes that do not compress, so the package stays about 20 MB.
std::string Noise(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// The cancel button of a progress window.
QPushButton* CancelButton(QProgressDialog* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == QString::fromUtf8("Отмена")) return button;
  }
  return nullptr;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

class SlowDownloadTest : public FormTest {
 protected:
  SlowDownloadTest() {
    const PackageSpec package{
        {"big", "Big textures", "Textures", "Ivan", "2.0", "1.0006", "Large."},
        {{"main.patch", "CreateDir@.\\gamedata@\r\n"},
         {"textures.dds", Noise(kPayloadSize)}}};
    package_ = testing::ReadBytes(WritePackage("big.mvmd", package));
    // The package in pieces of 256 KB, one every 35 ms: about 3 s.
    server_->Get(
        "/big.mvmd", [this](const httplib::Request&, httplib::Response& res) {
          res.set_content_provider(
              package_.size(), "application/octet-stream",
              [this](size_t offset, size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(35));
                const size_t n = std::min(kChunk, package_.size() - offset);
                return sink.write(package_.data() + offset, n);
              });
        });
    server_->Get(std::string(kCataloguePath), [this](const httplib::Request&,
                                                     httplib::Response& res) {
      res.set_content(
          "[Big textures]\r\nModURL=" + server_.Url("/big.mvmd") + "\r\n",
          "text/plain");
    });
    server_.Start();
  }

  void StartOnTheDownloadPage() {
    StartWith(server_.Url(std::string(kCataloguePath)));
    OpenDownloadPage();
    ASSERT_EQ(mods()->count(), 1);
    Select(0);
    ASSERT_TRUE(dialogs.shown.empty());
  }

  // What a timer of the main window saw while the install button's
  // handler ran.
  struct Seen {
    int ticks = 0;
    int ticks_with_window = 0;
    double window_after = 0;  // seconds from the click to the window
    int paints = 0;
    QString text;  // the progress window's last text
    bool modal = false;
    bool cancelled = false;
  };

  // Presses "Установить"; when cancel_at_bytes is set, the timer presses
  // the progress window's cancel button once that much has arrived.
  Seen Install(bool cancel, const QString& screenshot = {}) {
    Seen seen;
    std::chrono::steady_clock::time_point start;
    PaintCounter counter;
    form->installEventFilter(&counter);
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++seen.ticks;
      form->update();
      QProgressDialog* window = form->progress().window();
      if (window == nullptr || !window->isVisible()) return;
      if (++seen.ticks_with_window == 1) {
        seen.window_after = std::chrono::duration<double>(
                                std::chrono::steady_clock::now() - start)
                                .count();
      }
      seen.text = window->labelText();
      seen.modal = window->windowModality() == Qt::WindowModal;
      if (!screenshot.isEmpty() && seen.ticks_with_window == 20) {
        window->grab().save(screenshot);
      }
      if (cancel && !seen.cancelled && seen.ticks_with_window == 10) {
        seen.cancelled = true;
        QTest::mouseClick(CancelButton(window), Qt::LeftButton);
      }
    });
    timer.start();
    start = std::chrono::steady_clock::now();
    QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
    elapsed_ = std::chrono::steady_clock::now() - start;
    timer.stop();
    form->removeEventFilter(&counter);
    seen.paints = counter.paints;
    return seen;
  }

  HttpServer server_;
  std::string package_;
  std::chrono::steady_clock::duration elapsed_{};
};

TEST_F(SlowDownloadTest, ProgressWindowShowsAndTheWindowStaysAlive) {
  StartOnTheDownloadPage();
  const QString folder = QString(MIRVALD_BINARY_DIR) + "/app/pages";
  QDir().mkpath(folder);
  Seen seen = Install(false, folder + "/progress.png");
  const double seconds = std::chrono::duration<double>(elapsed_).count();
  ASSERT_GT(seconds, 2.0) << "the server was not slow";
  // A timer of 20 ms goes on firing, and the window repainting, although
  // the download runs in the handler (as often as pieces arrive).
  EXPECT_GT(seen.ticks, static_cast<int>(seconds * 15)) << seconds << " s";
  EXPECT_GT(seen.paints, seen.ticks / 2);
  // The window shows after half a second, not before.
  EXPECT_GE(seen.window_after, 0.5);
  EXPECT_LT(seen.window_after, 1.0);
  EXPECT_TRUE(seen.modal);
  const std::string text = seen.text.toStdString();
  EXPECT_NE(text.find("Мод «Big textures»"), std::string::npos) << text;
  EXPECT_NE(text.find(server_.Url("/big.mvmd")), std::string::npos) << text;
  EXPECT_NE(text.find(" из 20,"), std::string::npos) << text;
  EXPECT_NE(text.find("МБ/с"), std::string::npos) << text;
  // Installed as before, and the window is gone.
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_EQ(list()->count(), 1);
  EXPECT_EQ(list()->EntryName(0), "Big textures");
  EXPECT_EQ(dir.Read("mods/big.mvmd"), package_);
  EXPECT_EQ(form->progress().window(), nullptr);
  EXPECT_FALSE(form->progress().running());
}

TEST_F(SlowDownloadTest, CancelIsNoFailureAndInstallsNothing) {
  StartOnTheDownloadPage();
  Seen seen = Install(true);
  ASSERT_TRUE(seen.cancelled);
  EXPECT_LT(std::chrono::duration<double>(elapsed_).count(), 2.5);
  // The player asked for it: no failure to report.
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_EQ(list()->count(), 0);
  EXPECT_FALSE(dir.Exists("modlist.ini"));
  EXPECT_FALSE(dir.Exists("mods/big.mvmd"));
  EXPECT_FALSE(dir.Exists("temp/tempmod.mvmd"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "temp")) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"modlist_inet.ini"});
  EXPECT_EQ(form->progress().window(), nullptr);
}

// Closing the window while a download runs cancels it; the window closes
// (and removes the work folder) once the handler has ended.
TEST_F(SlowDownloadTest, CloseDuringADownloadWaitsForItsEnd) {
  StartOnTheDownloadPage();
  bool closed_during = false;
  QTimer::singleShot(200, form.get(), [&] {
    form->close();
    closed_during = form->isVisible();
  });
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_TRUE(closed_during) << "the window closed in the middle";
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(dir.Exists("temp"));
  EXPECT_FALSE(dir.Exists("modlist.ini"));
  EXPECT_FALSE(dir.Exists("mods/big.mvmd"));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_LT(seconds, 2.0) << "the download was not cancelled";
}

// Dialogs whose replace question stands for the user pressing the progress
// window's cancel button while a script line runs.
class CancellingDialogs : public testing::ScriptedDialogs {
 public:
  ReplaceAnswer AskReplace(QWidget* parent, const QString& caption,
                           const QString& file) override {
    if (form != nullptr && form->progress().window() != nullptr) {
      text = form->progress().window()->labelText().toStdString();
      const QString folder = QString(MIRVALD_BINARY_DIR) + "/app/pages";
      QDir().mkpath(folder);
      form->progress().window()->grab().save(folder + "/launch_progress.png");
      QTest::mouseClick(CancelButton(form->progress().window()),
                        Qt::LeftButton);
      ++cancels;
    }
    return ScriptedDialogs::AskReplace(parent, caption, file);
  }
  TForm1* form = nullptr;
  int cancels = 0;
  std::string text;  // the progress window's text at the cancel
};

TEST_F(FormTest, CancelledLaunchFinishesThePackageAndStartsNoGame) {
  CancellingDialogs answers;
  answers.replace_answers = {ReplaceAnswer::kReplace};
  TForm1 window(GameFolder(dir.str()), answers);
  answers.form = &window;
  window.progress().set_show_after(std::chrono::milliseconds(0));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto install = [&](const std::string& name, const std::string& script) {
    window.InstallMod(WritePackage(
        name + ".mvmd", {{name, name, "t", "a", "1", "1"},
                         {{"main.patch", script}, {"cfg.ltx", "new"}}}));
  };
  install("first", "CreateDir@.\\gamedata\\first@\r\n");
  install("second",
          "CreateDir@.\\gamedata\\second@\r\n"
          "CopyDir@.\\temp\\cfg.ltx@.\\keep\\cfg.ltx@\r\n"
          "CreateDir@.\\gamedata\\second_end@\r\n");
  install("third", "CreateDir@.\\gamedata\\third@\r\n");
  dir.Write("keep/cfg.ltx", "old");
  // No game yet: a launch that went on to start it would say in a message
  // box that bin\XR_3DA.exe is missing.

  QTest::mouseClick(window.spSkinButton2, Qt::LeftButton);
  EXPECT_EQ(answers.cancels, 1);
  EXPECT_EQ(answers.text, "Применение мода 2 из 3:\nsecond");
  // The package that ran when cancel was pressed ran to its end.
  EXPECT_TRUE(dir.Exists("gamedata/first"));
  EXPECT_TRUE(dir.Exists("gamedata/second"));
  EXPECT_EQ(dir.Read("keep/cfg.ltx"), "new");
  EXPECT_TRUE(dir.Exists("gamedata/second_end"));
  EXPECT_FALSE(dir.Exists("gamedata/third"));
  // No attempt to start the game, no message, the window stays open.
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(answers.Messages().empty());
  EXPECT_TRUE(answers.Errors().empty());
  EXPECT_EQ(window.progress().window(), nullptr);

  // The next launch runs in full and starts the game.
  fs::create_directories(dir / "bin");
  testing::WriteFolderReporter(dir / "bin/XR_3DA.exe", dir / "started");
  answers.form = nullptr;
  answers.replace_answers = {ReplaceAnswer::kReplace};
  QTest::mouseClick(window.spSkinButton2, Qt::LeftButton);
  EXPECT_TRUE(dir.Exists("gamedata/third"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(testing::AwaitFile(dir / "started").empty())
      << "the game was not started";
}

}  // namespace
}  // namespace mirvald
