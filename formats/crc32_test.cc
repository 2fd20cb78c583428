/*
 * Compares Crc32 with zlib's crc32_z, with a bit-by-bit calculation and with fixed values, over
 * many lengths, alignments and cuts. The random buffers have fixed seeds, so a failure repeats.
 * The path that Crc32 takes for long inputs depends on the processor; where it cannot fold, these
 * tests say nothing about the folding, and NoteThePathTested prints that.
 */
#include "formats/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace mirvald {
namespace {

uint32_t ZlibCrc(uint32_t crc, const unsigned char* bytes, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, bytes, size));
}

// The definition, one bit at a time.
uint32_t BitwiseCrc(const unsigned char* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // In the reflected form the lowest bit is the highest power, so it decides whether the
      // polynomial is XORed in.
      crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
    }
  }
  return ~crc;
}

std::vector<unsigned char> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// The first address at or after from with the given remainder modulo 16.
const unsigned char* AtAlignment(const unsigned char* from, size_t alignment) {
  // Adding 16 first keeps the unsigned difference from wrapping. For remainder 5 from an address
  // with remainder 8 the skip is (5 + 16 - 8) % 16 = 13. The buffer needs up to 15 spare bytes for
  // it.
  const size_t skip =
      (alignment + 16 - reinterpret_cast<uintptr_t>(from) % 16) % 16;
  return from + skip;
}

void NoteThePathTested() {
  if (!Crc32IsAccelerated()) {
    std::cout << "note: no PCLMULQDQ on this processor; only zlib's path of "
                 "Crc32 was compared\n";
  }
}

TEST(Crc32Test, AgreesWithZlibAtEveryLengthAndAlignment) {
  NoteThePathTested();
  std::vector<size_t> lengths;
  // These lengths cross the 80 bytes below which Crc32 leaves everything to zlib, and give the
  // folding loops many different counts and tails.
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {size_t{4096}, size_t{65536 + 13}, size_t{(1 << 20) + 7}}) {
    lengths.push_back(n);
  }
  // The 64 spare bytes cover the longest length, 2^20 + 7, moved on by up to 15.
  const std::vector<unsigned char> buffer = RandomBytes((1 << 20) + 64, 11);
  // A start other than 0 checks that the earlier CRC is carried into the calculation.
  for (uint32_t start : {0u, 0x9E3779B9u}) {
    for (size_t length : lengths) {
      for (size_t alignment = 0; alignment < 16; ++alignment) {
        const unsigned char* bytes = AtAlignment(buffer.data(), alignment);
        EXPECT_EQ(Crc32(start, bytes, length), ZlibCrc(start, bytes, length))
            << "length " << length << ", alignment " << alignment << ", start "
            << start;
      }
    }
  }
}

TEST(Crc32Test, AgreesWithTheBitwiseDefinition) {
  const std::vector<unsigned char> buffer = RandomBytes(70000, 5);
  // 0 and 1 are too short for folding; the other lengths are long enough for it.
  for (size_t length : {0, 1, 127, 128, 129, 191, 1000, 4111, 70000}) {
    EXPECT_EQ(Crc32(0, buffer.data(), length),
              BitwiseCrc(buffer.data(), length))
        << "length " << length;
  }
}

TEST(Crc32Test, KnownValuesAndZlibsEdges) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc32(0, digits.data(), digits.size()), 0xCBF43926u);
  std::string long_digits;
  // Nine digits are too few for folding, so 900 bytes of them follow.
  for (int i = 0; i < 100; ++i) long_digits += digits;
  EXPECT_EQ(
      Crc32(0, long_digits.data(), long_digits.size()),
      BitwiseCrc(reinterpret_cast<const unsigned char*>(long_digits.data()),
                 long_digits.size()));
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  EXPECT_EQ(Crc32(0x12345678, nullptr, 0), 0u) << "null data, as zlib";
  EXPECT_EQ(Crc32(0x12345678, digits.data(), 0), 0x12345678u)
      << "no bytes keep the CRC";
}

// Any cut of a buffer into pieces, each piece's CRC started from the one
// before, gives the CRC of the whole.
TEST(Crc32Test, PiecesGiveTheCrcOfTheWhole) {
  NoteThePathTested();
  const std::vector<unsigned char> buffer = RandomBytes(3000, 7);
  const unsigned char* bytes = buffer.data();
  const uint32_t whole = ZlibCrc(0, bytes, buffer.size());
  // Both ends are included: at 0 the first piece is empty and gives 0, and at 3000 the second is
  // empty and must keep the CRC.
  for (size_t cut = 0; cut <= buffer.size(); ++cut) {
    const uint32_t first = Crc32(0, bytes, cut);
    EXPECT_EQ(Crc32(first, bytes + cut, buffer.size() - cut), whole)
        << "cut at " << cut;
  }
  for (size_t piece : {1, 15, 16, 17, 63, 64, 127, 128, 129, 200, 1024}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < buffer.size(); at += piece) {
      // The last piece may be shorter: 3000 bytes in pieces of 1024 leave 952. Without the limit
      // the read would pass the buffer's end.
      crc = Crc32(crc, bytes + at, std::min(piece, buffer.size() - at));
    }
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace mirvald
