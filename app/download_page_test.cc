// The download page on the real window against cpp-httplib servers on
// 127.0.0.1: the catalogue fetched on opening the page, a mod's details and
// picture on selection, the install button.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/form_fixture.h"
#include "app/gif_view.h"
#include "app/skin_list_box.h"
#include "app/test_gif.h"
#include "formats/ini_file.h"
#include "mirvald_version.h"
#include "online/online_catalogue.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/http_server.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::FormTest;
using testing::HttpServer;
using testing::PackageSpec;

using testing::kDownloadPage;
using testing::kInstalledPage;
// Tab index, used like kDownloadPage and kInstalledPage: it goes to ShowPage and to setTabText, so
// it has to follow the order of the tabs.
constexpr int kAboutPage = 3;

// "Ночное небо" in Windows-1251 and in UTF-8: shown alike, different bytes.
const std::string kNightCp1251 = "\xcd\xee\xf7\xed\xee\xe5 \xed\xe5\xe1\xee";
const std::string kNightUtf8 = "Ночное небо";

// What the servers answer for one path.
struct Answer {
  // The statuses used here are 200, 404 and 500. Together with cut they give a full answer, an
  // error answer that still has a body, and an answer that breaks off.
  int status = 200;
  std::string body;
  // The connection closes after the body although more was announced.
  bool cut = false;
};

// A catalogue section: its name's bytes and its key lines in order.
struct Section {
  // Raw bytes, not necessarily UTF-8: kNightCp1251 is used as a name and goes out to the client
  // unchanged.
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

// Joins the sections into ini text with CRLF line ends and no escaping: {"A", {{"x", "y"}}} gives
// "[A]\r\nx=y\r\n", and a section without keys gives just its header line. The same function
// builds the served body and the expected content of the saved file, so a comparison of the two is
// byte for byte.
std::string CatalogueBody(const std::vector<Section>& sections) {
  std::string text;
  for (const Section& section : sections) {
    text += "[" + section.name + "]\r\n";
    for (const auto& [key, value] : section.keys) {
      text += key + "=" + value + "\r\n";
    }
  }
  return text;
}

// Holds two servers next to the form: one for the catalogue, one for pictures and packages. A test
// fills the answers with the Serve methods, starts the window, opens the page and selects rows,
// then compares the form, the work files and the request counts. Answers are looked up when a
// request arrives, so a test may replace them while the window is open.
class DownloadPageTest : public FormTest {
 protected:
  DownloadPageTest() : catalogue_host(std::make_unique<HttpServer>()) {
    // Routes are set before Start, so a server has its handler from the first request it accepts.
    Route(*catalogue_host);
    Route(files);
    catalogue_host->Start();
    files.Start();
  }

