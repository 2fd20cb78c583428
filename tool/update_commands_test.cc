// The tool's outdated and update, run as the real binary against a real
// cpp-httplib server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ini_file.h"
#include "formats/sha256.h"
#include "online/online_catalogue.h"
#include "platform/game_folder.h"
#include "testsupport/http_server.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

using testing::HttpServer;
using testing::InfoText;
using testing::RunTool;
using testing::TempDir;
using testing::TempGameDir;
using testing::ToolRun;
using testing::ZipBuilder;

// Writes a small mod package into the folder and returns its bytes, so a test can compare or hash
// exactly what the server will send. The version is part of the file name: "b" with "2.0" gives
// b2.0.mvmd, so two versions of one mod can lie side by side.
std::string Package(const TempDir& where, const std::string& file,
                    const std::string& name, const std::string& version) {
  ZipBuilder()
      .File("info.txt", InfoText({file, name, "t", "a", version, "1.0006"}))
      .File("main.patch", "")
      .Write(where / (file + version + ".mvmd"));
  return where.Read(file + version + ".mvmd");
}

// Each test gets a fresh game folder with three mods installed and a local server offering a
// catalogue and packages. Tests change what is offered by writing to site_ or assigning
// catalogue_.
class ToolUpdateTest : public ::testing::Test {
 protected:
  ToolUpdateTest() {
    b2_ = Package(site_, "b", "Mod B", "2.0");
    c2_ = Package(site_, "c", "Mod C", "3.0");
    // The pattern captures a single path segment, so /b2.0.mvmd looks up b2.0.mvmd in site_. The
    // folder is read on each request, so a package written after the server has started is served
    // too.
    server_->Get(R"(/([^/]+\.mvmd))", [this](const httplib::Request& req,
                                             httplib::Response& res) {
      const std::string name = req.matches[1];
      if (!site_.Exists(name)) {
        res.status = 404;
        return;
      }
      res.set_content(site_.Read(name), "application/octet-stream");
    });
    // The handler reads catalogue_ when a request comes in, which lets the constructor fill it
    // after Start and lets a test replace it later.
    server_->Get(std::string(kCataloguePath),
                 [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(catalogue_, "text/plain");
                 });
    server_.Start();
    // Installed: A 1.0 (offered in the same version), B 1.0 (unmarked),
    // C 1.0; the catalogue offers B 2.0 (checked) and C 3.0 (with a wrong
    // size), and D, which is not installed.
    for (const auto& [file, name] :
         {std::pair<std::string, std::string>{"a", "Mod A"},
          {"b", "Mod B"},
          {"c", "Mod C"}}) {
      Package(site_, file, name, "1.0");
      ToolRun run = RunTool(game_.path(),
                            {"install", site_.str() + "/" + file + "1.0.mvmd"});
      EXPECT_EQ(run.exit_code, 0) << run.err;
    }
    // Unmarking B before any update lets a test check that updating keeps a mod switched off.
    EXPECT_EQ(RunTool(game_.path(), {"mark", "Mod B", "off"}).exit_code, 0);
    // The size and hash for B come from the very bytes served, so its checks pass. C claims 5
    // bytes, fewer than any zip archive can have, so its check must fail.
    catalogue_ = "[Mod A]\r\nModVer=1.0\r\nModURL=" + Url("a1.0.mvmd") +
                 "\r\n[Mod B]\r\nModVer=2.0\r\nModURL=" + Url("b2.0.mvmd") +
                 "\r\nModSize=" + std::to_string(b2_.size()) +
                 "\r\nModSHA256=" + Sha256Hex(b2_) +
                 "\r\n[Mod C]\r\nModVer=3.0\r\nModURL=" + Url("c3.0.mvmd") +
                 "\r\nModSize=5\r\n[Mod D]\r\nModVer=1.0\r\n";
  }

  std::string Url(const std::string& file) const {
    return server_.Url("/" + file);
  }
  // Takes the arguments by value because it appends the catalogue option to its own copy.
  ToolRun Run(std::vector<std::string> args) {
    args.push_back("--catalogue=" + server_.Url(std::string(kCataloguePath)));
    return RunTool(game_.path(), args);
  }
  std::string Stored(const std::string& section, const std::string& key) {
    GameFolder dir(game_.str());
    return TIniFile(dir, ".\\modlist.ini").ReadString(section, key, "<none>");
  }

