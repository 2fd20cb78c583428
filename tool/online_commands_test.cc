// The tool's download, make-catalogue and serve, run as the real binary.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "formats/sha256.h"
#include "online/download.h"
#include "online/online_catalogue.h"
#include "platform/game_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/file_modes.h"
#include "testsupport/http_server.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wine.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::ChildProcess;
using testing::HttpServer;
using testing::InfoText;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;
using testing::ZipBuilder;

// Meant for ASCII text such as hex digits, since toupper takes no negative value but EOF.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(c));
  return text;
}

// Two listable packages (one without a preview) and one without info.txt.
void MakePackages(const TempDir& site) {
  // The full case: info.txt at the top level, a preview, and a space in the file name that has to
  // become %20 in URLs.
  ZipBuilder()
      .File("info.txt", InfoText({"alpha", "Alpha mod", "Maps", "Ivan", "1.0",
                                  "1.0006", "Shows a map."}))
      .File("preview.gif", "GIF89a alpha picture")
      .File("main.patch", "")
      .Write(site / "alpha mod.mvmd");
  // Here info.txt lies in a subfolder and must still be found. Without a preview.gif the package
  // is listed but gets no ImgURL.
  ZipBuilder()
      .File("data/info.txt",
            InfoText({"beta", "Beta mod", "Weapons", "Petr", "2", "1.0004"}))
      .Write(site / "beta.mvmd");
  // A readable zip without info.txt, so the scan skips it and gives a reason instead of failing
  // the whole folder.
  ZipBuilder().File("readme.txt", "no info").Write(site / "broken.mvmd");
}

// Exit code 1 stands for a target that cannot be created, 2 for a refused download or wrong usage.
// As 2 covers both of the latter, the rows also look for a piece of the error text.
TEST(ToolDownloadTest, ExitCodeTellsTheOutcome) {
  HttpServer server;
  server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("payload", "application/octet-stream");
  });
  server.Start();
  TempDir game, elsewhere;
  struct Row {
    const char* name;
    std::string url;
    std::string target;
    int exit_code;
    std::string err_contains;
  };
  // Relative targets are names below the game folder, with backslashes. A native absolute path
  // goes to its own folder instead, which the two last rows show with a folder outside the game:
  // one that exists and one that does not.
  const Row rows[] = {
      {"success", server.Url("/ok"), "got.bin", 0, ""},
      {"not found", server.Url("/missing"), "got404.bin", 2, "cannot download"},
      {"target folder missing", server.Url("/ok"), ".\\no\\got.bin", 1,
       "Cannot create file \"" +
           testing::NativeBelow(game.str(), "no/got.bin") + "\"."},
      {"no target", server.Url("/ok"), "", 2, "usage"},
      {"native path", server.Url("/ok"), (elsewhere / "native.bin").string(), 0,
       ""},
      {"native path in a missing folder", server.Url("/ok"),
       testing::NativeBelow(elsewhere.str(), "no/native.bin"), 1,
       "Cannot create file \"" +
           testing::NativeBelow(elsewhere.str(), "no/native.bin") + "\"."},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"download", row.url};
    // An empty target leaves the argument out, so the command gets one argument instead of two and
    // answers with its usage.
    if (!row.target.empty()) args.push_back(row.target);
    ToolRun run = RunTool(game.path(), args);
    EXPECT_EQ(run.exit_code, row.exit_code) << row.name << ": " << run.err;
    // An empty err_contains is found at position 0, so the success rows pass whatever the tool
    // prints to stderr.
    EXPECT_NE(run.err.find(row.err_contains), std::string::npos)
        << row.name << ": " << run.err;
  }
  EXPECT_EQ(game.Read("got.bin"), "payload");
  // An error answer must not leave its 404 page behind under the target's name.
  EXPECT_FALSE(game.Exists("got404.bin"));
  EXPECT_EQ(elsewhere.Read("native.bin"), "payload");
}