  // Every path of both servers is answered from answers_.
  void Route(HttpServer& server) {
    // One pattern catches every GET path. A path without an entry in answers_ gets a 404 with an
    // HTML body, so a test can leave out pictures it doesn't care about: their fetch fails and the
    // picture stays as it was.
    server->Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) {
                  Answer answer;
                  {
                    // The handler runs on a server thread while the test thread may call Serve.
                    // The answer is copied under the lock and sent after its release, so the lock
                    // isn't held during the rest of the handler.
                    std::lock_guard<std::mutex> lock(mutex_);
                    auto found = answers_.find(req.path);
                    if (found == answers_.end()) {
                      res.status = 404;
                      res.set_content("<html>no such page</html>", "text/html");
                      return;
                    }
                    answer = found->second;
                  }
                  res.status = answer.status;
                  if (!answer.cut) {
                    res.set_content(answer.body, "application/octet-stream");
                    return;
                  }
                  // A copy for the provider below, which the library calls after this handler has
                  // returned, when answer no longer exists.
                  const std::string body = answer.body;
                  // The announced length is 1000 bytes more than the body. A body of 5000 bytes is
                  // announced as 6000: the first call, at offset 0, writes the 5000, the next
                  // comes with offset 5000 and returns false, and the library gives the transfer
                  // up. The body must not be empty, since the offset would then stay 0 and the
                  // provider would never refuse.
                  res.set_content_provider(
                      body.size() + 1000, "application/octet-stream",
                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                        if (offset > 0) return false;
                        sink.write(body.data(), body.size());
                        return true;
                      });
                });
  }

  // Replaces an earlier answer for the path, and the next request already gets the new one. This
  // is how a test changes the catalogue between two openings of the page.
  void Serve(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
  }
  void Serve(const std::string& path, const std::string& body) {
    Serve(path, Answer{200, body, false});
  }
  void ServeCatalogue(const std::vector<Section>& sections) {
    Serve(std::string(kCataloguePath), CatalogueBody(sections));
  }
  // A package built from its description, served at path; returns its bytes.
  std::string ServePackage(const std::string& path, const PackageSpec& desc) {
    // The last part of the path names the file that is built: "/pkg/n.mvmd" gives "n.mvmd". The
    // bytes are read back from it, so what is served and what a test later compares with the
    // installed file are the same string.
    const std::string bytes = testing::ReadBytes(
        WritePackage(fs::path(path).filename().string(), desc));
    Serve(path, bytes);
    return bytes;
  }

  // Addresses on the second server, so they keep working after catalogue_host has been destroyed.
  std::string FileUrl(const std::string& path) const { return files.Url(path); }

  // Requests for a path so far, on both servers.
  int Requests(const std::string& path) const {
    int count = 0;
    // The cast gives both elements of the braced list one type: in this const method &files is
    // already a pointer to const, while get() returns a plain pointer.
    for (const HttpServer* server :
         {static_cast<const HttpServer*>(catalogue_host.get()), &files}) {
      // FailedRefetchTest resets catalogue_host. The requests that server had recorded go with it,
      // so from then on the count covers the other server alone.
      if (server == nullptr) continue;
      for (const HttpServer::Seen& seen : server->requests()) {
        if (seen.path == path) ++count;
      }
    }
    return count;
  }
  int CatalogueRequests() const {
    return Requests(std::string(kCataloguePath));
  }

  // Creates and shows the window with the catalogue on catalogue_host.
  void StartWindow() {
    StartWith(catalogue_host->Url(std::string(kCataloguePath)));
  }
  void PressInstall() {
    QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  }

  // The entries' bytes.
  std::vector<std::string> EntryBytes() const {
    std::vector<std::string> names;
    for (int row = 0; row < mods()->count(); ++row) {
      names.push_back(mods()->EntryName(row));
    }
    return names;
  }

  // Author, mod version, game version, mod type, description.
  std::vector<std::string> Details() const {
    // FullDetails lists its values in this same order; the two have to be changed together.
    return {form->spSkinStdLabel3->text().toStdString(),
            form->spSkinStdLabel6->text().toStdString(),
            form->spSkinStdLabel7->text().toStdString(),
            form->spSkinStdLabel19->text().toStdString(),
            form->spSkinMemo21->toPlainText().toStdString()};
  }
  // The size is how the tests tell which picture is shown, so pictures that must be told apart are
  // served with different sizes.
  QSize PictureSize() const {
    return form->RxGIFAnimator2->current_image().size();
  }

  // A full section whose values all end in the suffix, with a picture at
  // /pic/<suffix>.gif and a package at /pkg/<suffix>.mvmd.
  Section Full(const std::string& name, const std::string& suffix) {
    // The order of the keys matters to InstallDownloadsThePackageAndInstallsIt, which replaces the
    // value at index 1, ModVer. The two addresses point to the files server, but nothing is served
    // there until a test calls Serve or ServePackage for them.
    return {name,
            {{"ModAuthor", "author " + suffix},
             {"ModVer", "ver " + suffix},
             {"GameVer", "game " + suffix},
             {"ModType", "type " + suffix},
             {"Description", "about " + suffix},
             {"ImgURL", FileUrl("/pic/" + suffix + ".gif")},
             {"ModURL", FileUrl("/pkg/" + suffix + ".mvmd")}}};
  }
  static std::vector<std::string> FullDetails(const std::string& suffix) {
    return {"author " + suffix, "ver " + suffix, "game " + suffix,
            "type " + suffix, "about " + suffix};
  }
  static PackageSpec Package(const std::string& file_name,
                             const std::string& mod_name) {
    // Author "Ivan" and version "1.2" differ from what Full puts into the catalogue, so a test can
    // see whether an installed value came from the package or from the catalogue. The 12 by 8
    // picture is the one expected in modpict after installing.
    return {{file_name, mod_name, "Textures", "Ivan", "1.2", "1.0006",
             "Darker nights."},
            {{"main.patch", "CreateDir@.\\gamedata@\r\n"},
             {"preview.gif", testing::SolidGif(12, 8, 0x336699)}}};
  }

  // Entry names as bytes, in list order. They can differ from the text on screen: a Windows-1251
  // name is returned as it is, while the item shows it in UTF-8.
  std::vector<std::string> Installed() const {
    std::vector<std::string> names;
    for (int row = 0; row < list()->count(); ++row) {
      names.push_back(list()->EntryName(row));
    }
    return names;
  }

  // The page's saved copy of the last catalogue it fetched successfully. Selecting a row and
  // installing read their keys from this file, not from the server.
  std::string InetCatalogue() const {
    return dir.Read("temp/modlist_inet.ini");
  }

  // A pointer, so that a test can destroy this server alone and have connections to it refused
  // while files goes on answering.
  std::unique_ptr<HttpServer> catalogue_host;
  HttpServer files;

 private:
  // Guards answers_, which the test thread writes and the server threads read.
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
};

