// SHA-256 (FIPS 180-4), fed piece by piece, so a body can be hashed while
// it is received.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvald {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything fed so far, as 64 lower-case hex digits. The
  // object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes fed
};

// The SHA-256 of bytes, as HexDigest gives it.
std::string Sha256Hex(std::string_view bytes);

// True when text is 64 hex digits (either letter case).
bool IsSha256Hex(std::string_view text);

}  // namespace mirvald