// The served body is "payload", 7 bytes long. Each failing check is paired with correct values for
// the rest, so the message can come from one cause alone.
TEST(ToolDownloadTest, SizeAndHashChecksSayWhichFailed) {
  HttpServer server;
  server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("payload", "application/octet-stream");
  });
  server.Start();
  TempDir game;
  const std::string hash = Sha256Hex("payload");
  const std::string other = Sha256Hex("other");
  struct Row {
    const char* name;
    std::vector<std::string> options;
    int exit_code;
    std::string err_contains;
  };
  // Options are given both as two arguments and as one with '='. The wrong size row has the right
  // hash and the wrong hash row the right size. The last two rows are usage errors, found before
  // any transfer starts: "7x" is not a whole number, and "abc" has 3 digits instead of 64.
  const Row rows[] = {
      {"both right", {"--size", "7", "--sha256", hash}, 0, ""},
      {"hash in capitals", {"--sha256=" + Upper(hash)}, 0, ""},
      {"wrong size",
       {"--size", "8", "--sha256", hash},
       2,
       "is not 8 bytes long; got.bin was not written"},
      {"wrong hash",
       {"--size=7", "--sha256", other},
       2,
       "the SHA-256 of " + server.Url("/ok") + " is not " + other +
           "; got.bin was not written"},
      {"size that is no number", {"--size", "7x"}, 2, "bad size '7x'"},
      {"hash that is too short",
       {"--sha256", "abc"},
       2,
       "bad SHA-256 'abc' (64 hex digits)"},
  };
  for (const Row& row : rows) {
    // Removes what an earlier row downloaded, or the existence check below would see the old file.
    // A file that is not there is no error for remove.
    std::filesystem::remove(game / "got.bin");
    std::vector<std::string> args = {"download", "--quiet"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(server.Url("/ok"));
    args.push_back("got.bin");
    ToolRun run = RunTool(game.path(), args);
    EXPECT_EQ(run.exit_code, row.exit_code) << row.name << ": " << run.err;
    EXPECT_NE(run.err.find(row.err_contains), std::string::npos)
        << row.name << ": " << run.err;
    // The target exists exactly when the tool reports success, so a body that fails its check
    // never appears under the final name.
    EXPECT_EQ(game.Exists("got.bin"), row.exit_code == 0) << row.name;
  }
}

