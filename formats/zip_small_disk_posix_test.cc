// Extraction on a small file system of its own (a tmpfs the test mounts
// when it runs as root): packages that do not fit, disks that fill up.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/zip.h"
#include "platform/error.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::TempDir;
using testing::ZipBuilder;

// A tmpfs of its own, mounted when the test runs as root.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    fs::create_directories(tmp_ / "disk");
    const std::string options = "size=" + size;
    mounted_ = geteuid() == 0 && mount("tmpfs", (tmp_ / "disk").c_str(),
                                       "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2((tmp_ / "disk").c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  fs::path disk() const { return tmp_ / "disk"; }
  fs::path outside() const { return tmp_.path(); }

 private:
  TempDir tmp_;
  bool mounted_ = false;
};

// The message of the Error that extraction raises, or "" when none.
std::string Extract(const fs::path& archive, const fs::path& folder) {
  try {
    ExtractFlat(archive.string(), folder.string());
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

TEST(ZipBoundsTest, PackagesMustFitTheDiskLeavingSomeFree) {
  SmallDisk small("32m");
  if (!small.mounted()) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  // 32 MiB: 5% (1.6 MiB) stays free, less than 256 MiB.
  fs::create_directories(small.disk() / "work");
  struct Row {
    const char* name;
    std::vector<size_t> sizes;
    bool fits;
  };
  const Row rows[] = {
      {"small", {8 << 20}, true},
      {"larger than the disk", {40 << 20}, false},
      {"fits only without the reserve", {16 << 20, 15 << 20}, false},
      {"a bomb of 1 GiB", {size_t{1} << 30}, false},
  };
  for (const Row& row : rows) {
    fs::remove_all(small.disk() / "work");
    fs::create_directories(small.disk() / "work");
    ZipBuilder zip;
    for (size_t i = 0; i < row.sizes.size(); ++i) {
      zip.File("m" + std::to_string(i), std::string(row.sizes[i], '\0'));
    }
    const fs::path archive = small.outside() / "p.mvmd";
    zip.Write(archive);
    const std::string error = Extract(archive, small.disk() / "work");
    if (row.fits) {
      EXPECT_EQ(error, "") << row.name;
      EXPECT_EQ(Listing(small.disk() / "work").size(), row.sizes.size())
          << row.name;
      continue;
    }
    EXPECT_TRUE(error.starts_with("Not enough disk space to unpack \"" +
                                  archive.string() + "\": it needs "))
        << row.name << ": " << error;
    EXPECT_NE(error.find("1.6 MiB must stay free"), std::string::npos)
        << row.name << ": " << error;
    EXPECT_EQ(Listing(small.disk() / "work"), std::vector<std::string>{})
        << row.name;
    if (row.sizes[0] == size_t{1} << 30) {
      std::cout << "[ figure ] bomb refused on a 32 MiB disk: "
                << fs::file_size(archive) << " bytes declaring 1 GiB (ratio "
                << (uint64_t{1} << 30) / fs::file_size(archive)
                << ":1); 1.6 MiB kept free\n";
    }
  }
}

// Files decoded ahead for the next package take room while this one is
// unzipped: the free-space check gives its verdict as without them.
TEST(ZipBoundsTest, FilesDecodedAheadDoNotChangeTheFreeSpaceVerdict) {
  SmallDisk small("32m");
  if (!small.mounted()) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  struct Row {
    const char* name;
    size_t size;  // of this package's one member
    bool fits;
  };
  const Row rows[] = {
      {"fits only while the next holds nothing", 20 << 20, true},
      {"does not fit at all", 31 << 20, false},
  };
  for (const Row& row : rows) {
    fs::remove_all(small.disk() / "work");
    fs::create_directories(small.disk() / "work");
    const fs::path current = small.outside() / "current.mvmd";
    const fs::path next = small.outside() / "next.mvmd";
    ZipBuilder().File("big", std::string(row.size, 'a')).Write(current);
    ZipBuilder().File("n", std::string(size_t{12} << 20, 'b')).Write(next);
    std::unique_ptr<ExtractionAhead> ahead =
        ExtractAhead(next.string(), (small.disk() / "work").string());
    ASSERT_NE(ahead, nullptr) << row.name;
    // Until the next package's member is decoded and takes its room.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::space(small.disk()).available > (32u << 20) - (12u << 20) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_LE(fs::space(small.disk()).available, (32u << 20) - (12u << 20))
        << row.name;
    std::string error;
    try {
      ExtractFlat(current.string(), (small.disk() / "work").string(), nullptr,
                  ahead.get());
    } catch (const Error& e) {
      error = e.message();
    }
    if (row.fits) {
      EXPECT_EQ(error, "") << row.name;
      EXPECT_EQ(Listing(small.disk() / "work"), std::vector<std::string>{"big"})
          << row.name;
    } else {
      EXPECT_TRUE(error.starts_with("Not enough disk space to unpack \"" +
                                    current.string() + "\""))
          << row.name << ": " << error;
      EXPECT_EQ(Listing(small.disk() / "work"), std::vector<std::string>{})
          << row.name;
    }
    ahead.reset();
  }
}

TEST(ZipBoundsTest, AWriteThatFailsPartWayRemovesThePartialFile) {
  SmallDisk small("2m");
  if (!small.mounted()) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  // Tiny members that declare little but each take a block of the disk.
  fs::create_directories(small.disk() / "work");
  ZipBuilder zip;
  for (int i = 0; i < 1200; ++i) zip.File("f" + std::to_string(i), "x");
  const fs::path archive = small.outside() / "p.mvmd";
  zip.Write(archive);
  const std::string error = Extract(archive, small.disk() / "work");
  EXPECT_TRUE(error.starts_with("Cannot create file \"" +
                                (small.disk() / "work").string() + "/f"))
      << error;
  EXPECT_TRUE(error.ends_with(". No space left on device")) << error;
  // Whole files only: no partial or temporary file is left.
  for (const std::string& name : Listing(small.disk() / "work")) {
    EXPECT_EQ(name[0], 'f') << name;
    EXPECT_EQ(fs::file_size(small.disk() / "work" / name), 1u) << name;
  }
}

}  // namespace
}  // namespace mirvald