  TempGameDir game_;
  TempDir site_;
  HttpServer server_;
  std::string b2_, c2_, catalogue_;
};

TEST_F(ToolUpdateTest, OutdatedListsTheOfferedVersions) {
  ToolRun run = Run({"outdated"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Mod B: installed 1.0, offered 2.0\n"
            "Mod C: installed 1.0, offered 3.0\n");
  // Calls RunTool directly, since Run would add a second catalogue option. This also covers the
  // form where the address is a separate argument.
  ToolRun unreachable = RunTool(
      game_.path(), {"outdated", "--catalogue", "http://127.0.0.1:1/x"});
  EXPECT_EQ(unreachable.exit_code, 2);
  EXPECT_NE(unreachable.err.find("cannot download the catalogue"),
            std::string::npos)
      << unreachable.err;
}

TEST_F(ToolUpdateTest, UpdateInstallsInPlaceAndSaysWhatFailed) {
  // Every refused update below must leave this text unchanged byte for byte, which also lets the
  // rows share one game folder.
  const std::string before = game_.Read("modlist.ini");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err_contains;
  };
  const Row rows[] = {
      {"not offered",
       {"update", "Mod A"},
       2,
       "",
       "no update offered for 'Mod A'"},
      {"no name", {"update"}, 2, "", "one mod name or --all"},
      {"name and --all",
       {"update", "--all", "Mod B"},
       2,
       "",
       "one mod name or --all"},
      {"wrong size",
       {"update", "mod c"},
       2,
       "",
       "Mod C: its package is not the size the catalogue gives; nothing "
       "installed"},
  };
  for (const Row& row : rows) {
    ToolRun run = Run(row.args);
    EXPECT_EQ(run.exit_code, row.exit_code) << row.name << ": " << run.err;
    EXPECT_EQ(run.out, row.out) << row.name;
    EXPECT_NE(run.err.find(row.err_contains), std::string::npos)
        << row.name << ": " << run.err;
    EXPECT_EQ(game_.Read("modlist.ini"), before) << row.name;
  }
  // --all updates what it can and says what it could not.
  ToolRun run = Run({"update", "--all"});
  // One failed mod makes the exit code 2 even though B was updated.
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(run.out, "updated Mod B from 1.0 to 2.0\n");
  EXPECT_NE(run.err.find("Mod C: its package is not the size"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Stored("Mod B", "ModVer"), "2.0");
  EXPECT_EQ(Stored("Mod B", "Enabled"), "0");
  EXPECT_EQ(Stored("Mod C", "ModVer"), "1.0");
  // The stored name carries no version, so 2.0 takes the place of 1.0. Comparing inside
  // EXPECT_TRUE keeps binary data out of a failure message.
  EXPECT_TRUE(game_.Read("mods/b.mvmd") == b2_);
  EXPECT_EQ(RunTool(game_.path(), {"list"}).out,
            "[x] Mod A\n[ ] Mod B\n[x] Mod C\n");
  // B has dropped off the list after its update, while C, still at 1.0, remains.
  EXPECT_EQ(Run({"outdated"}).out, "Mod C: installed 1.0, offered 3.0\n");
}

// A mod is named on the command line as mark and remove take it: in either
// encoding and without regard to letter case.
TEST_F(ToolUpdateTest, UpdateTakesTheNameInEitherEncodingAndCase) {
  const std::string cp1251 = "\xcc\xee\xe4 \xc5";  // "Мод Е"
  Package(site_, "e", cp1251, "1.0");
  const std::string e2 = Package(site_, "e", cp1251, "2.0");
  ASSERT_EQ(
      RunTool(game_.path(), {"install", site_.str() + "/e1.0.mvmd"}).exit_code,
      0);
  // This entry gives neither size nor hash, and the update must still succeed without them.
  catalogue_ =
      "[" + cp1251 + "]\r\nModVer=2.0\r\nModURL=" + Url("e2.0.mvmd") + "\r\n";
  // The argument is UTF-8 in lower case, while the installed name is CP1251 with capitals, so both
  // differences are tested at once. The output must show the installed spelling, in UTF-8.
  ToolRun run = Run({"update", "мод е"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "updated Мод Е from 1.0 to 2.0\n");
  EXPECT_EQ(Stored(cp1251, "ModVer"), "2.0");
  EXPECT_TRUE(game_.Read("mods/e.mvmd") == e2);
}

}  // namespace
}  // namespace mirvald