TEST_F(DownloadPageTest, OpeningThePageListsTheSectionsInFileOrder) {
  // Zeta comes before Alpha, so a sorted list would fail here. The last name makes the header
  // "[Weapons [HD]]", and the whole of "Weapons [HD]" is expected back, so the name must not end
  // at the first closing bracket.
  ServeCatalogue({Full("Zeta", "z"),
                  Full(kNightCp1251, "n"),
                  {"Alpha", {}},
                  Full("Weapons [HD]", "w")});
  StartWindow();
  EXPECT_EQ(CatalogueRequests(), 0) << "nothing is fetched at start-up";
  EXPECT_EQ(mods()->count(), 0);

  ShowPage(kDownloadPage);
  EXPECT_EQ(CatalogueRequests(), 1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Zeta", kNightUtf8, "Alpha",
                                               "Weapons [HD]"}));
  EXPECT_EQ(EntryBytes(), (std::vector<std::string>{"Zeta", kNightCp1251,
                                                    "Alpha", "Weapons [HD]"}));
  EXPECT_EQ(mods()->SelectedRow(), -1);
  // The file on disk must equal the served bytes, Windows-1251 name included: nothing is converted
  // or rewritten on the way.
  EXPECT_EQ(InetCatalogue(), CatalogueBody({Full("Zeta", "z"),
                                            Full(kNightCp1251, "n"),
                                            {"Alpha", {}},
                                            Full("Weapons [HD]", "w")}));
  EXPECT_EQ(Details(), (std::vector<std::string>(5, "")));
  EXPECT_FALSE(form->RxGIFAnimator2->has_picture());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DownloadPageTest, OnlyTheDownloadPageFetches) {
  ServeCatalogue({Full("A", "a")});
  StartWindow();
  ShowPage(kAboutPage);
  ShowPage(kInstalledPage);
  EXPECT_EQ(CatalogueRequests(), 0);

  ShowPage(kDownloadPage);
  EXPECT_EQ(CatalogueRequests(), 1);
  ShowPage(kAboutPage);
  ShowPage(kInstalledPage);
  EXPECT_EQ(CatalogueRequests(), 1) << "switching away fetches nothing";

  // The page is known by its caption, byte for byte.
  const char* other_captions[] = {"скачать мод", "Скачать мод ", "Скачать"};
  // With any of these captions the tab no longer counts as the download page, so the count stays
  // at 1. They differ from the right one in case, in a trailing space and in a missing word. Going
  // back to the installed page makes the next ShowPage a real change of tab.
  for (const char* caption : other_captions) {
    form->spSkinPageControl1->setTabText(kDownloadPage,
                                         QString::fromUtf8(caption));
    ShowPage(kDownloadPage);
    EXPECT_EQ(CatalogueRequests(), 1) << caption;
    ShowPage(kInstalledPage);
  }
  // Now the tab at index 3 carries the caption and the one at kDownloadPage doesn't. The count
  // going from 1 to 2 shows that the caption decides, not the index.
  form->spSkinPageControl1->setTabText(kAboutPage,
                                       QString::fromUtf8("Скачать мод"));
  ShowPage(kAboutPage);
  EXPECT_EQ(CatalogueRequests(), 2) << "another page with that caption";
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DownloadPageTest, OpeningAgainFetchesAgainAndRebuildsTheList) {
  Serve("/pic/a.gif", testing::SolidGif(30, 20, 0xFF0000));
  ServeCatalogue({Full("A", "a"), Full("B", "b")});
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  ASSERT_EQ(Details(), FullDetails("a"));
  ASSERT_EQ(PictureSize(), QSize(30, 20));

  // C is put in front, so row 0, which was selected as A, now holds another mod. A row number
  // carried over to the new list would point at the wrong section.
  ServeCatalogue({Full("C", "c"), Full("A", "a"), Full("B", "b")});
  OpenDownloadPage();
  EXPECT_EQ(CatalogueRequests(), 2);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(mods()->SelectedRow(), -1) << "the selection is lost";
  EXPECT_EQ(Details(), FullDetails("a")) << "the details stay";
  EXPECT_EQ(PictureSize(), QSize(30, 20));

  // The same catalogue once more: the list is rebuilt, not appended to.
  OpenDownloadPage();
  EXPECT_EQ(CatalogueRequests(), 3);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DownloadPageTest, CatalogueWithoutSectionsGivesAnEmptyList) {
  struct Row {
    const char* name;
    std::string body;
  };
  // In the third body the bracket stands in the middle of a line and is not closed, so that line
  // is no section header. In the second the keys belong to no section and are passed over.
  const Row rows[] = {
      {"empty body", ""},
      {"keys only", "ModAuthor=x\r\nModURL=y\r\n"},
      {"a page of text", "<html><body>Nothing [here</body></html>\r\n"},
  };
  // Starts with one mod in the list, so that the first empty catalogue has something to clear
  // away.
  ServeCatalogue({Full("A", "a")});
  StartWindow();
  ShowPage(kDownloadPage);
  ASSERT_EQ(mods()->count(), 1);
  for (const Row& row : rows) {
    Serve(std::string(kCataloguePath), row.body);
    OpenDownloadPage();
    EXPECT_EQ(mods()->count(), 0) << row.name;
    EXPECT_TRUE(dialogs.shown.empty()) << row.name;
    // With no row to select, the button asks for a selection and fetches nothing. That message is
    // cleared below, or the next row would find it and fail.
    PressInstall();
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{std::string(kSelectModFirst)}))
        << row.name;
    dialogs.shown.clear();
  }
  EXPECT_EQ(Requests("/pkg/a.mvmd"), 0);
}

