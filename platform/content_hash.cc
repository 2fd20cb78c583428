/*
 * Computes a 64-bit hash of bytes that may arrive in pieces of any size. Update sends full 32-byte
 * stripes through four lanes and keeps the remainder, at most 31 bytes, in pending_. Digest folds
 * the lanes, the total length and that remainder into the result; it changes no member, so more
 * bytes can be added afterwards. The arithmetic is unsigned and wraps modulo 2^64 on purpose.
 */
#include "platform/content_hash.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace mirvald {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// r must lie in 1..63; with 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian loads, as the function defines them.
uint64_t Read64(const unsigned char* p) {
  uint64_t v;
  // memcpy reads from any address, aligned or not.
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v = __builtin_bswap64(v);
  }
  return v;
}

uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Round(uint64_t acc, uint64_t input) {
  acc += input * kPrime2;
  acc = Rotl(acc, 31);
  return acc * kPrime1;
}

uint64_t MergeRound(uint64_t acc, uint64_t lane) {
  acc ^= Round(0, lane);
  return acc * kPrime1 + kPrime4;
}

}  // namespace

ContentHash::ContentHash(uint64_t seed) : seed_(seed) {
  lanes_[0] = seed + kPrime1 + kPrime2;
  lanes_[1] = seed + kPrime2;
  lanes_[2] = seed;
  lanes_[3] = seed - kPrime1;
}

void ContentHash::Update(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  total_ += size;
  // Older bytes must be hashed first. With 20 pending and 50 new bytes, take is 12, which fills a
  // stripe; of the other 38, one more stripe is hashed and 6 stay pending.
  if (pending_size_ > 0) {
    size_t take = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    size -= take;
    if (pending_size_ < sizeof pending_) return;
    for (int i = 0; i < 4; ++i)
      lanes_[i] = Round(lanes_[i], Read64(pending_ + 8 * i));
    pending_size_ = 0;
  }
  // The lanes stay in registers: stores to the members could alias p.
  uint64_t v1 = lanes_[0], v2 = lanes_[1], v3 = lanes_[2], v4 = lanes_[3];
  while (size >= 32) {
    v1 = Round(v1, Read64(p));
    v2 = Round(v2, Read64(p + 8));
    v3 = Round(v3, Read64(p + 16));
    v4 = Round(v4, Read64(p + 24));
    p += 32;
    size -= 32;
  }
  lanes_[0] = v1;
  lanes_[1] = v2;
  lanes_[2] = v3;
  lanes_[3] = v4;
  std::memcpy(pending_, p, size);
  pending_size_ = size;
}

uint64_t ContentHash::Digest() const {
  uint64_t h;
  // Below 32 bytes no stripe was ever hashed, so the seed enters directly instead of through the
  // lanes.
  if (total_ >= 32) {
    h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) +
        Rotl(lanes_[3], 18);
    for (uint64_t lane : lanes_) h = MergeRound(h, lane);
  } else {
    h = seed_ + kPrime5;
  }
  h += total_;
  const unsigned char* p = pending_;
  size_t left = pending_size_;
  // A remainder of 15 bytes is taken as one group of 8, one of 4 and three single bytes.
  while (left >= 8) {
    h ^= Round(0, Read64(p));
    h = Rotl(h, 27) * kPrime1 + kPrime4;
    p += 8;
    left -= 8;
  }
  if (left >= 4) {
    h ^= static_cast<uint64_t>(Read32(p)) * kPrime1;
    h = Rotl(h, 23) * kPrime2 + kPrime3;
    p += 4;
    left -= 4;
  }
  while (left > 0) {
    h ^= *p * kPrime5;
    h = Rotl(h, 11) * kPrime1;
    ++p;
    --left;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

uint64_t HashBytes(std::string_view bytes) {
  ContentHash hash;
  hash.Update(bytes);
  return hash.Digest();
}

std::string HashText(uint64_t hash) {
  // Sixteen digits and the closing NUL; leading zeros are kept, so the length never varies.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace mirvald
