// The CRC-32 of zip archives and zlib (the reflected polynomial 0xEDB88320),
// with the processor's carry-less multiplication where it has one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirvald {

// zlib's crc32(): the CRC of the bytes whose CRC is crc (0 for none)
// followed by size bytes at data, so that Crc32(Crc32(0, a, n), b, m) is the
// CRC of a then b. Null data gives 0, whatever crc and size are.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

// Whether Crc32 folds long inputs with carry-less multiplication (PCLMULQDQ)
// on this processor; where it does not, zlib computes every CRC.
bool Crc32IsAccelerated();

}  // namespace mirvald
