// modpack export and import of the real mirvald-tool between two game
// folders, through a catalogue that the real tool serves, and from a
// bundle with no server at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "formats/sha256.h"
#include "testsupport/child_process.h"
#include "testsupport/http_server.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::HttpServer;
using testing::InfoText;
using testing::RunTool;
using testing::TempDir;
using testing::ToolRun;
using testing::Tree;
using testing::ZipBuilder;

// A catalogue address where nothing answers.
constexpr char kNowhere[] = "http://127.0.0.1:1/mirvald/modlist.php";

// A package whose script makes a folder named after its file.
void WritePackage(const fs::path& path, const std::string& file,
                  const std::string& mod, const std::string& version) {
  // The version goes into info.txt, so the same file and mod name with another version gives a
  // package of other bytes and another SHA-256.
  ZipBuilder()
      .File("info.txt", InfoText({file, mod, "Тип", "Автор", version, "1.0006",
                                  "Описание " + mod}))
      .File("main.patch", "CreateDir@.\\gamedata\\" + file + "@\r\n")
      .File("preview.gif", "GIF89a " + file)
      .Write(path);
}

// mirvald-tool serve on a folder of packages, on a free port.
class Served {
 public:
  // Starts the server and takes the catalogue's address from the first line it prints. Port 0
  // leaves the choice of port to the system, so the address can be learnt only from that line. If
  // the process does not start or the line has no address, url() stays empty; the tests assert
  // that it is not before they use it.
  explicit Served(const TempDir& site) {
    ChildProcess::Options options;
    options.capture_stdout = true;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{MIRVALD_TOOL_PATH, "serve", site.str(),
                                 "--port", "0"},
        options);
    if (!server_->started()) return;
    std::optional<std::string> line = server_->ReadLine();
    std::smatch m;
    // The address ends at the first space or closing parenthesis.
    if (line &&
        std::regex_search(*line, m, std::regex("catalogue (http://[^ )]+)"))) {
      url_ = m[1];
    }
  }
  const std::string& url() const { return url_; }

 private:
  // The process object belongs to this one, so a Served has to stay in scope while the tool
  // downloads from it.
  std::unique_ptr<ChildProcess> server_;
  std::string url_;
};

// Each test gets a site folder with three packages, a first game folder to export from, a second
// one to import into, and a folder for the modpack files. The modpacks lie outside the game
// folders, so they do not show when a game folder's tree is compared.
class ModpackToolTest : public ::testing::Test {
 protected:
  ModpackToolTest() {
    // Game folders as the tool knows them.
    for (const TempDir* game : {&first_, &second_}) {
      fs::create_directories(*game / "mods");
    }
    // The mod names cover Cyrillic, Latin and a name with square brackets, the characters that
    // enclose a section name in the INI catalogue.
    WritePackage(site_ / "zeta.mvmd", "zeta", "Зета", "1.0");
    WritePackage(site_ / "alpha.mvmd", "alpha", "Alpha", "2.1");
    WritePackage(site_ / "mid.mvmd", "mid", "Mid [HD]", "3");
  }

  // The game folder is the tool's current folder, so relative names in args are taken from it.
  ToolRun Tool(const TempDir& game, const std::vector<std::string>& args) {
    return RunTool(game.path(), args);
  }

