// Archives as other programs write them, made from an archive's bytes for
// tests: data in front, extra fields padded with filler, members of other
// Unix types, records that contradict each other, bad CRCs, broken local
// headers, Info-ZIP Unicode path fields.
//
//   ZipParts parts = ZipParts::Parse(bytes);
//   parts.members[1].local[3] = 5;       // a broken local signature
//   std::string shaped = parts.Join("MZ stub");
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirvald::testing {

inline uint32_t PartLe16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) |
         (static_cast<unsigned char>(b[at + 1]) << 8);
}
inline uint32_t PartLe32(const std::string& b, size_t at) {
  return PartLe16(b, at) | (PartLe16(b, at + 2) << 16);
}
inline void PartPut16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
inline void PartPut32(std::string& b, size_t at, uint32_t v) {
  PartPut16(b, at, v & 0xFFFF);
  PartPut16(b, at + 2, v >> 16);
}

// An archive without ZIP64 records and data descriptors (as ZipBuilder
// writes them), taken apart into its records and joined again with the
// offsets recomputed.
struct ZipParts {
  struct Member {
    std::string local;  // the 30 fixed bytes of the local header
    std::string local_name;
    std::string local_extra;
    std::string data;     // the compressed bytes
    std::string central;  // the 46 fixed bytes of the central record
    std::string name;
    std::string central_extra;
    std::string comment;

    // Sets a 32-bit field of both records: the CRC (local 14, central 16),
    // the compressed size (18, 20) or the size (22, 24).
    void SetBoth(size_t local_at, uint32_t value) {
      PartPut32(local, local_at, value);
      PartPut32(central, local_at + 2, value);
    }
    // The Unix mode in the external attributes, made on Unix.
    void SetUnixMode(uint32_t mode) {
      PartPut16(central, 4, (3u << 8) | (PartLe16(central, 4) & 0xFF));
      PartPut32(central, 38, mode << 16);
    }
    // An Info-ZIP Unicode path field naming the member unicode_name.
    void AddUnicodePath(const std::string& unicode_name) {
      std::string field = "\x75\x70";
      field += std::string(2, '\0');
      PartPut16(field, 2, static_cast<uint32_t>(5 + unicode_name.size()));
      field += '\x01';
      std::string crc(4, '\0');
      PartPut32(crc, 0,
                static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(name.data()),
                          static_cast<uInt>(name.size()))));
      field += crc + unicode_name;
      central_extra += field;
    }
  };
  std::vector<Member> members;
  std::string end;  // the end record, comment included

  static ZipParts Parse(const std::string& b) {
    ZipParts p;
    const size_t eocd = b.rfind("PK\x05\x06");
    p.end = b.substr(eocd);
    size_t at = PartLe32(b, eocd + 16);
    for (uint32_t i = 0, n = PartLe16(b, eocd + 10); i < n; ++i) {
      Member m;
      m.central = b.substr(at, 46);
      const size_t nl = PartLe16(b, at + 28), el = PartLe16(b, at + 30),
                   cl = PartLe16(b, at + 32);
      m.name = b.substr(at + 46, nl);
      m.central_extra = b.substr(at + 46 + nl, el);
      m.comment = b.substr(at + 46 + nl + el, cl);
      at += 46 + nl + el + cl;
      const size_t local = PartLe32(m.central, 42);
      m.local = b.substr(local, 30);
      const size_t lnl = PartLe16(b, local + 26), lel = PartLe16(b, local + 28);
      m.local_name = b.substr(local + 30, lnl);
      m.local_extra = b.substr(local + 30 + lnl, lel);
      m.data = b.substr(local + 30 + lnl + lel, PartLe32(m.central, 20));
      p.members.push_back(m);
    }
    return p;
  }

  // The archive's bytes after front (data in front that the recorded
  // offsets do not count, as a self-extracting stub is prepended).
  std::string Join(const std::string& front = "") const {
    std::string out, directory;
    for (Member m : members) {
      PartPut32(m.central, 42, static_cast<uint32_t>(out.size()));
      PartPut16(m.local, 26, static_cast<uint32_t>(m.local_name.size()));
      PartPut16(m.local, 28, static_cast<uint32_t>(m.local_extra.size()));
      PartPut16(m.central, 28, static_cast<uint32_t>(m.name.size()));
      PartPut16(m.central, 30, static_cast<uint32_t>(m.central_extra.size()));
      PartPut16(m.central, 32, static_cast<uint32_t>(m.comment.size()));
      out += m.local + m.local_name + m.local_extra + m.data;
      directory += m.central + m.name + m.central_extra + m.comment;
    }
    std::string e = end;
    PartPut32(e, 12, static_cast<uint32_t>(directory.size()));
    PartPut32(e, 16, static_cast<uint32_t>(out.size()));
    return front + out + directory + e;
  }
};

}  // namespace mirvald::testing
