/*
 * Checks the digest against known values, checks that feeding in pieces does not change it, and
 * checks which texts count as a digest in hex.
 */
#include "formats/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvald {
namespace {

// The digests of FIPS 180-4's examples and of the boundaries of the 64-byte
// block and its 56-byte padding limit.
TEST(Sha256Test, KnownDigests) {
  // Padding takes at least 9 bytes, one marker and an 8-byte length: 55 bytes just fill a block of
  // 64, while 56 need a second one.
  struct Row {
    const char* name;
    std::string input;
    const char* digest;
  };
  const Row rows[] = {
      {"empty", "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"one million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"55 bytes", std::string(55, 'a'),
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"56 bytes", std::string(56, 'a'),
       "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {"64 bytes", std::string(64, 'a'),
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Sha256Hex(row.input), row.digest) << row.name;
  }
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string bytes;
  // The step of 7 runs through all 256 byte values before repeating.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + 3);
  const std::string whole = Sha256Hex(bytes);
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 999u}) {
    // A new object for each size, since HexDigest leaves the old one spent.
    Sha256 sha;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      // substr shortens the last piece: with 999, the pieces are 999 bytes and 1.
      sha.Update(std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(sha.HexDigest(), whole) << "pieces of " << piece;
  }
}

TEST(Sha256Test, HexForm) {
  EXPECT_TRUE(IsSha256Hex(std::string(64, 'a')));
  EXPECT_TRUE(IsSha256Hex(std::string(32, 'F') + std::string(32, '0')));
  EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
  EXPECT_FALSE(IsSha256Hex(std::string(65, 'a')));
  EXPECT_FALSE(IsSha256Hex(std::string(63, 'a') + "g"));
  EXPECT_FALSE(IsSha256Hex(""));
}

}  // namespace
}  // namespace mirvald
