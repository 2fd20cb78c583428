/*
 * Checks the hash against fixed answers and against itself when the input is cut up. The fixed
 * answers catch any change of the function; the second test compares two ways of feeding the same
 * bytes. Counting builds inputs by formula, so every run sees the same bytes.
 */
#include "platform/content_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvald {
namespace {

// Byte i is i * mul + add modulo 256: Counting(100, 7, 3) begins 3, 10, 17.
std::string Counting(size_t size, unsigned mul, unsigned add) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    s[i] = static_cast<char>((i * mul + add) % 256);
  }
  return s;
}

// Known answers of the reference xxhsum -H64, around the 32-byte stripe and
// the 8- and 4-byte tails.
TEST(ContentHashTest, AgreesWithTheReferenceFunction) {
  std::string mib(1 << 20, '\0');
  for (size_t i = 0; i < mib.size(); ++i) {
    mib[i] = static_cast<char>((i * 131 + i / 256) % 256);
  }
  const struct {
    const char* name;
    std::string bytes;
    const char* hash;
  } rows[] = {
      {"empty", "", "ef46db3751d8e999"},
      {"a", "a", "d24ec4f1a98c6e5b"},
      {"abc", "abc", "44bc2cf5ad770999"},
      {"31 bytes", Counting(31, 1, 0), "c346d2b59b4d8ee1"},
      {"32 bytes", Counting(32, 1, 0), "cbf59c5116ff32b4"},
      {"33 bytes", Counting(33, 1, 0), "0c535d1acafb8ead"},
      {"100 bytes", Counting(100, 7, 3), "a61f8d4c170fe531"},
      {"1 MiB", mib, "db9d70ec2be21cf3"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HashText(HashBytes(row.bytes)), row.hash) << row.name;
  }
}

TEST(ContentHashTest, PiecesGiveTheHashOfTheWhole) {
  const std::string bytes = Counting(1000, 13, 5);
  const uint64_t whole = HashBytes(bytes);
  // Sizes just below, at and above 32 exercise the pending bytes differently; 999 leaves a single
  // byte for the second call.
  for (size_t piece : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 999u}) {
    ContentHash hash;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      hash.Update(std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(hash.Digest(), whole) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace mirvald
