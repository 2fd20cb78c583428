// The download page checks a package against the size and SHA-256 that the
// online catalogue gives for it, against a real cpp-httplib server.
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form_fixture.h"
#include "formats/sha256.h"
#include "online/online_catalogue.h"
#include "testsupport/http_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::FormTest;
using testing::HttpServer;
using testing::InfoText;
using testing::TempDir;
using testing::ZipBuilder;

// Serves one fixed package and a catalogue that is rewritten for each case. Each SelectWith starts
// a form on the new text, and the tests reset that form before the next case.
class VerifiedDownloadTest : public FormTest {
 protected:
  VerifiedDownloadTest() {
    // The package is read back into memory and served from there, so a test may delete folders
    // between cases without losing it.
    package_ = testing::ReadBytes(WritePackage(
        "mod.mvmd", {{"mod", "Checked mod", "t", "a", "1.0", "1.0006"},
                     {{"main.patch", "CreateDir@.\\gamedata@\r\n"}}}));
    server_->Get("/mod.mvmd",
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(package_, "application/octet-stream");
                 });
    server_->Get(std::string(kCataloguePath),
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(catalogue_, "text/plain");
                 });
    server_.Start();
  }

  // Opens the download page on a catalogue of one mod with these extra
  // key lines, selects it and presses "Установить".
  void InstallWith(const std::string& keys) {
    SelectWith(keys);
    QTest::mouseClick(form->spSkinButton1, Qt::LeftButton);
  }
  // Opens the download page on that catalogue and selects its mod.
  void SelectWith(const std::string& keys) {
    // The keys land in the mod's own section behind ModURL, so each must be a full line with its
    // line break. The text is set before the page that reads it is opened.
    catalogue_ =
        "[Checked mod]\r\nModURL=" + server_.Url("/mod.mvmd") + "\r\n" + keys;
    StartWith(server_.Url(std::string(kCataloguePath)));
    OpenDownloadPage();
    // A failure here ends SelectWith before it selects anything.
    ASSERT_EQ(mods()->count(), 1);
    Select(0);
  }

  HttpServer server_;
  std::string package_;
  std::string catalogue_;
};

TEST_F(VerifiedDownloadTest, PackageMustMatchTheCataloguesSizeAndHash) {
  const std::string size = std::to_string(package_.size());
  const std::string hash = Sha256Hex(package_);
  std::string other_hash = hash;
  // Changes one digit and keeps the length: a hash starting with 3f then starts with af, and one
  // starting with a gets a b instead. The value still looks like a hash, so only the comparison
  // can refuse it.
  other_hash[0] = other_hash[0] == 'a' ? 'b' : 'a';
  struct Row {
    const char* name;
    std::string keys;
    bool installed;
  };
  // Missing and empty keys ask for no check, while a malformed value refuses the package instead
  // of being ignored. The sizes miss by one byte in each direction. The row with another hash
  // gives the right size, so the hash alone decides.
  const Row rows[] = {
      {"no checks", "", true},
      {"size and hash", "ModSize=" + size + "\r\nModSHA256=" + hash + "\r\n",
       true},
      {"empty values ask nothing", "ModSize=\r\nModSHA256=\r\n", true},
      {"one byte more than sent",
       "ModSize=" + std::to_string(package_.size() + 1) + "\r\n", false},
      {"one byte less than sent",
       "ModSize=" + std::to_string(package_.size() - 1) + "\r\n", false},
      {"another hash",
       "ModSize=" + size + "\r\nModSHA256=" + other_hash + "\r\n", false},
      {"a size that is no number", "ModSize=large\r\n", false},
      {"a hash that is no hash", "ModSHA256=abc\r\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no mod installed; otherwise the mod from an earlier row would still be
    // in the list. remove_all accepts a path that does not exist, as on the first row.
    fs::remove_all(dir / "modlist.ini");
    fs::remove_all(dir / "mods");
    fs::remove_all(dir / "temp");
    dialogs.shown.clear();
    InstallWith(row.keys);
    if (row.installed) {
      EXPECT_TRUE(dialogs.shown.empty());
      ASSERT_EQ(list()->count(), 1);
      EXPECT_EQ(dir.Read("mods/mod.mvmd"), package_);
    } else {
      // Only the first line of the message is compared, which leaves the details below it open.
      EXPECT_EQ(dialogs.FirstLines(dialogs.Messages()),
                std::vector<std::string>{"Немогу скачать выбранный мод!"});
      EXPECT_EQ(list()->count(), 0);
      // The row began without these files, so a refused package must leave no list, no installed
      // mod and no temporary download behind.
      EXPECT_FALSE(dir.Exists("modlist.ini"));
      EXPECT_FALSE(dir.Exists("mods/mod.mvmd"));
      EXPECT_FALSE(dir.Exists("temp/tempmod.mvmd"));
    }
    // The form is destroyed before the next row deletes the files it worked with.
    form.reset();
  }
}

// The download page shows a description as the catalogue holds it, Windows
// paths included, whether written by hand or by make-catalogue.
TEST_F(VerifiedDownloadTest, OnlineDescriptionsAreShownAsWritten) {
  TempDir site;
  // The last two strings are both description text, and the page is expected to show them joined
  // by a space. In the second, \\n is a backslash and the letter n, not a line break.
  ZipBuilder()
      .File("info.txt",
            InfoText({"w", "Checked mod", "t", "a", "1", "1",
                      "see gamedata\\config\\new_weapons.ltx", "\\n stays"}))
      .Write(site / "w.mvmd");
  std::string written =
      CatalogueText(ScanCatalogueFolder(site.str(), true), "http://h");
  // Keeps just the Description line, because SelectWith writes the section name and ModURL itself.
  // The + 2 includes the line break. If the key were missing, substr would throw.
  written = written.substr(written.find("Description="));
  written = written.substr(0, written.find("\r\n") + 2);
  struct Row {
    const char* name;
    std::string line;
    std::string shown;
  };
  // Both texts contain a backslash followed by n, in \new_weapons and the second also in \n stays.
  // Reading that pair as a line break would split the path.
  const Row rows[] = {
      {"by hand", "Description=see gamedata\\config\\new_weapons.ltx\r\n",
       "see gamedata\\config\\new_weapons.ltx"},
      {"by make-catalogue", written,
       "see gamedata\\config\\new_weapons.ltx \\n stays"},
  };
  for (const Row& row : rows) {
    // Selecting the mod is enough to show its description; nothing is downloaded or installed
    // here.
    SelectWith(row.line);
    EXPECT_EQ(form->spSkinMemo21->toPlainText().toStdString(), row.shown)
        << row.name;
    form.reset();
  }
}

}  // namespace
}  // namespace mirvald
