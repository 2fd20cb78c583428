/*
 * Checks that StartDetached reports paths it cannot run through its return value, and that the
 * queries about the running program give usable answers.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/temp_dir.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(StartDetachedTest, WhatCannotStartReturnsFalse) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  // Neither a Windows program (it would need wine elsewhere) nor a script
  // with a permission to run.
  std::ofstream(dir / "bin" / "text.exe") << "not a program\r\n";
  // The working folder exists in each row, so only the executable can make the start fail.
  const struct {
    const char* name;
    std::string executable;
    std::string folder;
  } rows[] = {
      {"missing file", testing::Utf8(dir / "bin" / "none.exe"),
       testing::Utf8(dir / "bin")},
      {"no program", testing::Utf8(dir / "bin" / "text.exe"),
       testing::Utf8(dir / "bin")},
      {"a folder", testing::Utf8(dir / "bin"), testing::Utf8(dir / "bin")},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(StartDetached(row.executable, row.folder)) << row.name;
  }
}

TEST(ProgramTest, FileNameAndCores) {
  // ProgramFileName drops ".exe" on Windows, so one literal serves there too; the test binary must
  // keep this name.
  EXPECT_EQ(ProgramFileName(), "platform_tests");
  EXPECT_GE(UsableCores(), 1u);
}

}  // namespace
}  // namespace mirvald