TEST_F(DownloadPageTest, MissingKeysKeepTheFieldsEmptyValuesClearThem) {
  ServeCatalogue({
      Full("Full", "f"),
      {"NoAuthor",
       {{"ModVer", "2"}, {"GameVer", "1.0004"}, {"ModType", "Weapons"}}},
      {"NoDescription", {{"ModAuthor", "Petr"}}},
      {"Empty values",
       {{"ModAuthor", ""},
        {"ModVer", ""},
        {"GameVer", ""},
        {"ModType", ""},
        {"Description", ""}}},
      {"Only type", {{"moDTyPe", "Maps"}}},
      {"Quoted",
       {{"ModAuthor", "\"Anna\""}, {"Description", "  many words  "}}},
  });
  StartWindow();
  ShowPage(kDownloadPage);
  struct Step {
    int row;
    std::vector<std::string> details;
  };
  // The steps build on one another, since a missing key leaves the field as the previous step set
  // it. Row 2 has just an author: "Petr" joins the version, game and type of row 1 and the
  // description of row 0. Row 3 has all keys with empty values, which clears everything. Row 4
  // shows that the case of a key doesn't matter, row 5 that surrounding quotes and spaces are
  // dropped. Going back to row 1 then keeps "Anna" and "many words". Another order would need
  // other expected values.
  const Step steps[] = {
      {0, FullDetails("f")},
      {1, {"author f", "2", "1.0004", "Weapons", "about f"}},
      {2, {"Petr", "2", "1.0004", "Weapons", "about f"}},
      {3, {"", "", "", "", ""}},
      {4, {"", "", "", "Maps", ""}},
      {5, {"Anna", "", "", "Maps", "many words"}},
      {1, {"Anna", "2", "1.0004", "Weapons", "many words"}},
  };
  for (const Step& step : steps) {
    Select(step.row);
    EXPECT_EQ(Details(), step.details) << "row " << step.row;
  }
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(DownloadPageTest, TypedDescriptionStaysWhenTheNextModHasNone) {
  ServeCatalogue({Full("A", "a"), {"B", {{"ModAuthor", "b"}}}});
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  // The click gives the box the focus, and Ctrl+End moves the cursor behind "about a", wherever
  // the click had put it, so the typing is appended.
  QTest::mouseClick(form->spSkinMemo21->viewport(), Qt::LeftButton);
  QTest::keyClick(form->spSkinMemo21, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(form->spSkinMemo21, " and mine");
  QTest::keyClick(form->spSkinMemo21, Qt::Key_Return);
  QTest::keyClicks(form->spSkinMemo21, "line two");
  const std::string typed = "about a and mine\nline two";
  ASSERT_EQ(form->spSkinMemo21->toPlainText().toStdString(), typed);

  Select(1);
  EXPECT_EQ(Details(), (std::vector<std::string>{"b", "ver a", "game a",
                                                 "type a", typed}));
  // The text box was left alone: the cursor stays where the typing ended.
  EXPECT_EQ(form->spSkinMemo21->textCursor().position(),
            static_cast<int>(QString::fromStdString(typed).size()));
  // A has a description of its own, and that replaces what was typed.
  Select(0);
  EXPECT_EQ(Details()[4], "about a");
}

TEST_F(DownloadPageTest, EverySelectionFetchesThePictureAgain) {
  Serve("/pic/a.gif", testing::SolidGif(30, 20, 0xFF0000));
  Serve("/pic/b.gif", testing::SolidGif(40, 10, 0x00FF00));
  ServeCatalogue({Full("A", "a"), Full("B", "b")});
  StartWindow();
  ShowPage(kDownloadPage);

  Select(0);
  EXPECT_EQ(Requests("/pic/a.gif"), 1);
  EXPECT_EQ(PictureSize(), QSize(30, 20));
  EXPECT_EQ(form->RxGIFAnimator2->file(), Native("temp/tempimg.gif"));
  // Selecting the row that is already selected runs the handler again, and the picture is fetched
  // anew rather than taken from the work file.
  Select(0);
  EXPECT_EQ(Requests("/pic/a.gif"), 2) << "the same mod twice";

  // Keyboard selection runs the same handler.
  QTest::keyClick(mods(), Qt::Key_Down);
  EXPECT_EQ(mods()->SelectedRow(), 1);
  EXPECT_EQ(Details(), FullDetails("b"));
  EXPECT_EQ(Requests("/pic/b.gif"), 1);
  EXPECT_EQ(PictureSize(), QSize(40, 10));
  QTest::keyClick(mods(), Qt::Key_Up);
  EXPECT_EQ(Details(), FullDetails("a"));
  EXPECT_EQ(Requests("/pic/a.gif"), 3);
  EXPECT_EQ(PictureSize(), QSize(30, 20));
  // Both mods share one work file, so it holds the picture fetched last, here that of A.
  EXPECT_EQ(dir.Read("temp/tempimg.gif"), testing::SolidGif(30, 20, 0xFF0000));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DownloadPageTest, KeyboardSelectsFromNoSelection) {
  ServeCatalogue({Full("A", "a"), Full("B", "b")});
  StartWindow();
  ShowPage(kDownloadPage);
  ASSERT_EQ(mods()->SelectedRow(), -1);
  // From row -1 one step down leads to row 0. No picture is served in this test, but the request
  // is recorded although it is answered with 404.
  QTest::keyClick(mods(), Qt::Key_Down);
  EXPECT_EQ(mods()->SelectedRow(), 0);
  EXPECT_EQ(Details(), FullDetails("a"));
  EXPECT_EQ(Requests("/pic/a.gif"), 1);
}

TEST_F(DownloadPageTest, PictureThatCannotBeFetchedKeepsTheOldOne) {
  Serve("/pic/a.gif", testing::SolidGif(30, 20, 0xFF0000));
  Serve("/pic/404.gif", Answer{404, "<html>not found</html>", false});
  // The body starts like a GIF, so it is the status that has to stop it. The cut answer below
  // holds a complete 5 by 5 picture; if it were accepted, the size would change.
  Serve("/pic/500.gif", Answer{500, "GIF89a server error", false});
  Serve("/pic/cut.gif", Answer{200, testing::SolidGif(5, 5, 0), true});
  // ModAuthor of each failing section is its own row number. The loop compares the author field
  // with the row, which proves that the selection was handled even though the picture stayed.
  ServeCatalogue({
      Full("A", "a"),
      {"No ImgURL", {{"ModAuthor", "1"}}},
      {"Empty ImgURL", {{"ModAuthor", "2"}, {"ImgURL", ""}}},
      {"Not found", {{"ModAuthor", "3"}, {"ImgURL", FileUrl("/pic/404.gif")}}},
      {"Server error",
       {{"ModAuthor", "4"}, {"ImgURL", FileUrl("/pic/500.gif")}}},
      {"Cut", {{"ModAuthor", "5"}, {"ImgURL", FileUrl("/pic/cut.gif")}}},
      {"Refused",
       {{"ModAuthor", "6"}, {"ImgURL", "http://127.0.0.1:1/pic.gif"}}},
      {"File scheme",
       {{"ModAuthor", "7"}, {"ImgURL", "file://" + Native("temp/x.gif")}}},
      {"Bad address", {{"ModAuthor", "8"}, {"ImgURL", "not an address"}}},
  });
  dir.Write("temp/x.gif", testing::SolidGif(3, 3, 0));
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  ASSERT_EQ(PictureSize(), QSize(30, 20));
  const std::string shown = dir.Read("temp/tempimg.gif");
  for (int row = 1; row < mods()->count(); ++row) {
    const std::string name = mods()->item(row)->text().toStdString();
    Select(row);
    EXPECT_EQ(Details()[0], std::to_string(row)) << name;
    EXPECT_EQ(PictureSize(), QSize(30, 20)) << name;
    EXPECT_EQ(dir.Read("temp/tempimg.gif"), shown) << name;
  }
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DownloadPageTest, PictureThatIsNoGifEndsInTheErrorBox) {
  Serve("/pic/a.gif", testing::SolidGif(30, 20, 0xFF0000));
  ServeCatalogue({Full("A", "a"), Full("B", "b")});
  // Status 200 makes this a successful fetch: the bytes are written to the work file, and the
  // error comes from reading them as a GIF. That is why the file holds the HTML while the window
  // still shows the 30 by 20 picture of A.
  Serve("/pic/b.gif", "<html>an error page with status 200</html>");
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  Select(1);
  EXPECT_EQ(dialogs.Errors(),
            (std::vector<std::string>{ErrorBoxText("Unknown GIF version")}));
  EXPECT_EQ(dialogs.shown.front().caption.toStdString(),
            std::string(kApplicationTitle));
  EXPECT_EQ(Details(), FullDetails("b")) << "the text fields already changed";
  EXPECT_EQ(PictureSize(), QSize(30, 20));
  EXPECT_EQ(dir.Read("temp/tempimg.gif"),
            "<html>an error page with status 200</html>");
  // The window goes on.
  Select(0);
  EXPECT_EQ(Details(), FullDetails("a"));
  EXPECT_EQ(dialogs.Errors().size(), 1u);
}

TEST_F(DownloadPageTest, InstallDownloadsThePackageAndInstallsIt) {
  const std::string package =
      ServePackage("/pkg/n.mvmd", Package("nightsky", kNightCp1251));
  // The version of the package, so that once installed it is no update.
  Section night = Full(kNightCp1251, "n");
  // Makes sure that index 1 is still ModVer before its value is replaced; a new order of keys in
  // Full stops the test here.
  ASSERT_EQ(night.keys[1].first, "ModVer");
  night.keys[1].second = "1.2";
  ServeCatalogue({Full("A", "a"), night});
  StartWindow();
  ShowPage(kDownloadPage);
  Select(1);
  PressInstall();
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(Requests("/pkg/n.mvmd"), 1);
  // The download goes to this work file first and is installed from there. The installed files are
  // called nightsky, as the package says, and not n, as its address says.
  EXPECT_EQ(dir.Read("temp/tempmod.mvmd"), package);
  ASSERT_EQ(Installed(), (std::vector<std::string>{kNightCp1251}));
  EXPECT_EQ(list()->item(0)->text().toStdString(), kNightUtf8);
  EXPECT_TRUE(list()->IsMarked(0));
  EXPECT_EQ(dir.Read("mods/nightsky.mvmd"), package);
  EXPECT_EQ(dir.Read("modpict/nightsky.gif"),
            testing::SolidGif(12, 8, 0x336699));
  GameFolder game(dir.str());
  TIniFile ini(game, ".\\modlist.ini");
  EXPECT_EQ(ini.ReadString(kNightCp1251, "ModFName", ""), "nightsky");
  // "Ivan" comes from the package; the catalogue gives "author n" for this mod.
  EXPECT_EQ(ini.ReadString(kNightCp1251, "ModAuthor", ""), "Ivan");

  // A second time: the installation itself refuses, with its own message.
  PressInstall();
  // The package is downloaded again before the installation finds the mod in place, hence the
  // second request.
  EXPECT_EQ(Requests("/pkg/n.mvmd"), 2);
  EXPECT_EQ(dialogs.Messages(),
            (std::vector<std::string>{"Данный мод уже установлен!"}));
  EXPECT_EQ(Installed(), (std::vector<std::string>{kNightCp1251}));
}

TEST_F(DownloadPageTest, PackageThatCannotBeFetched) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string reason;  // how the box's second line begins
  };
  Serve("/pkg/404.mvmd", Answer{404, "<html>not found</html>", false});
  Serve("/pkg/500.mvmd", Answer{500, "PK\x03\x04", false});
  // 5000 bytes arrive of 6000 announced. A broken transfer must not replace the work file, however
  // much of it has come.
  Serve("/pkg/cut.mvmd", Answer{200, std::string(5000, 'P'), true});
  // The sections are made from this table in the same order, so row i of the list is rows[i]. A
  // reason that ends in an opening bracket is just a prefix: the rest of that line is left
  // unchecked.
  const Row rows[] = {
      {"no keys", {}, "В каталоге нет адреса пакета (ModURL)."},
      {"no ModURL",
       {{"ModAuthor", "x"}, {"ImgURL", FileUrl("/pic/x.gif")}},
       "В каталоге нет адреса пакета (ModURL)."},
      {"empty ModURL",
       {{"ModURL", ""}},
       "В каталоге нет адреса пакета (ModURL)."},
      {"not found",
       {{"ModURL", FileUrl("/pkg/404.mvmd")}},
       "сервер ответил кодом HTTP 404"},
      {"server error",
       {{"ModURL", FileUrl("/pkg/500.mvmd")}},
       "сервер ответил кодом HTTP 500"},
      {"cut", {{"ModURL", FileUrl("/pkg/cut.mvmd")}}, "передача оборвалась ("},
      {"refused",
       {{"ModURL", "http://127.0.0.1:1/a.mvmd"}},
       "не удалось соединиться с сервером ("},
      {"ftp",
       {{"ModURL", "ftp://127.0.0.1/a.mvmd"}},
       "адрес не http:// и не https://: ftp://127.0.0.1/a.mvmd"},
  };
  std::vector<Section> sections;
  for (const Row& row : rows) sections.push_back({row.name, row.keys});
  ServeCatalogue(sections);
  // Stands for the result of an earlier download. Each failure below has to leave it as it is, so
  // a new package may take its place only once it has arrived in full.
  dir.Write("temp/tempmod.mvmd", "earlier package");
  StartWindow();
  ShowPage(kDownloadPage);
  for (int i = 0; i < mods()->count(); ++i) {
    Select(i);
    // Cleared after the selection and before the button, so the single message counted below is
    // the one from installing.
    dialogs.shown.clear();
    PressInstall();
    const std::vector<std::string> messages = dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u) << rows[i].name;
    EXPECT_TRUE(messages[0].starts_with(std::string(kModDownloadFailed) + "\n" +
                                        rows[i].reason))
        << rows[i].name << ": " << messages[0];
    EXPECT_TRUE(dialogs.Errors().empty()) << rows[i].name;
    EXPECT_EQ(dir.Read("temp/tempmod.mvmd"), "earlier package") << rows[i].name;
  }
  EXPECT_TRUE(Installed().empty());
  EXPECT_FALSE(dir.Exists("modlist.ini"));
}

