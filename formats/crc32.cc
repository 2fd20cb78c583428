#include "formats/crc32.h"

#include <zlib.h>

namespace mirvald {
namespace {

uint32_t ZlibCrc32(uint32_t crc, const unsigned char* bytes, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, bytes, size));
}

}  // namespace
}  // namespace mirvald

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace mirvald {
namespace {

// Polynomials over GF(2), one bit per coefficient (bit d: x^d). The CRC works
// on reflected bits: the lowest bit of a byte is its highest power, so a
// 16-byte block loaded into a register has its bit i at x^(127-i), and the
// carry-less product of two 64-bit halves a, b (bit j at x^(63-j)) is
// x * a * b in that 128-bit form.
//
// A constant k for the products below is reflect33(s) (bit d of s moved to bit
// 32-d), so that as a 64-bit half it stands for x^31 * s, and the product of a
// half h with it is x^32 * h * s.
//
// Folding a block X = A * x^64 + B (A its low half in the register) forward by
// d bits: X * x^d = A * x^(d+64) + B * x^d, which is congruent modulo P to
// x^32 * A * (x^(d+32) mod P) + x^32 * B * (x^(d-32) mod P), below x^127: the
// two products XORed into the block d bits on.
constexpr uint64_t kPoly = 0x104C11DB7;  // P = x^32 + x^26 + ... + x + 1

constexpr uint32_t XPowModP(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r >> 32) r ^= kPoly;
  }
  return static_cast<uint32_t>(r);
}

// floor(x^64 / P), by long division: after the dividend's coefficient x^d
// enters the window, its bit 32 stands for x^(d+32).
constexpr uint64_t X64DivP() {
  uint64_t quotient = 0;
  uint64_t window = 0;
  for (int d = 64; d >= 0; --d) {
    window = (window << 1) | (d == 64 ? 1 : 0);
    if (window >> 32) {
      window ^= kPoly;
      quotient |= uint64_t{1} << d;
    }
  }
  return quotient;
}

constexpr uint64_t Reflect33(uint64_t v) {
  uint64_t r = 0;
  for (int d = 0; d < 33; ++d) {
    if ((v >> d) & 1) r |= uint64_t{1} << (32 - d);
  }
  return r;
}

// Four blocks folded 512 bits on: x^544 and x^480.
constexpr uint64_t kFold512Low = 0x154442bd4;
constexpr uint64_t kFold512High = 0x1c6e41596;
// One block folded 128 bits on: x^160 and x^96.
constexpr uint64_t kFold128Low = 0x1751997d0;
constexpr uint64_t kFold128High = 0x0ccaa009e;
// The last block's reduction to 64 bits: x^96, then x^64.
constexpr uint64_t kReduce96 = 0x0ccaa009e;
constexpr uint64_t kReduce64 = 0x163cd6124;
// Barrett's quotient constant floor(x^64 / P), and P itself.
constexpr uint64_t kBarrettMu = 0x1f7011641;
constexpr uint64_t kBarrettPoly = 0x1db710641;

static_assert(kFold512Low == Reflect33(XPowModP(512 + 32)));
static_assert(kFold512High == Reflect33(XPowModP(512 - 32)));
static_assert(kFold128Low == Reflect33(XPowModP(128 + 32)));
static_assert(kFold128High == Reflect33(XPowModP(128 - 32)));
static_assert(kReduce96 == Reflect33(XPowModP(96)));
static_assert(kReduce64 == Reflect33(XPowModP(64)));
static_assert(kBarrettMu == Reflect33(X64DivP()));
static_assert(kBarrettPoly == Reflect33(kPoly));

#define MIRVALD_CLMUL __attribute__((target("pclmul,sse4.1")))

// x folded forward by the distance of k's pair of constants, onto the block
// there.
MIRVALD_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                                     _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}

