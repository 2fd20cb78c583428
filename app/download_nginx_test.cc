// The download page end to end against a real nginx serving a folder of
// packages prepared by mirvald-tool make-catalogue.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "app/gif_view.h"
#include "app/skin_list_box.h"
#include "app/test_gif.h"
#include "formats/ini_file.h"
#include "online/online_catalogue.h"
#include "platform/game_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/nginx_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::ChildProcess;
using testing::FormTest;
using testing::InfoText;
using testing::NginxServer;
using testing::TempDir;
using testing::ZipBuilder;

using DownloadNginxTest = FormTest;

// Serves two packages, builds the catalogue with the real tool, then drives the form by mouse
// clicks and compares the installed files with the served ones. The clicks are followed by checks
// without any waiting, so the test relies on the handlers finishing their downloads before they
// return.
TEST_F(DownloadNginxTest, ModFromTheServedCatalogueIsInstalled) {
  if (!NginxServer::Supported()) GTEST_SKIP() << "no nginx on this system";
  TempDir site, state;
  // The name as raw single-byte text. The list must show it converted to UTF-8, while EntryName
  // and the section in modlist.ini must keep exactly these bytes.
  const std::string night = "\xcd\xee\xf7\xed\xee\xe5 \xed\xe5\xe1\xee";
  testing::GifSpec desc;
  desc.width = 16;
  desc.height = 12;
  desc.palette = {0x000000, 0xFFFFFF};
  // Two frames of 16 * 12 = 192 palette indexes, one all 0 and one all 1, so that frame_count()
  // can be checked as 2 below.
  desc.frames = {std::vector<uint8_t>(16 * 12, 0),
                 std::vector<uint8_t>(16 * 12, 1)};
  desc.delay_cs = 5;
  desc.loop_forever = true;
  const std::string preview = testing::MakeGif(desc);
  // This package keeps its files under "mod/", has a picture and a two-line description; the next
  // has its files at the top and neither of these. Both layouts must be catalogued and installed.
  ZipBuilder()
      .File("mod/info.txt",
            InfoText({"nightsky", night, "Textures", "Ivan", "1.2", "1.0006",
                      "Darker nights.", "Stars."}))
      .File("mod/preview.gif", preview, ZipBuilder::kStored)
      .File("mod/main.patch", "CreateDir@.\\gamedata\\textures@\r\n")
      .File("mod/sky.dds", std::string(300000, 'x'))
      .Write(site / "night sky.mvmd");
  ZipBuilder()
      .File("info.txt",
            InfoText({"guns", "Guns", "Weapons", "Petr", "3", "1.0004"}))
      .File("main.patch", "")
      .Write(site / "guns.mvmd");

  // The server has to run before the catalogue is made, because make-catalogue is given its base
  // address.
  NginxServer nginx(site.str(), state.str());
  ASSERT_TRUE(nginx.running()) << nginx.error();
  std::optional<int> status = ChildProcess({MIRVALD_TOOL_PATH, "make-catalogue",
                                            site.str(), nginx.base_url()},
                                           {})
                                  .Wait();
  // An empty status is unequal to 0, so a child without an exit code fails here too.
  ASSERT_EQ(status, 0);

  form = std::make_unique<TForm1>(GameFolder(dir.str()), dialogs,
                                  nginx.Url(std::string(kCataloguePath)));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

  // Open the download page with a click on its tab.
  QTabBar* bar = form->spSkinPageControl1->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  // Tab 1 is the download page; changing to it fetches the catalogue and fills the list, which is
  // why the count is checked right after the click.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  SkinListBox* mods = form->spSkinListBox1;
  ASSERT_EQ(mods->count(), 2) << nginx.ErrorLog();
  EXPECT_EQ(mods->item(0)->text().toStdString(), "Guns");
  EXPECT_EQ(mods->item(1)->text().toStdString(), "Ночное небо");

  // Select the mod: its details and its animated picture.
  QTest::mouseClick(mods->viewport(), Qt::LeftButton, {},
                    mods->visualItemRect(mods->item(1)).center());
  EXPECT_EQ(form->spSkinStdLabel3->text().toStdString(), "Ivan");
  EXPECT_EQ(form->spSkinStdLabel6->text().toStdString(), "1.2");
  EXPECT_EQ(form->spSkinStdLabel7->text().toStdString(), "1.0006");
  EXPECT_EQ(form->spSkinStdLabel19->text().toStdString(), "Textures");
  EXPECT_EQ(form->spSkinMemo21->toPlainText().toStdString(),
            "Darker nights. Stars.");
  ASSERT_TRUE(form->RxGIFAnimator2->has_picture());
  EXPECT_EQ(form->RxGIFAnimator2->frame_count(), 2);
  EXPECT_EQ(form->RxGIFAnimator2->current_image().size(), QSize(16, 12));
  // EXPECT_TRUE on a comparison keeps the binary contents out of the failure message.
  EXPECT_TRUE(dir.Read("temp/tempimg.gif") == preview);

  // Install it.
  QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  // No dialog shown means that neither the fetches nor the installation reported a problem.
  EXPECT_TRUE(dialogs.shown.empty()) << nginx.ErrorLog();
  ASSERT_EQ(list()->count(), 1);
  EXPECT_EQ(list()->EntryName(0), night);
  EXPECT_TRUE(list()->IsMarked(0));
  // The installed file is named after the first info field, "nightsky", not after the served
  // "night sky.mvmd"; its bytes must not change.
  EXPECT_TRUE(dir.Read("mods/nightsky.mvmd") == site.Read("night sky.mvmd"));
  EXPECT_TRUE(dir.Read("modpict/nightsky.gif") == preview);
  GameFolder game(dir.str());
  TIniFile ini(game, ".\\modlist.ini");
  EXPECT_EQ(ini.ReadString(night, "ModFName", ""), "nightsky");
  EXPECT_EQ(ini.ReadString(night, "GameVer", ""), "1.0006");

  // The mod without a picture installs too; the picture stays.
  QTest::mouseClick(mods->viewport(), Qt::LeftButton, {},
                    mods->visualItemRect(mods->item(0)).center());
  EXPECT_EQ(form->spSkinStdLabel3->text().toStdString(), "Petr");
  // Guns has no picture, so nothing new is loaded and the 16 by 12 picture of the mod selected
  // before is still there.
  EXPECT_EQ(form->RxGIFAnimator2->current_image().size(), QSize(16, 12));
  QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_EQ(list()->count(), 2);
  // Guns comes first in the catalogue list but second here, since installed mods are listed in the
  // order of installation.
  EXPECT_EQ(list()->EntryName(1), "Guns");
  EXPECT_TRUE(dir.Read("mods/guns.mvmd") == site.Read("guns.mvmd"));
}

}  // namespace
}  // namespace mirvald