TEST_F(DownloadPageTest, SectionWithoutKeysKeepsEverything) {
  Serve("/pic/a.gif", testing::SolidGif(30, 20, 0xFF0000));
  ServeCatalogue({Full("A", "a"), {"Bare", {}}, {"Other", {{"x", "y"}}}});
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  // Row 1 has no keys at all, row 2 one key that the page doesn't use. The fields still show A,
  // but the button must not fall back on A's package: the address is taken from the selected
  // section, which has none. The picture of A isn't requested a second time either.
  for (int row : {1, 2}) {
    Select(row);
    EXPECT_EQ(Details(), FullDetails("a")) << row;
    EXPECT_EQ(PictureSize(), QSize(30, 20)) << row;
    EXPECT_EQ(Requests("/pic/a.gif"), 1) << row;
    dialogs.shown.clear();
    PressInstall();
    EXPECT_EQ(
        dialogs.Messages(),
        (std::vector<std::string>{std::string(kModDownloadFailed) +
                                  "\nВ каталоге нет адреса пакета (ModURL)."}))
        << row;
  }
  EXPECT_EQ(Requests("/pkg/a.mvmd"), 0);
}

TEST_F(DownloadPageTest, ServedThingThatIsNoPackageGoesToTheInstallation) {
  // The download succeeds because the status is 200, and the file reaches the installation, which
  // finds that it is no zip archive. The message is therefore the installation's own, without
  // kModDownloadFailed, and names the work file.
  Serve("/pkg/a.mvmd", "<html>a page, status 200</html>");
  ServeCatalogue({Full("A", "a")});
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  PressInstall();
  EXPECT_EQ(dialogs.Messages(),
            (std::vector<std::string>{
                "Неправильный патч!\n\"" +
                *GameFolder(dir.str()).Resolve(".\\temp\\tempmod.mvmd") +
                "\" — не zip-архив."}));
  EXPECT_TRUE(Installed().empty());
}

