// Shared by the package benchmarks: realistic member contents, a package
// writer and a timer.
#pragma once

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_system.h"

namespace mirvald::bench {

// xorshift64*: fast, reproducible.
class Rng {
 public:
  // Setting the lowest bit keeps the state from being zero, which the shifts would turn into zero
  // for ever. Seeds 2 and 3 therefore give the same sequence.
  explicit Rng(uint64_t seed) : state_(seed | 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The product is only the output; state_ keeps the unmultiplied value for the next step.
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // n must not be zero. The result lies in 0 to n - 1.
  uint64_t Below(uint64_t n) { return Next() % n; }

 private:
  uint64_t state_;
};

// Text like the game's configuration files: sections, keys, numbers.
inline std::string LtxText(Rng& rng, size_t size) {
  static const char* const kWords[] = {
      "inv_weight", "cost",     "hit_power", "fire_distance", "visual",
      "ammo_class", "rpm",      "condition", "description",   "sound",
      "texture",    "position", "radius",    "immunities",    "scheme",
      "community",  "rank",     "health",    "bullet_speed",  "zoom"};
  std::string text;
  // The loop can overshoot size by one round, at most 59 bytes with a section line, so the spare
  // 128 spare a reallocation.
  text.reserve(size + 128);
  while (text.size() < size) {
    // About one line in twelve gets a section header before it.
    if (rng.Below(12) == 0) {
      text +=
          "\r\n[section_" + std::to_string(rng.Below(100000)) + "]:base\r\n";
    }
    text += kWords[rng.Below(std::size(kWords))];
    text += " = ";
    switch (rng.Below(3)) {
      case 0:
        text += std::to_string(rng.Below(1000000));
        break;
      case 1:
        text += std::to_string(rng.Below(1000)) + "." +
                std::to_string(rng.Below(1000));
        break;
      default:
        text += kWords[rng.Below(std::size(kWords))];
        text += "_" + std::to_string(rng.Below(500));
    }
    text += "\r\n";
  }
  // Cuts the overshoot to exactly size bytes, so the last line may end in the middle.
  text.resize(size);
  return text;
}

// Data that does not compress (textures, sounds).
inline std::string RandomBytes(Rng& rng, size_t size) {
  std::string bytes(size, '\0');
  // Fills whole groups of eight only; a rest of up to seven bytes stays zero. With size 20, bytes
  // 0 to 15 are random and 16 to 19 are zero.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t v = rng.Next();
    for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<char>(v >> (8 * b));
  }
  return bytes;
}

struct Entry {
  std::string name;
  std::string bytes;
  bool stored = false;  // kept uncompressed, as zip tools keep random data
};

// Writes a deflated package; exits on failure.
inline void WritePackage(const std::filesystem::path& path,
                         const std::vector<Entry>& entries) {
  std::filesystem::remove(path);
  int error = 0;
  zip_t* archive =
      zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", path.string().c_str());
    std::exit(1);
  }
  for (const Entry& e : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so
    // entries must stay alive and unchanged until then.
    zip_source_t* source =
        zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    if (source == nullptr ||
        zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_RAW) < 0) {
      std::fprintf(stderr, "cannot add %s: %s\n", e.name.c_str(),
                   zip_strerror(archive));
      std::exit(1);
    }
    if (e.stored) {
      // The member just added is the last one: with three entries in the archive its index is 2.
      zip_set_file_compression(archive, zip_get_num_entries(archive, 0) - 1,
                               ZIP_CM_STORE, 0);
    }
  }
  // Compression and writing happen here, so a full disk shows up now and not while members are
  // added.
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.string().c_str(),
                 zip_strerror(archive));
    std::exit(1);
  }
}

// Seconds taken by f().
template <typename F>
double Seconds(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count();
}

// Takes a copy, so the caller's order survives the sort. v must not be empty. An even count gives
// the upper middle value: 1, 2, 3, 4 gives 3.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace mirvald::bench