// The CRC register (not complemented) after the bytes at data: 16-byte
// aligned, size a multiple of 16 and at least 64.
MIRVALD_CLMUL uint32_t FoldedCrc32(uint32_t crc, const unsigned char* data,
                                   size_t size) {
  const __m128i* block = reinterpret_cast<const __m128i*>(data);
  // The register so far is XORed into the first four bytes.
  __m128i x0 = _mm_xor_si128(_mm_load_si128(block),
                             _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = _mm_load_si128(block + 1);
  __m128i x2 = _mm_load_si128(block + 2);
  __m128i x3 = _mm_load_si128(block + 3);
  block += 4;
  size -= 64;
  const __m128i k512 = _mm_set_epi64x(kFold512High, kFold512Low);
  for (; size >= 64; size -= 64, block += 4) {
    x0 = Fold(x0, k512, _mm_load_si128(block));
    x1 = Fold(x1, k512, _mm_load_si128(block + 1));
    x2 = Fold(x2, k512, _mm_load_si128(block + 2));
    x3 = Fold(x3, k512, _mm_load_si128(block + 3));
  }
  const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);
  __m128i x = Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3);
  for (; size >= 16; size -= 16, ++block) {
    x = Fold(x, k128, _mm_load_si128(block));
  }

  // The CRC is X * x^32 mod P for the last block X = A * x^64 + B. Each value
  // below is kept times x^32, a register whose bit i stands for x^(127-i).
  // T = A * (x^96 mod P) + B * x^32 (below x^96, so the register's bits
  // 0..95).
  const __m128i reduce = _mm_set_epi64x(kReduce64, kReduce96);
  const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x, reduce, 0x00),
                                  _mm_srli_si128(x, 8));
  // T = U * x^64 + V (U in bits 0..31, V in 32..95); Z = U * (x^64 mod P) + V
  // is below x^64, in bits 32..95.
  const __m128i z =
      _mm_xor_si128(_mm_clmulepi64_si128(_mm_slli_si128(t, 4), reduce, 0x10),
                    _mm_blend_epi16(t, _mm_setzero_si128(), 0x03));
  // Barrett: Z = Z1 * x^32 + Z0 (Z1 in bits 32..63, Z0 in 64..95); the
  // quotient Q = floor(Z1 * floor(x^64 / P) / x^32) lands in bits 32..63, and
  // Z0 + Q * P (its low 32 coefficients, in bits 64..95) is Z mod P.
  const __m128i barrett = _mm_set_epi64x(kBarrettPoly, kBarrettMu);
  const __m128i q = _mm_clmulepi64_si128(z, barrett, 0x00);
  const __m128i r = _mm_xor_si128(z, _mm_clmulepi64_si128(q, barrett, 0x10));
  return static_cast<uint32_t>(_mm_extract_epi32(r, 2));
}

#undef MIRVALD_CLMUL

bool ProcessorFolds() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

}  // namespace
}  // namespace mirvald

#else  // no carry-less multiplication here: zlib only

namespace mirvald {
namespace {

bool ProcessorFolds() { return false; }

uint32_t FoldedCrc32(uint32_t crc, const unsigned char* data, size_t size) {
  return ~ZlibCrc32(~crc, data, size);
}

}  // namespace
}  // namespace mirvald

#endif

namespace mirvald {

// The folding takes 64 aligned bytes at least; zlib the shorter inputs.
constexpr size_t kShortestFolded = 64 + 16;

bool Crc32IsAccelerated() {
  static const bool folds = ProcessorFolds();
  return folds;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes == nullptr || size < kShortestFolded || !Crc32IsAccelerated()) {
    return ZlibCrc32(crc, bytes, size);
  }
  // zlib takes the bytes before the first 16-byte boundary and after the
  // last whole block.
  const size_t head = (16 - reinterpret_cast<uintptr_t>(bytes) % 16) % 16;
  crc = ZlibCrc32(crc, bytes, head);
  bytes += head;
  size -= head;
  const size_t body = size & ~size_t{15};
  crc = ~FoldedCrc32(~crc, bytes, body);
  return ZlibCrc32(crc, bytes + body, size - body);
}

}  // namespace mirvald
