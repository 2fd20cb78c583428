/*
 * Runs the update search and the installation against a real game folder and a local HTTP server.
 * The fixture installs three mods, one of them without a version, and serves version 2.0 of Mod B.
 * Each test writes its own online catalogue into temp, and the results are judged by the returned
 * outcome and by what then stands in the game folder.
 */
#include "online/updates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "formats/ini_file.h"
#include "formats/sha256.h"
#include "online/online_catalogue.h"
#include "platform/game_folder.h"
#include "testsupport/http_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::HttpServer;
using testing::InfoText;
using testing::TempDir;
using testing::ZipBuilder;

class UpdatesTest : public ::testing::Test {
 protected:
  UpdatesTest() : dir_(game_.str()) {
    CreateWorkFolders(dir_);
    // The handler reads package_ when a request arrives, so it can be registered before the
    // package is built further down.
    server_->Get("/b2.mvmd",
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(package_, "application/octet-stream");
                 });
    server_.Start();
    ZipBuilder()
        .File("info.txt", InfoText({"b", "Mod B", "t", "a", "2.0", "1.0006"}))
        .File("main.patch", "")
        .Write(game_ / "b2.mvmd");
    // The served bytes are also the source of the size and hash that the tests put in the
    // catalogue.
    package_ = game_.Read("b2.mvmd");
    game_.Write("modlist.ini",
                "[Mod A]\r\nEnabled=1\r\nModFName=a\r\nModVer=1.0\r\n"
                "[Mod B]\r\nEnabled=0\r\nModFName=b\r\nModVer=1.0\r\n"
                "[No version]\r\nModFName=n\r\n");
  }

  TempDir game_;
  GameFolder dir_;
  HttpServer server_;
  std::string package_;
};

TEST_F(UpdatesTest, OnlyInstalledModsWithAnotherVersionAreOffered) {
  // Mod A appears twice. The first section, with the installed version 1.0, is the one that
  // counts; if the second were read, Mod A would be listed as well.
  game_.Write("temp/modlist_inet.ini",
              "[Not installed]\r\nModVer=3\r\n"
              "[mod b]\r\nModVer=2.0\r\n"
              "[Mod A]\r\nModVer=1.0\r\n"
              "[No version]\r\nModVer=1.0\r\n"
              "[Mod A]\r\nModVer=older\r\n");
  std::vector<OfferedUpdate> updates = FindUpdates(dir_, kInetModList);
  ASSERT_EQ(updates.size(), 1u);
  // The name keeps the online catalogue's spelling, though the installed section is Mod B.
  EXPECT_EQ(updates[0].name, "mod b");
  EXPECT_EQ(updates[0].installed, "1.0");
  EXPECT_EQ(updates[0].offered, "2.0");
  // Without ModVer in the online catalogue nothing is offered.
  game_.Write("temp/modlist_inet.ini", "[Mod B]\r\nModURL=x\r\n");
  EXPECT_TRUE(FindUpdates(dir_, kInetModList).empty());
}

TEST_F(UpdatesTest, InstallOfferedChecksThenUpdatesInPlace) {
  const std::string url = server_.Url("/b2.mvmd");
  const std::string size = std::to_string(package_.size());
  const std::string hash = Sha256Hex(package_);
  struct Row {
    const char* name;
    std::string keys;
    UpdateOutcome outcome;
  };
  // The rows share one game folder, so the successful one must stay last: the rows before it
  // expect version 1.0 and no installed package.
  const Row rows[] = {
      {"no package address", "", UpdateOutcome::kNotOffered},
      {"malformed size", "ModURL=" + url + "\r\nModSize=x\r\n",
       UpdateOutcome::kNotOffered},
      {"missing package", "ModURL=" + server_.Url("/none.mvmd") + "\r\n",
       UpdateOutcome::kDownloadFailed},
      {"wrong size", "ModURL=" + url + "\r\nModSize=1\r\n",
       UpdateOutcome::kWrongSize},
      {"wrong hash",
       "ModURL=" + url + "\r\nModSHA256=" + Sha256Hex("x") + "\r\n",
       UpdateOutcome::kWrongHash},
      {"checked",
       "ModURL=" + url + "\r\nModSize=" + size + "\r\nModSHA256=" + hash +
           "\r\n",
       UpdateOutcome::kUpdated},
  };
  for (const Row& row : rows) {
    game_.Write("temp/modlist_inet.ini",
                "[Mod B]\r\nModVer=2.0\r\n" + row.keys);
    UpdateResult result = InstallOffered(dir_, kInetModList, "Mod B");
    EXPECT_EQ(result.outcome, row.outcome) << row.name;
    const bool updated = row.outcome == UpdateOutcome::kUpdated;
    // A failed attempt must leave the installed version as it was, whether it failed on the offer,
    // the download or the checks.
    EXPECT_EQ(
        TIniFile(dir_, ".\\modlist.ini").ReadString("Mod B", "ModVer", ""),
        updated ? "2.0" : "1.0")
        << row.name;
    // The installed file is called b.mvmd, after the mod's ModFName, and not b2.mvmd as in the
    // URL.
    EXPECT_EQ(game_.Exists("mods/b.mvmd"), updated) << row.name;
  }
  std::vector<ModEntry> list = RefreshModList(dir_);
  ASSERT_EQ(list.size(), 3u);
  // Mod B keeps its second place and stays unmarked, as it was with Enabled=0, so the update
  // replaced the entry and did not add one.
  EXPECT_EQ(list[1].name, "Mod B");
  EXPECT_FALSE(list[1].marked);
  // The catalogue of the last row still offers 2.0, which now equals the installed version.
  EXPECT_TRUE(FindUpdates(dir_, kInetModList).empty());
}

}  // namespace
}  // namespace mirvald