TEST_F(DownloadPageTest, SectionNamesKeepTheirBytes) {
  // Two sections shown alike, one in Windows-1251, one in UTF-8.
  const std::string a = ServePackage("/pkg/c.mvmd", Package("cp", "CP mod"));
  const std::string b = ServePackage("/pkg/u.mvmd", Package("utf", "UTF mod"));
  ServeCatalogue({Full(kNightCp1251, "c"), Full(kNightUtf8, "u")});
  Serve("/pic/c.gif", testing::SolidGif(11, 11, 0));
  Serve("/pic/u.gif", testing::SolidGif(22, 22, 0));
  StartWindow();
  ShowPage(kDownloadPage);
  ASSERT_EQ(Shown(), (std::vector<std::string>{kNightUtf8, kNightUtf8}));
  ASSERT_EQ(EntryBytes(), (std::vector<std::string>{kNightCp1251, kNightUtf8}));

  // Both rows read the same on screen, so a search by the shown text could not tell them apart.
  // Starting with the second row proves that its own bytes find the section.
  Select(1);
  EXPECT_EQ(Details(), FullDetails("u"));
  EXPECT_EQ(PictureSize(), QSize(22, 22));
  PressInstall();
  EXPECT_EQ(Requests("/pkg/u.mvmd"), 1);
  EXPECT_EQ(Requests("/pkg/c.mvmd"), 0);
  Select(0);
  EXPECT_EQ(Details(), FullDetails("c"));
  EXPECT_EQ(PictureSize(), QSize(11, 11));
  PressInstall();
  EXPECT_EQ(Requests("/pkg/c.mvmd"), 1);
  // In the order of installation, which here is the reverse of the catalogue's.
  EXPECT_EQ(Installed(), (std::vector<std::string>{"UTF mod", "CP mod"}));
  EXPECT_EQ(dir.Read("mods/utf.mvmd"), b);
  EXPECT_EQ(dir.Read("mods/cp.mvmd"), a);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DownloadPageTest, FirstFetchThatFailsShowsTheMessageAndNoList) {
  struct Row {
    const char* name;
    Answer answer;
    std::string reason;  // how the box's second line begins
  };
  // Each body is a catalogue with one section. If the body of an error or of a broken answer were
  // used, "Injected" would appear in the list and the work file would exist.
  const Row rows[] = {
      {"not found with a body",
       {404, "[Injected]\r\nModURL=x\r\n", false},
       "сервер ответил кодом HTTP 404"},
      {"server error with a body",
       {500, "[Injected]\r\nModURL=x\r\n", false},
       "сервер ответил кодом HTTP 500"},
      {"cut part-way",
       {200, "[Injected]\r\nModURL=x\r\n", true},
       "передача оборвалась ("},
  };
  // One window serves all rows. No fetch has succeeded before, so there is no earlier list or file
  // to keep and both have to stay absent to the end.
  StartWindow();
  for (const Row& row : rows) {
    Serve(std::string(kCataloguePath), row.answer);
    OpenDownloadPage();
    const std::vector<std::string> messages = dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u) << row.name;
    EXPECT_TRUE(messages[0].starts_with(std::string(kCatalogueFailed) + "\n" +
                                        row.reason))
        << row.name << ": " << messages[0];
    EXPECT_EQ(mods()->count(), 0) << row.name;
    EXPECT_FALSE(dir.Exists("temp/modlist_inet.ini")) << row.name;
    dialogs.shown.clear();
  }
  EXPECT_EQ(CatalogueRequests(), 3);
  PressInstall();
  EXPECT_EQ(dialogs.Messages(),
            (std::vector<std::string>{std::string(kSelectModFirst)}));
}

