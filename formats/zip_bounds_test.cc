// Extraction is bounded: overlapping members and members that inflate
// beyond what they declare are damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "formats/zip.h"
#include "platform/error.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zip_builder.h"

namespace mirvald {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadBytes;
using testing::TempDir;
using testing::ZipBuilder;

uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) |
         (static_cast<unsigned char>(b[at + 1]) << 8) |
         (static_cast<unsigned char>(b[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) |
         (static_cast<unsigned char>(b[at + 1]) << 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

// An archive of one deflated member, as bytes.
std::string OneMember(const std::string& name, const std::string& data) {
  TempDir tmp;
  ZipBuilder().File(name, data).Write(tmp / "a.zip");
  return ReadBytes(tmp / "a.zip");
}

// The classic small-archive bomb: `copies` central directory entries (names
// "m000", "m001", ...) that all point at the one member's data.
std::string OverlapBomb(int copies, size_t size) {
  const std::string one = OneMember("m000", std::string(size, '\0'));
  const size_t eocd = one.size() - 22;
  const size_t cd = Get32(one, eocd + 16);
  const size_t entry =
      46 + Get16(one, cd + 28) + Get16(one, cd + 30) + Get16(one, cd + 32);
  std::string out = one.substr(0, cd);
  for (int i = 0; i < copies; ++i) {
    std::string e = one.substr(cd, entry);
    char name[5];
    std::snprintf(name, sizeof name, "m%03d", i);
    std::memcpy(&e[46], name, 4);
    out += e;
  }
  std::string end = one.substr(eocd, 22);
  Put16(end, 8, copies);
  Put16(end, 10, copies);
  Put32(end, 12, static_cast<uint32_t>(entry * copies));
  out += end;
  return out;
}

// An archive whose member "big.bin" says it holds `declared` bytes while
// its data inflates to `actual`, followed by a small honest member.
std::string Understated(size_t actual, uint32_t declared) {
  TempDir tmp;
  ZipBuilder()
      .File("big.bin", std::string(actual, 'x'))
      .File("ok.txt", "fine")
      .Write(tmp / "a.zip");
  std::string b = ReadBytes(tmp / "a.zip");
  Put32(b, 22, declared);  // the first local header
  const size_t cd = Get32(b, b.size() - 22 + 16);
  Put32(b, cd + 24, declared);
  return b;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(ZipBoundsTest, OverlappingMembersAreRefusedAsDamaged) {
  TempDir tmp;
  fs::create_directories(tmp / "work");
  // 64 entries of 1 MiB each on one compressed stream of about 1 KiB.
  const std::string bomb = OverlapBomb(64, 1 << 20);
  WriteFile(tmp / "bomb.mvmd", bomb);
  ExtractFlat((tmp / "bomb.mvmd").string(), (tmp / "work").string());
  EXPECT_EQ(Listing(tmp / "work"), std::vector<std::string>{});
  // One entry of the same data is no bomb, and extracts.
  WriteFile(tmp / "one.mvmd", OverlapBomb(1, 1 << 20));
  ExtractFlat((tmp / "one.mvmd").string(), (tmp / "work").string());
  EXPECT_EQ(Listing(tmp / "work"), std::vector<std::string>{"m000"});
  EXPECT_EQ(fs::file_size(tmp / "work/m000"), uintmax_t{1} << 20);
  std::cout << "[ figure ] overlapping bomb refused: " << bomb.size()
            << " bytes declaring 64 x 1 MiB (ratio "
            << (uint64_t{64} << 20) / bomb.size() << ":1)\n";
}

TEST(ZipBoundsTest, AMemberInflatingBeyondItsSizeIsNotKept) {
  TempDir tmp;
  fs::create_directories(tmp / "work");
  tmp.Write("work/big.bin", "earlier");
  WriteFile(tmp / "a.mvmd", Understated(4 << 20, 1000));
  ExtractFlat((tmp / "a.mvmd").string(), (tmp / "work").string());
  // The damaged member leaves what was there; the other one comes out.
  EXPECT_EQ(Listing(tmp / "work"),
            (std::vector<std::string>{"big.bin", "ok.txt"}));
  EXPECT_EQ(tmp.Read("work/big.bin"), "earlier");
  EXPECT_EQ(tmp.Read("work/ok.txt"), "fine");
}

}  // namespace
}  // namespace mirvald
