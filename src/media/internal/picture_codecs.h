// Encoding and decoding the pictures the pixel commands handle: PNG written in
// slices deflated in parallel (one zlib stream, a standard file), PNG and JPEG
// read into RGBA, JPEG written at a given quality.
//
//   Bytes png = encode_png_fast(rgba, w, h);          // grey, RGB or RGBA as the pixels allow
//   auto pic = decode_picture(bytes);                  // PNG or JPEG → RGBA
//   Bytes jpg = encode_jpeg(rgb, w, h, 92);
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"

namespace vireta::media {

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, rows top first
};

// Stores the fewest channels that keep every pixel: grey when red, green and
// blue agree everywhere, no alpha when every pixel is opaque. Fast settings
// (one filter, zlib level 1); decodes to the same RGBA.
[[nodiscard]] Result<Bytes> encode_png_fast(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                            std::uint32_t height);

// PNG (any colour type or depth) or JPEG bytes to RGBA, as the web view draws
// them: 16-bit samples cut to their high byte, colours turned into sRGB, EXIF
// orientation applied, Adobe CMYK turned into RGB.
[[nodiscard]] Result<Rgba> decode_picture(std::span<const std::uint8_t> bytes);

// Baseline JPEG, YCbCr 4:2:0, from RGB (3 bytes per pixel).
[[nodiscard]] Result<Bytes> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                        int quality);

// The longer side at most `max_side`: a small copy for lists of pictures,
// area-averaged, as PNG.
[[nodiscard]] Result<Bytes> thumbnail_png(const Rgba& picture, std::uint32_t max_side);

}  // namespace vireta::media