TEST_F(DownloadPageTest, CatalogueAddressThatCannotBeOpened) {
  const char* urls[] = {"http://127.0.0.1:1/mirvald/modlist.php", "",
                        "gopher://127.0.0.1/mirvald/modlist.php"};
  // StartWith runs again for each address, with the messages cleared before it. The page is opened
  // twice with another page between, and each opening reports its failure, which makes the two
  // equal first lines. The reasons on the second lines differ by address and are left out.
  for (const char* url : urls) {
    dialogs.shown.clear();
    StartWith(url);
    ShowPage(kDownloadPage);
    ShowPage(kInstalledPage);
    ShowPage(kDownloadPage);
    EXPECT_EQ(dialogs.FirstLines(dialogs.Messages()),
              (std::vector<std::string>(2, std::string(kCatalogueFailed))))
        << url;
    EXPECT_EQ(mods()->count(), 0) << url;
  }
}

// A fetch that fails after a successful one, in each way a fetch can fail.
enum class Failure { kNotFound, kServerError, kCut, kRefused };

// Adds the kind of failure to the servers and the window of DownloadPageTest. Each value gets a
// fixture of its own, so the server destroyed for kRefused is missing in that run alone.
class FailedRefetchTest : public DownloadPageTest,
                          public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedRefetchTest, KeepsTheEarlierListAndFileUsable) {
  const std::string package = ServePackage("/pkg/b.mvmd", Package("b", "B"));
  Serve("/pic/b.gif", testing::SolidGif(9, 9, 0x0000FF));
  ServeCatalogue({Full("A", "a"), Full("B", "b")});
  StartWindow();
  ShowPage(kDownloadPage);
  ASSERT_EQ(Shown(), (std::vector<std::string>{"A", "B"}));
  const std::string earlier = InetCatalogue();
  Select(0);

  // A valid catalogue with different content: if a failed fetch were accepted after all, "Other"
  // would replace A and B.
  const std::string other = CatalogueBody({Full("Other", "o")});
  switch (GetParam()) {
    case Failure::kNotFound:
      Serve(std::string(kCataloguePath), Answer{404, other, false});
      break;
    case Failure::kServerError:
      Serve(std::string(kCataloguePath), Answer{500, other, false});
      break;
    case Failure::kCut:
      Serve(std::string(kCataloguePath), Answer{200, other, true});
      break;
    case Failure::kRefused:
      // Destroying the server closes its port, so connecting is refused. Pictures and packages
      // come from files and can still be fetched at the end of the test.
      catalogue_host.reset();
      break;
  }
  // The messages are not cleared between the attempts, so there is one after the first and two
  // after the second. The list, the file and the fields must outlast both.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    OpenDownloadPage();
    EXPECT_EQ(
        dialogs.FirstLines(dialogs.Messages()),
        (std::vector<std::string>(attempt, std::string(kCatalogueFailed))));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(InetCatalogue(), earlier);
    EXPECT_EQ(Details(), FullDetails("a"));
  }
  if (catalogue_host) {
    // One fetch that succeeded and two that failed. Where the server was destroyed its record is
    // gone too, so the count is checked only while it exists.
    EXPECT_EQ(CatalogueRequests(), 3);
  }

  dialogs.shown.clear();
  // B's texts and addresses now come from the catalogue file of the first fetch, which shows that
  // the list kept on screen can still be used and not just looked at.
  Select(1);
  EXPECT_EQ(Details(), FullDetails("b"));
  EXPECT_EQ(PictureSize(), QSize(9, 9));
  PressInstall();
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(Installed(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(dir.Read("mods/b.mvmd"), package);
}

// A new Failure value has to be added in three places: here, in the name switch below and in the
// switch of the test. The returned names become part of the test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EachFailure, FailedRefetchTest,
                         ::testing::Values(Failure::kNotFound,
                                           Failure::kServerError, Failure::kCut,
                                           Failure::kRefused),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                           switch (info.param) {
                             case Failure::kNotFound:
                               return "NotFound";
                             case Failure::kServerError:
                               return "ServerError";
                             case Failure::kCut:
                               return "Cut";
                             case Failure::kRefused:
                               return "Refused";
                           }
                           // Reached for a value that no case handles; without it control could
                           // run off the end of the function.
                           return "Unknown";
                         });