TEST(ToolMakeCatalogueTest, WritesTheCatalogueAndThePreviews) {
  TempDir site, scratch;
  MakePackages(site);
  // The base URL ends in a slash here, while the expected text below is made without one: both
  // must give the same catalogue, with no double slash in its URLs.
  ToolRun run = RunTool(scratch.path(), {"make-catalogue", site.str(),
                                         "http://example.org:8080/"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The folder is scanned again after the run, when it already holds the mirvald subfolder, and
  // the result must not change because of it. As this compares the tool with the library's own
  // functions, the literal URLs further down pin the actual form.
  EXPECT_EQ(site.Read("mirvald/modlist.php"),
            CatalogueText(ScanCatalogueFolder(site.str(), true),
                          "http://example.org:8080"));
  // The preview's name is the whole package name plus ".gif", so ".mvmd" stays in it. The serve
  // command finds previews under the same names.
  EXPECT_EQ(site.Read("mirvald/preview/alpha mod.mvmd.gif"),
            "GIF89a alpha picture");
  EXPECT_FALSE(site.Exists("mirvald/preview/beta.mvmd.gif"));
  // The count covers listed packages: broken.mvmd is reported on stderr and not counted.
  EXPECT_NE(
      run.out.find("wrote " +
                   testing::NativeBelow(site.str(), "mirvald/modlist.php") +
                   " (2 mods)"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("skipped broken.mvmd: no info.txt"), std::string::npos)
      << run.err;

  // Each URL of the catalogue names a file of the folder.
  GameFolder dir(site.str());
  // Reads the catalogue as an ini file, with the site itself in the role of the game folder.
  TIniFile ini(dir, "mirvald\\modlist.php");
  EXPECT_EQ(ini.ReadString("Alpha mod", "ModURL", ""),
            "http://example.org:8080/alpha%20mod.mvmd");
  EXPECT_EQ(ini.ReadString("Alpha mod", "ImgURL", ""),
            "http://example.org:8080/mirvald/preview/alpha%20mod.mvmd.gif");
  // Each package's size and SHA-256, for the downloads to check.
  for (const auto& [section, file] :
       {std::pair<std::string, std::string>{"Alpha mod", "alpha mod.mvmd"},
        {"Beta mod", "beta.mvmd"}}) {
    // Size and hash must describe the package file as stored, not its unpacked content.
    const std::string bytes = site.Read(file);
    EXPECT_EQ(ini.ReadString(section, "ModSize", ""),
              std::to_string(bytes.size()))
        << section;
    EXPECT_EQ(ini.ReadString(section, "ModSHA256", ""), Sha256Hex(bytes))
        << section;
  }
}

// The folder is checked before the base URL is used, so the "x" given for it plays no part in the
// refusal.
TEST(ToolMakeCatalogueTest, RefusesWhatIsNoFolder) {
  TempDir scratch;
  ToolRun run = RunTool(scratch.path(),
                        {"make-catalogue", (scratch / "none").string(), "x"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("is no folder"), std::string::npos) << run.err;
}

// serve: the real binary on a free port, fetched with DownloadFile.
class ToolServeTest : public ::testing::Test {
 protected:
  // Writes the packages, starts the tool and takes the base URL from its first output line. May be
  // called again in one test: the packages are written anew and the new process replaces the old
  // one. A failed ASSERT returns from this method alone, which must be void for that.
  void StartServer(const std::vector<std::string>& extra = {}) {
    MakePackages(site_);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    std::vector<std::string> argv = {MIRVALD_TOOL_PATH, "serve", site_.str(),
                                     "--port", "0"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildProcess::Options options;
    // The chosen port is known only from the server's output.
    options.capture_stdout = true;
    server_ = std::make_unique<ChildProcess>(argv, options);
    ASSERT_TRUE(server_->started());
    // Waits until the server is ready: it prints this line after binding the port and reading the
    // packages, so a request made afterwards finds both.
    std::optional<std::string> line = server_->ReadLine();
    ASSERT_TRUE(line.has_value());
    std::smatch m;
    // The match refers to the characters of line, which therefore has to outlive m. The captured
    // group leaves out the final slash, as the tests append paths that begin with one.
    ASSERT_TRUE(std::regex_search(
        *line, m, std::regex("at (http://127\\.0\\.0\\.1:\\d+)/")))
        << *line;
    base_url_ = m[1];
  }

  // The order of the fields matters: dir_ is built from game_, and server_ comes after the folders
  // so that it is destroyed before them.
  TempDir site_, game_;
  GameFolder dir_{game_.str()};
  std::unique_ptr<ChildProcess> server_;
  std::string base_url_;
};

TEST_F(ToolServeTest, ServesTheCataloguePackagesAndPreviews) {
  StartServer();
  ASSERT_TRUE(DownloadFile(dir_, base_url_ + "/mirvald/modlist.php",
                           "modlist_inet.ini"));
  // The expected text needs base_url_ because the picked port is part of each URL in it.
  EXPECT_EQ(game_.Read("modlist_inet.ini"),
            CatalogueText(ScanCatalogueFolder(site_.str(), true), base_url_));
  TIniFile ini(dir_, "modlist_inet.ini");
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"Alpha mod", "Beta mod"}));
  // Every package with its size and SHA-256.
  EXPECT_EQ(ini.ReadString("Beta mod", "ModSize", ""),
            std::to_string(site_.Read("beta.mvmd").size()));
  EXPECT_EQ(ini.ReadString("Beta mod", "ModSHA256", ""),
            Sha256Hex(site_.Read("beta.mvmd")));

  // The URLs are taken from the catalogue rather than built here, so the listing and the server's
  // routes have to agree, including the escaped space.
  ASSERT_TRUE(DownloadFile(dir_, ini.ReadString("Alpha mod", "ModURL", ""),
                           "alpha.mvmd"));
  EXPECT_EQ(game_.Read("alpha.mvmd"), site_.Read("alpha mod.mvmd"));
  ASSERT_TRUE(DownloadFile(dir_, ini.ReadString("Alpha mod", "ImgURL", ""),
                           "alpha.gif"));
  EXPECT_EQ(game_.Read("alpha.gif"), "GIF89a alpha picture");
  // The default comes back when the key is absent, which tells a missing ImgURL from an empty one.
  EXPECT_EQ(ini.ReadString("Beta mod", "ImgURL", "<none>"), "<none>");
  ASSERT_TRUE(DownloadFile(dir_, ini.ReadString("Beta mod", "ModURL", ""),
                           "beta.mvmd"));
  EXPECT_EQ(game_.Read("beta.mvmd"), site_.Read("beta.mvmd"));

  // The catalogue is read once, at start: a request inflates nothing.
  ZipBuilder()
      .File("info.txt", InfoText({"g", "Gamma mod", "t", "a", "1", "1"}))
      .Write(site_ / "gamma.mvmd");
  ASSERT_TRUE(DownloadFile(dir_, base_url_ + "/mirvald/modlist.php",
                           "modlist_inet.ini"));
  TIniFile again(dir_, "modlist_inet.ini");
  // Gamma is in the folder but not in the list. Just the catalogue and the previews are fixed at
  // start: a package request looks at the disk each time.
  EXPECT_EQ(again.ReadSections(),
            (std::vector<std::string>{"Alpha mod", "Beta mod"}));
}

TEST_F(ToolServeTest, ServesNothingElse) {
  // Lies right beside the packages, so its name alone decides that it is not served.
  site_.Write("private.txt", "not for the network");
  StartServer();
  // The package route accepts one path element that ends in .mvmd and names a regular file. An
  // escaped slash does not help: the route's pattern matches no slash, and ServedPackage refuses a
  // name that contains one. Previews are looked up in a map filled at start, not on disk, so a
  // name that is not a key gives 404. "/mirvald/" fits no route.
  const char* paths[] = {
      "/private.txt",
      "/missing.mvmd",
      "/..%2Fetc%2Fpasswd",
      "/mirvald/preview/beta.mvmd.gif",  // beta has no preview
      "/mirvald/preview/private.txt.gif",
      "/mirvald/preview/..%2Falpha%20mod.mvmd.gif",
      "/mirvald/",
  };
  for (const char* path : paths) {
    EXPECT_FALSE(DownloadFile(dir_, base_url_ + path, "x.bin")) << path;
    // The error page must not be saved as if it were the file.
    EXPECT_FALSE(game_.Exists("x.bin")) << path;
  }
}

// A package named in Cyrillic (UTF-8 on disk, as the program names files)
// is listed and served under its name.
TEST_F(ToolServeTest, ServesAPackageNamedInCyrillic) {
  const std::string name = "Карта зоны.mvmd";
  // The name's UTF-8 bytes, each written as %XX: the first letter is the two bytes D0 9A, and the
  // space becomes %20.
  const std::string url_name =
      "%D0%9A%D0%B0%D1%80%D1%82%D0%B0%20%D0%B7%D0%BE%D0%BD%D1%8B.mvmd";
  // Written before StartServer because the server scans the folder once, at start. The usual
  // packages are added beside it.
  ZipBuilder()
      .File("info.txt",
            InfoText({"zone", "Zone map", "Maps", "Ivan", "1.0", "1.0006"}))
      .File("preview.gif", "GIF89a zone picture")
      .Write(site_ / name);
  StartServer();
  ASSERT_TRUE(DownloadFile(dir_, base_url_ + "/mirvald/modlist.php",
                           "modlist_inet.ini"));
  TIniFile ini(dir_, "modlist_inet.ini");
  EXPECT_EQ(ini.ReadString("Zone map", "ModURL", ""),
            base_url_ + "/" + url_name);
  EXPECT_EQ(ini.ReadString("Zone map", "ImgURL", ""),
            base_url_ + "/mirvald/preview/" + url_name + ".gif");
  // The escaped URL must lead back to the name on disk, and for the preview below to the same name
  // as key of the preview map.
  ASSERT_TRUE(DownloadFile(dir_, base_url_ + "/" + url_name, "zone.mvmd"));
  EXPECT_EQ(game_.Read("zone.mvmd"), site_.Read(name));
  ASSERT_TRUE(DownloadFile(
      dir_, base_url_ + "/mirvald/preview/" + url_name + ".gif", "zone.gif"));
  EXPECT_EQ(game_.Read("zone.gif"), "GIF89a zone picture");
}

// Ctrl+C and a service manager's request (SIGTERM; on Windows Ctrl+Break)
// end the server cleanly.
TEST_F(ToolServeTest, StopsOnRequest) {
  if (testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine delivers no console control event to another process";
  }
  // Each way of stopping gets a server process of its own, on a newly picked port.
  for (ChildProcess::StopBy how :
       {ChildProcess::StopBy::kInterrupt, ChildProcess::StopBy::kTerminate}) {
    SCOPED_TRACE(how == ChildProcess::StopBy::kInterrupt ? "interrupt"
                                                         : "terminate");
    StartServer();
    // Status 0 means that the tool caught the signal and returned normally; being killed by it
    // would not count as a clean end.
    EXPECT_EQ(server_->Stop(how), std::optional<int>(0));
    // StartServer has already read the first line, so this is the next one. It is printed after
    // the listener thread has been joined.
    EXPECT_EQ(server_->ReadLine(), std::optional<std::string>("stopped"));
    // Nobody listens there any more.
    EXPECT_FALSE(DownloadFile(dir_, base_url_ + "/mirvald/modlist.php", "x"));
  }
}

TEST(ToolServeUsageTest, RefusesBadArguments) {
  TempDir scratch;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string err_contains;
  };
  // Each row must be refused before the server binds a port, since a running server would wait for
  // a stop signal and RunTool would not come back. 70000 parses as a number and fails the limit of
  // 65535, while "x" does not parse. The last two rows fail on the options themselves, with
  // messages that are not from the serve command's own checks.
  const Row rows[] = {
      {"no folder", {"serve"}, "no folder given"},
      {"missing folder", {"serve", (scratch / "none").string()}, "no folder"},
      {"port not a number",
       {"serve", scratch.str(), "--port", "x"},
       "bad port 'x'"},
      {"port out of range",
       {"serve", scratch.str(), "--port", "70000"},
       "bad port '70000'"},
      {"port missing",
       {"serve", scratch.str(), "--port"},
       "--port needs a value"},
      {"unknown option", {"serve", scratch.str(), "--bind"}, "unknown option"},
  };
  for (const Row& row : rows) {
    ToolRun run = RunTool(scratch.path(), row.args);
    EXPECT_EQ(run.exit_code, 2) << row.name;
    EXPECT_NE(run.err.find(row.err_contains), std::string::npos)
        << row.name << ": " << run.err;
  }
}

}  // namespace
}  // namespace mirvald
