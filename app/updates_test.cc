// Updates on the download page: an installed mod that the online catalogue
// offers in another version, against a real cpp-httplib server.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "formats/ini_file.h"
#include "formats/sha256.h"
#include "online/online_catalogue.h"
#include "platform/game_folder.h"
#include "testsupport/http_server.h"

namespace mirvald {
namespace {

using testing::FormTest;
using testing::HttpServer;
using testing::PackageSpec;

// The description repeats the version, so the packages built for 1.0 and 2.0 of one mod differ in
// more than their version field.
PackageSpec Mod(const std::string& file, const std::string& name,
                const std::string& version, const std::string& author) {
  return {{file, name, "Textures", author, version, "1.0006",
           "Version " + version + "."},
          {{"main.patch", "CreateDir@.\\gamedata@\r\n"}}};
}

// The server's handlers capture the fixture and read its two strings at request time. A test can
// therefore start the server first, ask it for its URL, and only then write the catalogue that
// contains that URL.
class UpdatesTest : public FormTest {
 protected:
  UpdatesTest() {
    server_->Get("/b2.mvmd",
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(new_package_, "application/octet-stream");
                 });
    server_->Get(std::string(kCataloguePath),
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(catalogue_, "text/plain");
                 });
    // Both routes are registered before the server starts. The strings they serve are still empty
    // here.
    server_.Start();
  }

  std::string Stored(const std::string& section, const std::string& key) {
    GameFolder game(dir.str());
    return TIniFile(game, ".\\modlist.ini").ReadString(section, key, "<none>");
  }

  HttpServer server_;
  std::string new_package_;
  std::string catalogue_;
};

TEST_F(UpdatesTest, UpdateKeepsTheEntrysPlaceAndMark) {
  dir.Write("noimg.gif", testing::ReadBytes(std::string(MIRVALD_SOURCE_DIR) +
                                            "/res/noimg.gif"));
  // The form gets the catalogue's address while catalogue_ is still empty; the text has to be in
  // place before OpenDownloadPage.
  StartWith(server_.Url(std::string(kCataloguePath)));
  Install("a.mvmd", Mod("a", "Mod A", "1.0", "Ann"));
  Install("b.mvmd", Mod("b", "Mod B", "1.0", "Boris"));
  Install("c.mvmd", Mod("c", "Mod C", "1.0", "Cyril"));
  // The middle one of three entries is updated: if it were removed and appended, it would land at
  // index 2, behind Mod C. Unmarking it sets it apart from Mod A, which stays marked, so a mark
  // that was reset would show.
  ClickMarkBox(1);  // Mod B unmarked, and stored so
  ASSERT_EQ(Stored("Mod B", "Enabled"), "0");
  ASSERT_TRUE(dialogs.shown.empty());
  // The package has the same file and mod names as the installed one, but another version and
  // author. It is served as b2.mvmd, yet must end up as mods/b.mvmd.
  new_package_ = testing::ReadBytes(
      WritePackage("b2.mvmd", Mod("b", "Mod B", "2.0", "Boris Jr.")));
  const std::string url = server_.Url("/b2.mvmd");
  // Mod A is offered in the installed version, Mod B in another, and Mod D is not installed. Mod C
  // is installed but not offered, so it must not appear on the page. The size and hash are taken
  // from the very bytes served.
  catalogue_ = "[Mod A]\r\nModVer=1.0\r\nModURL=" + url +
               "\r\n"
               "[Mod B]\r\nModAuthor=Boris Jr.\r\nModVer=2.0\r\nModURL=" +
               url + "\r\nModSize=" + std::to_string(new_package_.size()) +
               "\r\nModSHA256=" + Sha256Hex(new_package_) +
               "\r\n"
               "[Mod D]\r\nModVer=1.0\r\n";

  OpenDownloadPage();
  // The version in brackets is the installed 1.0, not the offered 2.0.
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Mod A", "Mod B (установлена 1.0)", "Mod D"}));
  EXPECT_TRUE(form->spSkinListBox1->item(1)->toolTip().isEmpty())
      << "the entry fits";
  Select(1);
  QApplication::processEvents();
  const QString folder = QString(MIRVALD_BINARY_DIR) + "/app/pages";
  // QPixmap::save does not create missing folders.
  QDir().mkpath(folder);
  EXPECT_TRUE(form->grab().save(folder + "/update_entry.png"));

  QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(dialogs.shown.empty())
      << dialogs.shown.front().text.toStdString();
  // The entry is where it was, unmarked as it was, with the new values.
  ASSERT_EQ(list()->count(), 3);
  EXPECT_EQ(list()->EntryName(0), "Mod A");
  EXPECT_EQ(list()->EntryName(1), "Mod B");
  EXPECT_EQ(list()->EntryName(2), "Mod C");
  EXPECT_FALSE(list()->IsMarked(1));
  EXPECT_TRUE(list()->IsMarked(0));
  EXPECT_EQ(Stored("Mod B", "Enabled"), "0");
  EXPECT_EQ(Stored("Mod B", "ModVer"), "2.0");
  EXPECT_EQ(Stored("Mod B", "ModAuthor"), "Boris Jr.");
  EXPECT_EQ(dir.Read("mods/b.mvmd"), new_package_);
  // Offered no more.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Mod A", "Mod B", "Mod D"}));

  // An installed version too long for the list: the whole text is the
  // entry's tooltip.
  GameFolder game(dir.str());
  // This changes the file behind the form's back, so LabelUpdates has to be called for the page to
  // take it up. Forty letters differ from the offered 2.0, which makes Mod B an update again.
  TIniFile(game, ".\\modlist.ini")
      .WriteString("Mod B", "ModVer", std::string(40, 'v'));
  form->LabelUpdates();
  const std::string cut_text =
      "Mod B (установлена " + std::string(40, 'v') + ")";
  EXPECT_EQ(Shown()[1], cut_text);
  EXPECT_EQ(form->spSkinListBox1->item(1)->toolTip().toStdString(), cut_text);
  TIniFile(game, ".\\modlist.ini").WriteString("Mod B", "ModVer", "2.0");
  form->LabelUpdates();

  // An installed mod in the same version is refused as before.
  Select(0);
  // Cleared so that Messages holds only what the click below brings up.
  dialogs.shown.clear();
  QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Данный мод уже установлен!"});
  // Mod A's ModURL leads to the package by Boris Jr., so the author Ann shows that the refused
  // install left the entry alone.
  EXPECT_EQ(Stored("Mod A", "ModAuthor"), "Ann");
}

}  // namespace
}  // namespace mirvald
