// A PNG input's chunk CRCs put right after libFuzzer mutates it: libpng refuses
// a chunk whose CRC is wrong, so most mutations would end at the first chunk
// they touch; with the CRCs right, changed headers, lengths and chunks reach
// the decoder.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

inline void fix_png_crcs(std::uint8_t* data, std::size_t size) {
  const auto be32 = [](const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::size_t length = be32(data + at);
    if (length > size - at - 12) break;
    const auto crc = static_cast<std::uint32_t>(::crc32(0, data + at + 4, static_cast<uInt>(length + 4)));
    std::uint8_t* out = data + at + 8 + length;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += length + 12;
  }
}