  // The first game folder: three mods installed from the site in an order
  // of their own, one of them unmarked, and the site's catalogue the only
  // one.
  void SetUpFirst(const std::string& catalogue) {
    // Zeta, alpha, mid is not alphabetical, so an import that sorted the mods would be noticed. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    for (const char* file : {"zeta", "alpha", "mid"}) {
      ASSERT_EQ(Tool(first_, {"install",
                              (site_ / (std::string(file) + ".mvmd")).string()})
                    .exit_code,
                0)
          << file;
    }
    // One unmarked mod among marked ones shows whether marks travel with the modpack.
    ASSERT_EQ(Tool(first_, {"mark", "alpha", "off"}).exit_code, 0);
    if (!catalogue.empty()) UseOnly(first_, catalogue);
  }

  void UseOnly(const TempDir& game, const std::string& catalogue) {
    // Added before the default one is removed, so the list is not empty in between.
    ASSERT_EQ(Tool(game, {"catalogue", "add", catalogue}).exit_code, 0);
    ASSERT_EQ(Tool(game, {"catalogue", "remove", "default"}).exit_code, 0);
  }

  // The second folder's profile of that name holds the first folder's list:
  // the same order, marks and package bytes.
  void ExpectSameSet(const std::string& profile) {
    // The switch comes first because list, apply and modlist.ini all deal with the active profile.
    ASSERT_EQ(Tool(second_, {"profile", "switch", profile}).exit_code, 0);
    EXPECT_EQ(Tool(second_, {"list"}).out,
              "[x] Зета\n[ ] Alpha\n[x] Mid [HD]\n");
    // Compared byte for byte, so order, marks and every key have to match, not only what list
    // prints.
    EXPECT_EQ(second_.Read("modlist.ini"), first_.Read("modlist.ini"));
    // The picture is checked too: an import has to store the preview as an installation does, not
    // just the package.
    for (const char* file : {"mods/zeta.mvmd", "mods/alpha.mvmd",
                             "mods/mid.mvmd", "modpict/mid.gif"}) {
      EXPECT_EQ(second_.Read(file), first_.Read(file)) << file;
    }
    // The scripts of the two marked mods make these folders. Alpha is unmarked, and its folder is
    // not looked at.
    ASSERT_EQ(Tool(second_, {"apply"}).exit_code, 0);
    EXPECT_TRUE(fs::is_directory(second_ / "gamedata/zeta"));
    EXPECT_TRUE(fs::is_directory(second_ / "gamedata/mid"));
  }

  TempDir site_, first_, second_, files_;
};

