// The animated picture view: loading, failures, looping, centring, the two
// kinds of background.
#include "app/gif_view.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <string>

#include "app/test_gif.h"
#include "platform/error.h"
#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

using testing::GifSpec;
using testing::MakeGif;
using testing::SolidGif;
using testing::TempDir;

// The message that loading fails with, or "" when it loads.
std::string LoadError(GifView& view, const std::string& file) {
  try {
    view.LoadFromFile(file);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(GifViewTest, LoadsThePlaceholderShippedWithTheProgram) {
  GifView view(true);
  const std::string file = std::string(MIRVALD_SOURCE_DIR) + "/res/noimg.gif";
  EXPECT_EQ(LoadError(view, file), "");
  EXPECT_TRUE(view.has_picture());
  EXPECT_EQ(view.file(), file);
  EXPECT_EQ(view.current_image().size(), QSize(145, 145));
  // Its corners are transparent so the page shows through.
  EXPECT_EQ(qAlpha(view.current_image().pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(view.current_image().pixel(72, 72)), 255);
}

TEST(GifViewTest, FailuresKeepThePictureShown) {
  TempDir dir;
  dir.Write("good.gif", SolidGif(3, 3, 0x112233));
  std::string damaged = SolidGif(3, 3, 0x112233).substr(0, 6) + "garbage";
  struct Case {
    const char* name;
    std::string bytes;  // empty: the file is missing
    std::string error;
  };
  const Case cases[] = {
      {"error page", "<html>404</html>", "Unknown GIF version"},
      {"one byte", " ", "Unknown GIF version"},
      {"signature only in part", "GIF8", "Unknown GIF version"},
      {"PNG", "\x89PNG\r\n\x1a\n....", "Unknown GIF version"},
      {"damaged", damaged,
       "The GIF picture \"" + (dir / "case.gif").string() + "\" is damaged"},
      {"missing", "",
       "Cannot open file \"" + (dir / "case.gif").string() + "\". " +
           SystemReason(ENOENT)},
  };
  for (const Case& c : cases) {
    GifView view(false);
    ASSERT_EQ(LoadError(view, (dir / "good.gif").string()), "");
    std::filesystem::remove(dir / "case.gif");
    if (!c.bytes.empty()) dir.Write("case.gif", c.bytes);
    EXPECT_EQ(LoadError(view, (dir / "case.gif").string()), c.error) << c.name;
    EXPECT_EQ(view.file(), (dir / "good.gif").string()) << c.name;
    EXPECT_EQ(view.current_image().size(), QSize(3, 3)) << c.name;
  }
}

TEST(GifViewTest, AnimationLoopsForEver) {
  TempDir dir;
  for (bool loop_block : {false, true}) {
    GifSpec desc;
    desc.width = 2;
    desc.height = 2;
    desc.palette = {0xFF0000, 0x0000FF};
    desc.frames = {{0, 0, 0, 0}, {1, 1, 1, 1}};
    desc.delay_cs = 1;
    desc.loop_forever = loop_block;
    dir.Write("anim.gif", MakeGif(desc));
    GifView view(true);
    ASSERT_EQ(LoadError(view, (dir / "anim.gif").string()), "");
    EXPECT_EQ(view.frame_count(), 2);
    // Frames keep coming after the last one: three full rounds.
    QSignalSpy frames(&view, &GifView::frameChanged);
    bool saw_red = false;
    bool saw_blue = false;
    while (frames.count() < 6) {
      ASSERT_TRUE(frames.wait(5000))
          << "animation stopped after " << frames.count()
          << " frames, loop block " << loop_block;
      const QRgb pixel = view.current_image().pixel(0, 0);
      saw_red |= qRed(pixel) == 255;
      saw_blue |= qBlue(pixel) == 255;
    }
    EXPECT_TRUE(saw_red && saw_blue);
  }
}

TEST(GifViewTest, PictureIsCentredAndClipped) {
  TempDir dir;
  // Larger than the view: only its middle shows.
  GifSpec big;
  big.width = 200;
  big.height = 200;
  big.palette = {0xFF0000, 0x00FF00};
  big.frames = {std::vector<uint8_t>(200 * 200, 0)};
  for (int y = 90; y < 110; ++y) {
    for (int x = 90; x < 110; ++x) big.frames[0][y * 200 + x] = 1;
  }
  dir.Write("big.gif", MakeGif(big));
  // Smaller than the view, with transparent parts.
  GifSpec small;
  small.width = 10;
  small.height = 10;
  small.palette = {0x000000, 0xFFFF00};
  small.frames = {std::vector<uint8_t>(100, 1)};
  for (int x = 0; x < 10; ++x) small.frames[0][x] = 0;  // top row
  small.transparent_index = 0;
  dir.Write("small.gif", MakeGif(small));

  QWidget parent;
  parent.setStyleSheet("QWidget#host { background: rgb(10, 200, 30); }");
  parent.setObjectName("host");
  parent.setAttribute(Qt::WA_StyledBackground, true);
  parent.resize(400, 200);
  GifView transparent(true, &parent);
  transparent.setGeometry(0, 0, 145, 145);
  GifView opaque(false, &parent);
  opaque.setStyleSheet("background: rgb(1, 2, 3);");
  opaque.setGeometry(200, 0, 145, 145);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

  ASSERT_EQ(LoadError(transparent, (dir / "big.gif").string()), "");
  ASSERT_EQ(LoadError(opaque, (dir / "small.gif").string()), "");
  QApplication::processEvents();
  QImage image = parent.grab().toImage();
  // Big picture: its green middle at the view's centre, red to the edges,
  // nothing outside the view.
  EXPECT_EQ(QColor(image.pixel(72, 72)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(144, 144)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(150, 72)), QColor(10, 200, 30));
  // Small picture: centred at its own size on the view's own background;
  // its transparent row shows that background too.
  EXPECT_EQ(QColor(image.pixel(200 + 72, 72)), QColor(255, 255, 0));
  EXPECT_EQ(QColor(image.pixel(200 + 5, 5)), QColor(1, 2, 3));
  EXPECT_EQ(QColor(image.pixel(200 + 72, 67)), QColor(1, 2, 3));

  // The transparent view lets the parent show through a transparent row.
  ASSERT_EQ(LoadError(transparent, (dir / "small.gif").string()), "");
  QApplication::processEvents();
  image = parent.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(72, 72)), QColor(255, 255, 0));
  EXPECT_EQ(QColor(image.pixel(72, 67)), QColor(10, 200, 30));
  EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(10, 200, 30));
}

}  // namespace
}  // namespace mirvald
