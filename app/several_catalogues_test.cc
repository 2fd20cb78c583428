// The download page with several catalogues in .\mirvald.ini, one of which
// cannot be read: the others' offers are listed, each naming its catalogue
// in its tooltip, details and installs come from the entry's own
// catalogue, and the page says which catalogue it could not read.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "app/form_fixture.h"
#include "formats/sha256.h"
#include "online/online_catalogue.h"
#include "testsupport/http_server.h"

namespace mirvald {
namespace {

using testing::FormTest;
using testing::HttpServer;
using testing::kDownloadPage;
using testing::PackageSpec;

constexpr char kDead[] = "http://127.0.0.1:1/mirvald/modlist.php";

class SeveralCataloguesTest : public FormTest {
 protected:
  // A catalogue server answering its catalogue and packages (path, bytes).
  void Serve(HttpServer& server, const std::string& catalogue,
             const std::vector<std::pair<std::string, std::string>>& packages) {
    server->Get(std::string(kCataloguePath),
                [catalogue](const httplib::Request&, httplib::Response& res) {
                  res.set_content(catalogue, "text/plain");
                });
    for (const auto& [path, package] : packages) {
      server->Get(path,
                  [package](const httplib::Request&, httplib::Response& res) {
                    res.set_content(package, "application/octet-stream");
                  });
    }
    server.Start();
  }

  std::string Section(const std::string& name, const std::string& author,
                      const std::string& url, const std::string& package) {
    return "[" + name + "]\r\nModAuthor=" + author +
           "\r\nModVer=1\r\nModURL=" + url +
           "\r\nModSize=" + std::to_string(package.size()) +
           "\r\nModSHA256=" + Sha256Hex(package) + "\r\n";
  }

  std::vector<std::string> Tips() const {
    std::vector<std::string> tips;
    for (int row = 0; row < mods()->count(); ++row) {
      tips.push_back(mods()->item(row)->toolTip().toStdString());
    }
    return tips;
  }

  HttpServer first_, second_;
};

TEST_F(SeveralCataloguesTest, OneUnreadableHidesNoneOfTheOthers) {
  const std::string a = testing::ReadBytes(WritePackage(
      "a.mvmd",
      PackageSpec{{"a", "Mod A", "t", "Ann", "1", "1"}, {{"main.patch", ""}}}));
  const std::string b = testing::ReadBytes(
      WritePackage("b.mvmd", PackageSpec{{"b", "Mod B", "t", "Boris", "1", "1"},
                                         {{"main.patch", ""}}}));
  Serve(first_, Section("Mod A", "Ann", first_.Url("/a.mvmd"), a),
        {{"/a.mvmd", a}});
  Serve(second_,
        Section("Mod B", "Boris", second_.Url("/b.mvmd"), b) +
            Section("Mod A", "Другой автор", second_.Url("/a.mvmd"), a),
        {{"/a.mvmd", a}, {"/b.mvmd", b}});
  const std::string first_url = first_.Url(std::string(kCataloguePath));
  const std::string second_url = second_.Url(std::string(kCataloguePath));
  dir.Write("mirvald.ini", "[catalogues]\r\nfirst=" + first_url + "\r\ndead=" +
                               kDead + "\r\nСообщество=" + second_url + "\r\n");
  // The built-in address is not looked at while catalogues are set.
  StartWith(kDead);
  ShowPage(kDownloadPage);

  EXPECT_EQ(Shown(), (std::vector<std::string>{"Mod A", "Mod B", "Mod A"}));
  EXPECT_EQ(Tips(), (std::vector<std::string>{
                        "Каталог: first (" + first_url + ")",
                        "Каталог: Сообщество (" + second_url + ")",
                        "Каталог: Сообщество (" + second_url + ")"}));
  // Which one could not be read, and why.
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_TRUE(dialogs.Messages()[0].starts_with(
      "Не удалось прочитать каталоги:\ndead (" + std::string(kDead) + "): "))
      << dialogs.Messages()[0];

  // The second entry of one name shows and installs its own catalogue's.
  dialogs.shown.clear();
  Select(2);
  EXPECT_EQ(form->spSkinStdLabel3->text().toStdString(), "Другой автор");
  Select(0);
  EXPECT_EQ(form->spSkinStdLabel3->text().toStdString(), "Ann");
  Select(1);
  EXPECT_EQ(form->spSkinStdLabel3->text().toStdString(), "Boris");
  QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{});
  EXPECT_EQ(dir.Read("mods/b.mvmd"), b);
}

TEST_F(SeveralCataloguesTest, NoneReadableKeepsTheMessageOfOne) {
  dir.Write("mirvald.ini", std::string("[catalogues]\r\none=") + kDead +
                               "\r\ntwo=" + kDead + "?2\r\n");
  StartWith(kDead);
  ShowPage(kDownloadPage);
  EXPECT_EQ(mods()->count(), 0);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_TRUE(
      dialogs.Messages()[0].starts_with(std::string(kCatalogueFailed) + "\n"))
      << dialogs.Messages()[0];
}

}  // namespace
}  // namespace mirvald