TEST_F(DownloadPageTest, WorkFileThatCannotBeWrittenEndsInTheErrorBox) {
  const std::string package = ServePackage("/pkg/a.mvmd", Package("a", "A"));
  Serve("/pic/a.gif", testing::SolidGif(30, 20, 0xFF0000));
  Serve("/pic/b.gif", testing::SolidGif(40, 10, 0x00FF00));
  ServeCatalogue({Full("A", "a"), Full("B", "b")});
  StartWindow();
  ShowPage(kDownloadPage);
  Select(0);
  ASSERT_EQ(PictureSize(), QSize(30, 20));
  // Builds the expected text of the error box from the file's path and the system's reason for the
  // error number.
  auto error = [this](const std::string& rel, int error_number) {
    return ErrorBoxText("Cannot create file \"" + Native(rel) + "\". " +
                        SystemReason(error_number));
  };

  // A folder in the place of each file of the page.
  fs::remove(dir / "temp/tempimg.gif");
  // A folder cannot be opened for writing, which gives EISDIR. The picture file from the first
  // selection has to be removed beforehand, or the folder could not be created under its name.
  fs::create_directory(dir / "temp/tempimg.gif");
  Select(1);
  EXPECT_EQ(dialogs.Errors(),
            (std::vector<std::string>{error("temp/tempimg.gif", EISDIR)}));
  EXPECT_EQ(Details(), FullDetails("b")) << "the fields show the new values";
  EXPECT_EQ(PictureSize(), QSize(30, 20));
  EXPECT_EQ(Requests("/pic/b.gif"), 1) << "fetched before the file failed";

  // The folder is empty, so a plain remove is enough. Selecting A then writes the file anew, and A
  // is the selected mod again for the installation below.
  fs::remove(dir / "temp/tempimg.gif");
  Select(0);
  EXPECT_EQ(PictureSize(), QSize(30, 20));
  dialogs.shown.clear();
  // Nothing has been installed yet, so no file is in the way of this folder. The package is
  // requested once, then writing it fails, and the error box appears instead of the download
  // message.
  fs::create_directory(dir / "temp/tempmod.mvmd");
  PressInstall();
  EXPECT_EQ(dialogs.Errors(),
            (std::vector<std::string>{error("temp/tempmod.mvmd", EISDIR)}));
  EXPECT_EQ(Requests("/pkg/a.mvmd"), 1);
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_TRUE(Installed().empty());
  EXPECT_FALSE(dir.Exists("mods/a.mvmd"));

  // The work folder removed: the catalogue file cannot be made.
  dialogs.shown.clear();
  // Without its parent folder the file cannot be created, which gives ENOENT. The page doesn't
  // make the folder again, as the check for "temp" below confirms, and the list keeps its entries.
  fs::remove_all(dir / "temp");
  OpenDownloadPage();
  EXPECT_EQ(dialogs.Errors(),
            (std::vector<std::string>{error("temp/modlist_inet.ini", ENOENT)}));
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "B"})) << "list unchanged";
  EXPECT_FALSE(dir.Exists("temp"));

  // Selecting now finds no catalogue file: the fields keep their values and
  // the picture's address is empty, so nothing is fetched.
  dialogs.shown.clear();
  Select(1);
  // Row 1 is B, but its keys can no longer be read, so the fields still show A, the mod selected
  // last while the file existed.
  EXPECT_EQ(Details(), FullDetails("a"));
  EXPECT_TRUE(dialogs.shown.empty());
  PressInstall();
  EXPECT_EQ(
      dialogs.Messages(),
      (std::vector<std::string>{std::string(kModDownloadFailed) +
                                "\nВ каталоге нет адреса пакета (ModURL)."}));
}

}  // namespace
}  // namespace mirvald

namespace mirvald {
namespace {

// A mod that needs others that the catalogue offers: asked once, then they
// come first (their own needs before them); what is installed already in a
// version new enough is not fetched.
TEST_F(DownloadPageTest, RequiredModsOfTheCatalogueAreOfferedFirst) {
  // Makes a catalogue section and serves the matching package at the address the section names.
  // ModFName is the name that the Requires values refer to, so "base" means the section shown as
  // "Base".
  auto section = [&](const std::string& name, const std::string& file,
                     const std::string& requires_value) {
    Section s{name,
              {{"ModFName", file},
               {"ModVer", "1.0"},
               {"ModURL", FileUrl("/pkg/" + file + ".mvmd")}}};
    // The key is left out altogether for a mod without needs, rather than written with an empty
    // value.
    if (!requires_value.empty()) s.keys.push_back({"Requires", requires_value});
    ServePackage("/pkg/" + file + ".mvmd",
                 {{file, name, "-", "-", "1.0", "-"}, {{"main.patch", ""}}});
    return s;
  };
  // Guns needs three things. "base" leads to Base, which itself needs Core, so both are offered,
  // Core first. "sounds 1.0" is met by the installed version 1.0. "nowhere" is in no section, so
  // it doesn't appear in the question and doesn't stop the installation.
  ServeCatalogue({section("Guns", "guns", "base|sounds 1.0|nowhere"),
                  section("Base", "base", "core"), section("Core", "core", ""),
                  section("Sounds", "sounds", "")});
  StartWindow();
  // Sounds is installed already.
  form->InstallMod(WritePackage(
      "sounds.mvmd",
      {{"sounds", "Sounds", "-", "-", "1.0", "-"}, {{"main.patch", ""}}}));
  ShowPage(kDownloadPage);
  Select(0);
  // Answers for the two presses in order: the first is cancelled, the second accepted. Cancelling
  // gives up Guns as well, not just the mods it needs, so its package isn't requested.
  dialogs.confirm_answers = {false, true};
  PressInstall();
  EXPECT_EQ(Requests("/pkg/guns.mvmd"), 0) << "cancelled";
  PressInstall();
  const std::vector<std::string> asked =
      dialogs.Texts(testing::ScriptedDialogs::Kind::kConfirm);
  // One question per press, even though the second press brings in two further mods.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1],
            "«Guns» требует моды из каталога: «Core», «Base».\n\n"
            "Установить сначала их?|Установить");
  for (const testing::ScriptedDialogs::Shown& s : dialogs.shown) {
    EXPECT_EQ(s.caption.toStdString(), std::string(kApplicationTitle));
  }
  // The list follows the order of installation: Sounds from before, then Core, Base and Guns, so
  // each mod comes after the ones it needs.
  EXPECT_EQ(Installed(),
            (std::vector<std::string>{"Sounds", "Core", "Base", "Guns"}));
  EXPECT_EQ(Requests("/pkg/sounds.mvmd"), 0);
}

}  // namespace
}  // namespace mirvald
