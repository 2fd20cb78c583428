// A catalogue folder made by mirvald-tool make-catalogue, hosted by a real
// nginx, fetched with DownloadFile.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "online/download.h"
#include "platform/game_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/nginx_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::ChildProcess;
using testing::InfoText;
using testing::NginxServer;
using testing::TempDir;
using testing::ZipBuilder;

// Builds a body of n bytes: the six-byte GIF signature, then a counter cut to a char, which
// repeats after 256 steps. Picture(70000) thus holds 69994 counter bytes, with zeros, CR and LF
// among them, so a transfer that alters text or stops at a zero shows up. An n below 6 still gives
// the six bytes.
std::string Picture(size_t n) {
  std::string out = "GIF89a";
  for (size_t i = 0; out.size() < n; ++i) out.push_back(static_cast<char>(i));
  return out;
}

TEST(NginxCatalogueTest, CatalogueMadeByTheToolDownloadsFromNginx) {
  TempDir site, state, game;
  const std::string picture = Picture(70000);
  // The info file sits in a subfolder, the title has bytes above 0x7F and the file name has a
  // space, so the URLs made from it need escaping.
  ZipBuilder()
      .File("mod/info.txt",
            InfoText({"nightsky", "\xcd\xee\xf7\xed\xee\xe5 \xed\xe5\xe1\xee",
                      "Textures", "Ivan", "1.2", "1.0006", "Darker nights.",
                      "Stars."}))
      .File("mod/preview.gif", picture, ZipBuilder::kStored)
      .File("mod/main.patch", "")
      .File("mod/sky.dds", std::string(300000, 'x'))
      .Write(site / "night sky.mvmd");
  ZipBuilder()
      .File("info.txt",
            InfoText({"guns", "Guns", "Weapons", "Petr", "3", "1.0004"}))
      .Write(site / "guns.mvmd");

  if (!NginxServer::Supported()) GTEST_SKIP() << "no nginx on this system";
  // Starts before the tool runs, because the base URL written into the catalogue comes from the
  // running server. nginx serves the folder as it is, so files added later need no restart.
  NginxServer nginx(site.str(), state.str());
  ASSERT_TRUE(nginx.running()) << nginx.error();

  ChildProcess tool(
      {MIRVALD_TOOL_PATH, "make-catalogue", site.str(), nginx.base_url()}, {});
  std::optional<int> status = tool.Wait();
  // An empty optional is unequal to 0, so a tool without an exit status fails here too.
  ASSERT_EQ(status, 0);

  GameFolder dir(game.str());
  // A download does not create its target folder.
  std::filesystem::create_directories(game / "temp");
  ASSERT_TRUE(DownloadFile(dir, nginx.Url("/mirvald/modlist.php"),
                           ".\\temp\\modlist_inet.ini"))
      << nginx.ErrorLog();
  EXPECT_EQ(game.Read("temp/modlist_inet.ini"),
            site.Read("mirvald/modlist.php"));

  TIniFile ini(dir, ".\\temp\\modlist_inet.ini");
  const std::string night = "\xcd\xee\xf7\xed\xee\xe5 \xed\xe5\xe1\xee";
  // Sections carry the title, the second InfoText value, not the first one.
  ASSERT_EQ(ini.ReadSections(), (std::vector<std::string>{"Guns", night}));
  EXPECT_EQ(ini.ReadString(night, "ModAuthor", ""), "Ivan");
  EXPECT_EQ(ini.ReadString(night, "Description", ""), "Darker nights. Stars.");

  ASSERT_TRUE(DownloadFile(dir, ini.ReadString(night, "ImgURL", ""),
                           ".\\temp\\tempimg.gif"));
  // Compared inside EXPECT_TRUE so that a failure does not print 70000 binary bytes.
  EXPECT_TRUE(game.Read("temp/tempimg.gif") == picture);
  ASSERT_TRUE(DownloadFile(dir, ini.ReadString(night, "ModURL", ""),
                           ".\\temp\\tempmod.mvmd"));
  EXPECT_TRUE(game.Read("temp/tempmod.mvmd") == site.Read("night sky.mvmd"));
  // Same target as before: the new package must replace the old one whole.
  ASSERT_TRUE(DownloadFile(dir, ini.ReadString("Guns", "ModURL", ""),
                           ".\\temp\\tempmod.mvmd"));
  EXPECT_TRUE(game.Read("temp/tempmod.mvmd") == site.Read("guns.mvmd"));

  // nginx's 404 page is an error answer: the earlier package stays.
  EXPECT_FALSE(
      DownloadFile(dir, nginx.Url("/missing.mvmd"), ".\\temp\\tempmod.mvmd"));
  EXPECT_TRUE(game.Read("temp/tempmod.mvmd") == site.Read("guns.mvmd"));
}

}  // namespace
}  // namespace mirvald
