// outdated and update of the real mirvald-tool with several catalogues in
// .\mirvald.ini, one of which cannot be read: the others are looked at, the
// unreadable one is named, and the exit code says that one was missing.
#include <gtest/gtest.h>

#include <filesystem>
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
using testing::ToolRun;
using testing::ZipBuilder;

constexpr char kDead[] = "http://127.0.0.1:1/mirvald/modlist.php";

std::string Package(const TempDir& where, const std::string& file,
                    const std::string& name, const std::string& version) {
  ZipBuilder()
      .File("info.txt", InfoText({file, name, "t", "a", version, "1.0006"}))
      .File("main.patch", "")
      .Write(where / (file + version + ".mvmd"));
  return where.Read(file + version + ".mvmd");
}

// A catalogue offering one package, checked by size and SHA-256.
void Offer(HttpServer& server, const std::string& name,
           const std::string& version, const std::string& package) {
  const std::string catalogue =
      "[" + name + "]\r\nModVer=" + version +
      "\r\nModURL=" + server.Url("/p.mvmd") +
      "\r\nModSize=" + std::to_string(package.size()) +
      "\r\nModSHA256=" + Sha256Hex(package) + "\r\n";
  server->Get(std::string(kCataloguePath),
              [catalogue](const httplib::Request&, httplib::Response& res) {
                res.set_content(catalogue, "text/plain");
              });
  server->Get("/p.mvmd",
              [package](const httplib::Request&, httplib::Response& res) {
                res.set_content(package, "application/octet-stream");
              });
  server.Start();
}

TEST(SeveralCataloguesToolTest, OneUnreadableHidesNoneOfTheOthers) {
  TempDir site, game;
  std::filesystem::create_directories(game / "mods");
  for (const auto& [file, name] :
       {std::pair<std::string, std::string>{"a", "Mod A"}, {"b", "Mod B"}}) {
    Package(site, file, name, "1.0");
    ASSERT_EQ(
        RunTool(game.path(), {"install", site.str() + "/" + file + "1.0.mvmd"})
            .exit_code,
        0);
  }
  HttpServer first, second;
  Offer(first, "Mod A", "2.0", Package(site, "a", "Mod A", "2.0"));
  const std::string b3 = Package(site, "b", "Mod B", "3.0");
  Offer(second, "Mod B", "3.0", b3);
  const std::string first_url = first.Url(std::string(kCataloguePath));
  const std::string second_url = second.Url(std::string(kCataloguePath));
  for (const std::vector<std::string>& add :
       {std::vector<std::string>{"catalogue", "add", first_url, "--name",
                                 "one"},
        {"catalogue", "add", kDead, "--name", "dead"},
        {"catalogue", "add", second_url, "--name", "two"},
        {"catalogue", "remove", "default"}}) {
    ASSERT_EQ(RunTool(game.path(), add).exit_code, 0) << add[1];
  }

  ToolRun outdated = RunTool(game.path(), {"outdated"});
  EXPECT_EQ(outdated.exit_code, 2);
  EXPECT_EQ(outdated.out,
            "Mod A: installed 1.0, offered 2.0 (one)\n"
            "Mod B: installed 1.0, offered 3.0 (two)\n");
  // The unreadable one named, with the reason on the next line.
  EXPECT_TRUE(outdated.err.starts_with(
      std::string("mirvald-tool outdated: cannot download the catalogue ") +
      kDead + " (dead)\n"))
      << outdated.err;

  // --catalogue names the one to look at.
  ToolRun one = RunTool(game.path(), {"outdated", "--catalogue", second_url});
  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(one.out, "Mod B: installed 1.0, offered 3.0\n");

  // An update comes from the catalogue that offers it.
  ToolRun update = RunTool(game.path(), {"update", "mod b"});
  EXPECT_EQ(update.exit_code, 2);
  EXPECT_EQ(update.out, "updated Mod B from 1.0 to 3.0\n");
  GameFolder dir(game.str());
  EXPECT_EQ(TIniFile(dir, ".\\modlist.ini").ReadString("Mod B", "ModVer", ""),
            "3.0");
  EXPECT_EQ(game.Read("mods/b.mvmd"), b3);
}

}  // namespace
}  // namespace mirvald
