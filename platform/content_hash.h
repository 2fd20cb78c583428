// A fast 64-bit hash of bytes (the XXH64 function), to tell whether a file's
// content changed. Not for security: anyone can make two inputs collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvald {

class ContentHash {
 public:
  explicit ContentHash(uint64_t seed = 0);
  // Adds bytes; the hash of the concatenation does not depend on how it
  // was cut into pieces.
  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  uint64_t Digest() const;

 private:
  uint64_t lanes_[4];
  unsigned char pending_[32];
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
  uint64_t seed_;
};

uint64_t HashBytes(std::string_view bytes);

// 16 lower-case hexadecimal digits.
std::string HashText(uint64_t hash);

}  // namespace mirvald
