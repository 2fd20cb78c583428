// Small GIF files for tests, written without compression tricks: 8-bit
// codes with a clear code often enough that the code width never grows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvald::testing {

struct GifSpec {
  int width = 1;
  int height = 1;
  std::vector<uint32_t> palette;             // 0xRRGGBB, up to 256
  std::vector<std::vector<uint8_t>> frames;  // palette indices, row-major
  int delay_cs = 1;                          // per frame, 1/100 s
  int transparent_index = -1;                // -1: none
  bool loop_forever = false;                 // a NETSCAPE2.0 block
};

inline std::string MakeGif(const GifSpec& desc) {
  std::string gif = "GIF89a";
  auto u16 = [&gif](int v) {
    gif += static_cast<char>(v & 0xFF);
    gif += static_cast<char>((v >> 8) & 0xFF);
  };
  u16(desc.width);
  u16(desc.height);
  gif += static_cast<char>(0xF7);  // global table of 256 entries
  gif += '\0';
  gif += '\0';
  for (int i = 0; i < 256; ++i) {
    uint32_t c =
        i < static_cast<int>(desc.palette.size()) ? desc.palette[i] : 0;
    gif += static_cast<char>((c >> 16) & 0xFF);
    gif += static_cast<char>((c >> 8) & 0xFF);
    gif += static_cast<char>(c & 0xFF);
  }
  if (desc.loop_forever) {
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  }
  for (const std::vector<uint8_t>& frame : desc.frames) {
    gif += "\x21\xF9\x04";
    gif += static_cast<char>((1 << 2) | (desc.transparent_index >= 0 ? 1 : 0));
    u16(desc.delay_cs);
    gif += static_cast<char>(
        desc.transparent_index >= 0 ? desc.transparent_index : 0);
    gif += '\0';
    gif += ',';
    u16(0);
    u16(0);
    u16(desc.width);
    u16(desc.height);
    gif += '\0';
    gif += '\x08';  // minimum code size
    // 9-bit codes: clear (256), pixels, a clear before the table would
    // need 10 bits, end (257).
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code) {
      acc |= code << bits;
      bits += 9;
      while (bits >= 8) {
        data += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    };
    put(256);
    int since_clear = 0;
    for (uint8_t index : frame) {
      if (since_clear == 254) {
        put(256);
        since_clear = 0;
      }
      put(index);
      ++since_clear;
    }
    put(257);
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    for (size_t i = 0; i < data.size(); i += 255) {
      std::string part = data.substr(i, 255);
      gif += static_cast<char>(part.size());
      gif += part;
    }
    gif += '\0';
  }
  gif += ';';
  return gif;
}

// A one-colour picture.
inline std::string SolidGif(int width, int height, uint32_t colour) {
  GifSpec desc;
  desc.width = width;
  desc.height = height;
  desc.palette = {colour};
  desc.frames = {std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
  return MakeGif(desc);
}

}  // namespace mirvald::testing