// Follows one modpack through export, a first import, the same import again, a refused import over
// a changed list and a forced one. Each stage starts from the folder the last one left, so their
// order matters.
TEST_F(ModpackToolTest, RoundTripThroughACatalogue) {
  Served served(site_);
  ASSERT_FALSE(served.url().empty());
  SetUpFirst(served.url());
  const std::string pack = (files_ / "friends.mvpack").string();
  // No profile is named, so the active one is exported; the output below shows its name.
  ToolRun exported = Tool(first_, {"modpack", "export", "-o", pack});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.out, "wrote " + pack +
                              ": profile Основной, 3 mods (3 offered by a "
                              "catalogue)\n");
  const std::string json = files_.Read("friends.mvpack");
  EXPECT_NE(json.find("\"format\": \"mirvald-modpack\""), std::string::npos);
  // The site's package is hashed here, so the hash in the modpack is checked against the file's
  // bytes and not against another answer of the tool.
  EXPECT_NE(json.find("\"sha256\": \"" + Sha256Hex(site_.Read("mid.mvmd"))),
            std::string::npos)
      << json;

  // The second folder has the same catalogue but no packages yet, so all three have to be
  // downloaded.
  UseOnly(second_, served.url());
  ToolRun imported = Tool(second_, {"modpack", "import", pack, "--as", "Друг"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "imported profile Друг: 3 mods (0 already here, 0 from the "
            "bundle, 3 downloaded)\n");
  EXPECT_EQ(imported.err, "");
  // The active profile stays active.
  EXPECT_EQ(Tool(second_, {"profile"}).out, "* Основной\n  Друг\n");
  ExpectSameSet("Друг");

  // The same file again changes nothing.
  const std::vector<std::string> before = Tree(second_.path());
  // The name is typed in lower case this time. It must still find the profile made as "Друг", and
  // the message shows the stored spelling.
  ToolRun again = Tool(second_, {"modpack", "import", pack, "--as", "друг"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out,
            "profile Друг holds this modpack already; nothing "
            "changed\n");
  EXPECT_EQ(Tree(second_.path()), before);

  // Another set under that name is refused, and replaced on request; the
  // packages that are there already are reused.
  ASSERT_EQ(Tool(second_, {"mark", "alpha", "on"}).exit_code, 0);
  // Marking Alpha changed the active profile, "Друг", so its list no longer equals the modpack's
  // and the name counts as taken.
  ToolRun refused = Tool(second_, {"modpack", "import", pack, "--as", "Друг"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err,
            "mirvald-tool modpack: a profile named 'Друг' holds other mods; "
            "--as NAME or --replace, please\n");
  // The mark changed the list but no package, so all three are reused and none is downloaded.
  ToolRun replaced =
      Tool(second_, {"modpack", "import", pack, "--as", "Друг", "--replace"});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(replaced.out,
            "imported profile Друг: 3 mods (3 already here, 0 from the "
            "bundle, 0 downloaded)\n");
  // This passes only if the replaced list has Alpha unmarked again, as in the first folder.
  ExpectSameSet("Друг");
}

// An empty address leaves the first folder's catalogues as they are. The export does not depend on
// reading them, since an unread catalogue only leaves entries without a URL.
TEST_F(ModpackToolTest, ABundleNeedsNoServer) {
  SetUpFirst("");
  const std::string bundle = (files_ / "bundle.mvpack").string();
  ToolRun exported =
      Tool(first_, {"modpack", "export", "Основной", "-o", bundle, "--bundle"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  // No catalogue can be read here: the packages come from the bundle.
  const std::string nowhere = kNowhere;
  // The one catalogue allowed cannot be reached, yet the import has to succeed: an unreadable
  // catalogue is a warning and the bundle supplies all three packages.
  ToolRun imported = Tool(second_, {"modpack", "import", bundle, "--catalogue",
                                    nowhere, "--as", "Из архива"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "imported profile Из архива: 3 mods (0 already here, 3 from the "
            "bundle, 0 downloaded)\n");
  // Lower case again: the switch has to find the profile made as "Из архива".
  ExpectSameSet("из архива");
}

// Unless every package is found with its size and SHA-256, nothing is
// installed; --partial installs the others.
TEST_F(ModpackToolTest, AllOrNothing) {
  SetUpFirst("");
  const std::string pack = (files_ / "p.mvpack").string();
  // The modpack is made once, from the unchanged packages, so it asks for Alpha 2.1 in both rows
  // below.
  ASSERT_EQ(Tool(first_, {"modpack", "export", "-o", pack}).exit_code, 0);
  const struct {
    const char* name;
    // What the site offers instead of the first folder's packages.
    std::function<void(const TempDir&)> change;
    // The whole line expected on stderr, without the closing summary, so it serves both the
    // refused run and the partial one.
    std::string missing;
  } rows[] = {
      {"a package the catalogue lacks",
       [](const TempDir& site) { fs::remove(site / "alpha.mvmd"); },
       "mirvald-tool modpack: missing Alpha (alpha.mvmd): no catalogue "
       "offers it\n"},
      {"a package of other bytes under that name",
       [](const TempDir& site) {
         // Version 2.2 in place of 2.1 changes the bytes but neither the file name nor the mod's
         // name, so an import that went by names would take the wrong package.
         WritePackage(site / "alpha.mvmd", "alpha", "Alpha", "2.2");
       },
       "mirvald-tool modpack: missing Alpha (alpha.mvmd): no catalogue "
       "offers it\n"},
  };
  for (const auto& row : rows) {
    // New folders for each row, so neither a changed site nor an installed mod reaches the next
    // one.
    TempDir site, game;
    fs::create_directories(game / "mods");
    for (const char* file : {"zeta.mvmd", "alpha.mvmd", "mid.mvmd"}) {
      fs::copy_file(site_ / file, site / file);
    }
    // Done before the server starts, so that it cannot list the package that is about to go.
    row.change(site);
    Served served(site);
    ASSERT_FALSE(served.url().empty()) << row.name;
    const std::vector<std::string> before = Tree(game.path());
    ToolRun run = Tool(game, {"modpack", "import", pack, "--catalogue",
                              served.url(), "--as", "P"});
    // 1 and not 2: the modpack itself is good, and only a package could not be had.
    EXPECT_EQ(run.exit_code, 1) << row.name;
    EXPECT_EQ(run.err, row.missing +
                           "mirvald-tool modpack: 1 packages not found; "
                           "nothing installed (--partial installs the "
                           "others)\n")
        << row.name;
    // The session's own folder aside, nothing was made.
    std::vector<std::string> after = Tree(game.path());
    std::erase_if(after, [](const std::string& e) { return e == "modpict/"; });
    EXPECT_EQ(after, before) << row.name;

    ToolRun partial = Tool(game, {"modpack", "import", pack, "--catalogue",
                                  served.url(), "--as", "P", "--partial"});
    // The partial import succeeds, but stderr still names the package left out, now without the
    // line that nothing was installed.
    EXPECT_EQ(partial.exit_code, 0) << row.name << partial.err;
    EXPECT_EQ(partial.err, row.missing) << row.name;
    ASSERT_EQ(Tool(game, {"profile", "switch", "P"}).exit_code, 0);
    // The mods that were found keep their order, and Alpha gets no entry pointing to a package
    // that is not there.
    EXPECT_EQ(Tool(game, {"list"}).out, "[x] Зета\n[x] Mid [HD]\n") << row.name;
    EXPECT_FALSE(game.Exists("mods/alpha.mvmd")) << row.name;
  }
}

// The entry's own URL is tried first, checked as it arrives: a server that
// sends other bytes there is no source of the package.
TEST_F(ModpackToolTest, AWrongPackageAtItsUrlIsNotTaken) {
  SetUpFirst("");
  // Declared before the server, so it outlives the handler that holds it by reference.
  const std::string right = site_.Read("alpha.mvmd");
  HttpServer server;
  server->Get("/alpha.mvmd",
              [&](const httplib::Request&, httplib::Response& res) {
                std::string wrong = right;
                // Flipping one bit of the last byte keeps the length, so the size agrees with the
                // modpack and only the SHA-256 can tell the two apart.
                wrong.back() ^= 1;
                res.set_content(wrong, "application/octet-stream");
              });
  server.Start();
  // Hash and size below are those of the right package, while the URL leads to the wrong one.
  const std::string sha = Sha256Hex(right);
  files_.Write("one.mvpack",
               "{\"format\": \"mirvald-modpack\", \"version\": 1, \"profile\": "
               "\"One\", \"entries\": [{\"section\": \"Alpha\", \"ModFName\": "
               "\"alpha\", \"marked\": true, \"sha256\": \"" +
                   sha + "\", \"size\": " + std::to_string(right.size()) +
                   ", \"url\": \"" + server.Url("/alpha.mvmd") + "\"}]}");
  // The catalogue cannot be reached, so the entry's own URL is the only place the package could
  // come from.
  ToolRun run =
      Tool(second_, {"modpack", "import", (files_ / "one.mvpack").string(),
                     "--catalogue", kNowhere});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(
      run.err.find("missing Alpha (alpha.mvmd): " + server.Url("/alpha.mvmd") +
                   " does not have the SHA-256 the modpack gives"),
      std::string::npos)
      << run.err;
  // Neither the rejected download nor a profile that would refer to it may be left behind.
  EXPECT_FALSE(second_.Exists("mods/alpha.mvmd"));
  EXPECT_FALSE(second_.Exists("profiles"));
}

// Damaged and hostile files are refused with their reason before anything
// is fetched: the server that every entry and the catalogue point at sees
// no request.
TEST_F(ModpackToolTest, HostileFilesAreRefusedBeforeAnyDownload) {
  // No route is set up: the server is here to record requests, and the last check of the test
  // reads that record.
  HttpServer server;
  server.Start();
  // 64 hex digits, so the hash has a valid form and a row fails for its own fault only.
  const std::string sha(64, 'a');
  auto entry = [&](const std::string& fields) {
    return "{\"section\": \"Good\", \"ModFName\": \"good\", \"marked\": true, "
           "\"sha256\": \"" +
           sha + "\", \"size\": 10, \"url\": \"" + server.Url("/good.mvmd") +
           "\"" + fields + "}";
  };
  // A sound entry comes first, so the faulty one is reported as entry 2. The sound one has a URL
  // on the server, so an import that downloaded while still reading the list would leave a request
  // there.
  auto pack = [&](const std::string& entries) {
    return "{\"format\": \"mirvald-modpack\", \"version\": 1, \"profile\": "
           "\"P\", \"entries\": [" +
           entry("") + entries + "]}";
  };
  std::string many =
      "{\"format\": \"mirvald-modpack\", \"version\": 1, "
      "\"profile\": \"P\", \"entries\": [";
  // 5001 entries, one over the limit. None is an object, yet the reason expected is the count, so
  // the count has to be checked before the entries.
  for (int i = 0; i < 5001; ++i) many += (i ? ",0" : "0");
  many += "]}";
  // The fifth bracket is refused already, so the reader never goes 1000 levels down.
  std::string deep = std::string(1000, '[') + std::string(1000, ']');
  // Each call writes the same z.zip and returns its bytes, so the next call cannot change an
  // earlier archive's content.
  auto zip = [&](const ZipBuilder& builder) {
    builder.Write(files_ / "z.zip");
    return files_.Read("z.zip");
  };
  const std::string zip_without_json =
      zip(ZipBuilder().File("packages/good.mvmd", "x"));
  const std::string zip_bad_json =
      zip(ZipBuilder().File("modpack.json", pack(",{\"section\": 1}")));
  // Reasons are compared whole, with columns counted from 1. The truncated file is cut to 60
  // characters, just after the comma behind "P", so a name is due at column 61. With "format"
  // given twice, 1 + 13 + 10 + 17 = 41 characters run to the end of its second value, so the error
  // at column 42 comes once that value is read. 9223372036854775808 is one more than a signed
  // 64-bit number holds. "GOOD" and "good" clash because names are compared without regard to
  // case.
  const struct {
    const char* name;
    std::string file;
    std::string reason;
  } rows[] = {
      {"no JSON", "hello", "no JSON: line 1, column 1: no JSON value here"},
      {"truncated", pack("").substr(0, 60),
       "no JSON: line 1, column 61: a member name in double quotes is due"},
      {"an array", "[]", "no JSON object"},
      {"another format", "{\"format\": \"zip\"}",
       "format is not \"mirvald-modpack\""},
      {"a newer version", "{\"format\": \"mirvald-modpack\", \"version\": 2}",
       "made for a newer version of the format (2)"},
      {"version as text",
       "{\"format\": \"mirvald-modpack\", \"version\": \"1\"}",
       "version is missing or no whole number"},
      {"entries no array",
       "{\"format\": \"mirvald-modpack\", \"version\": 1, \"profile\": \"P\", "
       "\"entries\": {}}",
       "entries is missing or no array"},
      {"a profile name with a line break",
       "{\"format\": \"mirvald-modpack\", \"version\": 1, \"profile\": "
       "\"a\\nb\", \"entries\": []}",
       "profile is missing or no profile name"},
      {"huge count", many, "more than 5000 entries"},
      {"deep nesting", deep, "no JSON: line 1, column 5: nested too deeply"},
      {"an entry no object", pack(", 5"), "entry 2: no object"},
      {"a section of the wrong type", pack(",{\"section\": 1}"),
       "entry 2: section is no string"},
      {"a file name climbing up",
       pack("," +
            std::string("{\"section\": \"E\", \"ModFName\": \"..\", "
                        "\"marked\": true, \"sha256\": \"") +
            sha + "\", \"size\": 1}"),
       "entry 2: ModFName \"..\" is no file name of the mods folder"},
      {"a file name with a separator",
       pack(",{\"section\": \"E\", \"ModFName\": \"..\\\\..\\\\x\", "
            "\"marked\": true, \"sha256\": \"" +
            sha + "\", \"size\": 1}"),
       "entry 2: ModFName \"..\\..\\x\" is no file name of the mods folder"},
      {"a file name with a slash",
       pack(",{\"section\": \"E\", \"ModFName\": \"a/b\", \"marked\": true, "
            "\"sha256\": \"" +
            sha + "\", \"size\": 1}"),
       "entry 2: ModFName \"a/b\" is no file name of the mods folder"},
      {"a section with a line break",
       pack(",{\"section\": \"E\\r\\n[x]\", \"ModFName\": \"e\", \"marked\": "
            "true, \"sha256\": \"" +
            sha + "\", \"size\": 1}"),
       "entry 2: section holds a control character"},
      {"a short hash",
       pack(",{\"section\": \"E\", \"ModFName\": \"e\", \"marked\": true, "
            "\"sha256\": \"abc\", \"size\": 1}"),
       "entry 2: sha256 is not 64 hex digits"},
      {"a negative size",
       pack(",{\"section\": \"E\", \"ModFName\": \"e\", \"marked\": true, "
            "\"sha256\": \"" +
            sha + "\", \"size\": -1}"),
       "entry 2: size is missing or no number of bytes"},
      {"a size beyond 2^63",
       pack(",{\"section\": \"E\", \"ModFName\": \"e\", \"marked\": true, "
            "\"sha256\": \"" +
            sha + "\", \"size\": 9223372036854775808}"),
       "entry 2: size is missing or no number of bytes"},
      {"a mark as text",
       pack(",{\"section\": \"E\", \"ModFName\": \"e\", \"marked\": \"yes\", "
            "\"sha256\": \"" +
            sha + "\", \"size\": 1}"),
       "entry 2: marked is missing or no true/false"},
      {"a file URL",
       pack(",{\"section\": \"E\", \"ModFName\": \"e\", \"marked\": true, "
            "\"sha256\": \"" +
            sha + "\", \"size\": 1, \"url\": \"file:///etc/passwd\"}"),
       "entry 2: url is no http or https address"},
      {"one file twice",
       pack(",{\"section\": \"Other\", \"ModFName\": \"GOOD\", \"marked\": "
            "true, \"sha256\": \"" +
            sha + "\", \"size\": 1}"),
       "entry 2: ModFName \"GOOD\" is given twice"},
      {"one section twice",
       pack(",{\"section\": \"good\", \"ModFName\": \"other\", \"marked\": "
            "true, \"sha256\": \"" +
            sha + "\", \"size\": 1}"),
       "entry 2: section \"good\" is given twice"},
      {"a name given twice", pack("").replace(1, 0, "\"format\": 1, "),
       "no JSON: line 1, column 42: the name \"format\" is given twice"},
      {"a bundle without modpack.json", zip_without_json,
       "a zip archive without modpack.json"},
      {"a bundle with a bad modpack.json", zip_bad_json,
       "entry 2: section is no string"},
      {"too large", std::string(5 << 20, ' '), "larger than 4 MiB: no modpack"},
  };
  TempDir game;
  fs::create_directories(game / "mods");
  // The catalogue is on the same server, so a lookup there would be recorded as well.
  ASSERT_EQ(Tool(game, {"catalogue", "add", server.Url("/mirvald/modlist.php")})
                .exit_code,
            0);
  // Taken after the catalogue was added, since that changes the folder. One tree serves all rows
  // because no row may change anything.
  const std::vector<std::string> before = Tree(game.path());
  for (const auto& row : rows) {
    files_.Write("hostile.mvpack", row.file);
    const std::string path = (files_ / "hostile.mvpack").string();
    ToolRun run = Tool(game, {"modpack", "import", path});
    // 2 is the exit code of a refusal, unlike the 1 for packages that could not be found.
    EXPECT_EQ(run.exit_code, 2) << row.name;
    EXPECT_EQ(run.err,
              "mirvald-tool modpack: " + path +
                  " is no modpack that can be imported: " + row.reason + "\n")
        << row.name;
    EXPECT_EQ(Tree(game.path()), before) << row.name;
  }
  // Checked once for all rows: neither an entry's URL nor the catalogue was asked for.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace mirvald
