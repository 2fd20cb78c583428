// Renders each page of the window to a PNG file in the build folder
// (app/pages/), so that the look can be checked by eye.
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <string>

#include "app/form_fixture.h"
#include "app/gif_view.h"
#include "app/test_gif.h"

namespace mirvald {
namespace {

using testing::FormTest;

// A picture with a frame and a diagonal, in two colours.
std::string Preview() {
  testing::GifSpec desc;
  desc.width = 120;
  desc.height = 90;
  desc.palette = {0x203040, 0x6FA8FF, 0xF0DC78};
  std::vector<uint8_t> pixels(static_cast<size_t>(120 * 90), 0);
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (x == 0 || y == 0 || x == 119 || y == 89 || x * 90 / 120 == y) {
        pixels[static_cast<size_t>(y * 120 + x)] = 1;
      }
    }
  }
  pixels[45 * 120 + 60] = 2;
  desc.frames = {pixels};
  return testing::MakeGif(desc);
}

class RenderTest : public FormTest {};

TEST_F(RenderTest, PagesToPng) {
  dir.Write("noimg.gif", testing::ReadBytes(std::string(MIRVALD_SOURCE_DIR) +
                                            "/res/noimg.gif"));
  Start();
  Install("scopes.mvmd",
          {{"scopes", "Sharper scopes", "Оружие", "Стрелок", "1.2", "1.0006",
            "Чёткие прицелы для всех винтовок.", "Вторая строка описания."},
           {{"main.patch", "CreateDir@.\\gamedata@\r\n"},
            {"preview.gif", Preview()}}});
  Install("sky.mvmd", {{"sky", "Ночное небо", "Графика", "Меченый", "0.9",
                        "1.0004", "Звёзды ярче."},
                       {{"main.patch", "CreateDir@.\\gamedata@\r\n"}}});
  Install("prices.mvmd", {{"prices", "Trader prices", "Экономика", "Сидорович",
                           "2.0", "1.0006"},
                          {{"main.patch", "CreateDir@.\\gamedata@\r\n"}}});
  list()->SetMarked(1, false);
  ClickEntry(0);
  ASSERT_TRUE(dialogs.Errors().empty()) << dialogs.Errors().front();

  const QString folder = QString(MIRVALD_BINARY_DIR) + "/app/pages";
  QDir().mkpath(folder);
  const char* names[] = {"installed", "download", "about"};
  for (int page = 0; page < 3; ++page) {
    form->spSkinPageControl1->setCurrentIndex(page);
    QApplication::processEvents();
    const QImage image = form->grab().toImage();
    ASSERT_EQ(image.size(), QSize(507, 422));
    const QString file = folder + "/" + names[page] + ".png";
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    // The page control's background where nothing else is drawn.
    QWidget* sheet = form->spSkinPageControl1->currentWidget();
    const QPoint probe = sheet->mapTo(form.get(), QPoint(196, 335));
    if (page < 2) {
      EXPECT_EQ(QColor(image.pixel(probe)), QColor(26, 29, 45)) << names[page];
    }
    if (page == 0) {
      // A mod without a picture shows the placeholder.
      ClickEntry(1);
      QApplication::processEvents();
      EXPECT_TRUE(form->grab().save(folder + "/installed_noimg.png"));
      ClickEntry(0);
      QApplication::processEvents();
      // The tool buttons, four times as large.
      const QRect row(
          form->spSkinSpeedButton1->mapTo(form.get(), QPoint(-4, -4)),
          QSize(196, 32));
      EXPECT_TRUE(
          image.copy(row).scaled(row.size() * 4).save(folder + "/buttons.png"));
    }
  }
}

}  // namespace
}  // namespace mirvald
