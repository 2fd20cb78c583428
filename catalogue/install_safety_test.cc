// Installations that cannot complete leave a catalogue that says only what
// is true, and what a killed process left behind is cleared at the next
// start.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wine.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::InfoText;
using testing::Listing;
using testing::TempDir;
using testing::ZipBuilder;

// Sets a file's modification time to `age` ago.
void Age(const fs::path& file, std::chrono::seconds age) {
  std::error_code ec;
  fs::last_write_time(file, fs::file_time_type::clock::now() - age, ec);
  ASSERT_FALSE(ec) << file;
}

TEST(StaleTemporariesTest, OnlyOurOwnOlderThanTenMinutesGo) {
  TempDir game;
  GameFolder dir(game.str());
  CreateWorkFolders(dir);
  struct Row {
    std::string rel;
    std::chrono::seconds age;
    bool removed;
  };
  const Row rows[] = {
      {"mods/.a.mvmd.mirvald-12-0-345", std::chrono::seconds(601), true},
      {"mods/.a.mvmd.mirvald-12-1-345.part", std::chrono::hours(48), true},
      {"modpict/.a.gif.mirvald-link-7-2-9", std::chrono::seconds(700), true},
      {".modlist.ini.mirvald-99-3-1.part", std::chrono::seconds(3600), true},
      {".ModList.ini.mirvald-99-4-1", std::chrono::seconds(3600), true},
      // A second process may still be writing these.
      {"mods/.b.mvmd.mirvald-12-5-345", std::chrono::seconds(30), false},
      {".modlist.ini.mirvald-99-6-1.part", std::chrono::seconds(0), false},
      // Not of our naming.
      {"mods/.a.mvmd.mirvald-12-345", std::chrono::hours(1), false},
      {"mods/a.mvmd.mirvald-12-0-345", std::chrono::hours(1), false},
      {"mods/.a.mvmd.mirvald-12-0-345.bak", std::chrono::hours(1), false},
      {"mods/.a.mvmd.mirvald-x-0-345", std::chrono::hours(1), false},
      {"mods/old.mvmd", std::chrono::hours(1), false},
      // Ours, but beside modlist.ini only its own go.
      {".user.ltx.mirvald-1-2-3", std::chrono::hours(1), false},
      {"temp/.x.mirvald-1-2-3", std::chrono::hours(1), false},
  };
  for (const Row& row : rows) {
    game.Write(row.rel, "partial");
    Age(game / row.rel, row.age);
  }
  fs::create_directory(game / "mods/.dir.mirvald-1-2-3");
  CreateWorkFolders(dir);
  for (const Row& row : rows) {
    EXPECT_EQ(fs::exists(game / row.rel), !row.removed) << row.rel;
  }
  EXPECT_TRUE(fs::is_directory(game / "mods/.dir.mirvald-1-2-3"));
}

class InstallSafetyTest : public ::testing::Test {
 protected:
  InstallSafetyTest() : dir_(game_.str()) { CreateWorkFolders(dir_); }

  std::string Package(const std::string& file_name, bool picture = true) {
    ZipBuilder zip;
    zip.File("info.txt", InfoText({file_name, "Мод", "t", "a", "1", "2",
                                   "line one", "line two"}))
        .File("main.patch", "CreateDir@.\\gamedata\\x@\r\n");
    if (picture) zip.File("preview.gif", "GIF89a");
    zip.Write(game_ / "pkg.mvmd");
    return ".\\pkg.mvmd";
  }

  TempDir game_;
  GameFolder dir_;
};

TEST_F(InstallSafetyTest, APackageThatCannotBeStoredWritesNoKey) {
  game_.Write("modlist.ini", "[Other]\r\nEnabled=1\r\n");
  const std::string long_name(300, 'n');
  struct Row {
    const char* name;
    std::string file_name;
    std::string blocked;  // made a file, so nothing can go inside it
    std::string reason;
    std::vector<std::string> stored;  // in mods afterwards
  };
  const Row rows[] = {
      {"package name too long", long_name, "", SystemReason(ENAMETOOLONG), {}},
      {"mods is a file", "m", "mods", SystemReason(ENOTDIR), {}},
      // The package copy stays (as it does before the installed test); the
      // catalogue does not name it.
      {"modpict is a file", "m", "modpict", SystemReason(ENOTDIR), {"m.mvmd"}},
  };
  for (const Row& row : rows) {
    if (!row.blocked.empty()) {
      fs::remove_all(game_ / row.blocked);
      game_.Write(row.blocked, "in the way");
    }
    const std::string package = Package(row.file_name);
    try {
      InstallMod(dir_, package);
      ADD_FAILURE() << row.name << ": no error";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().starts_with("Cannot create file \""))
          << row.name << ": " << e.message();
      // Windows names these reasons in its own way.
      if (!testing::RunningUnderWine()) {
        EXPECT_TRUE(e.message().ends_with(". " + row.reason))
            << row.name << ": " << e.message();
      }
    }
    EXPECT_EQ(game_.Read("modlist.ini"), "[Other]\r\nEnabled=1\r\n")
        << row.name;
    if (!row.blocked.empty()) {
      fs::remove(game_ / row.blocked);
      CreateWorkFolders(dir_);
    }
    EXPECT_EQ(Listing(game_ / "mods"), row.stored) << row.name;
  }
}

}  // namespace
}  // namespace mirvald
