// PNG encoding and sample-exact decoding with libpng.
//
//   PngImage img{w, h, PNG_COLOR_TYPE_RGB, 8, pixels};   // rows packed, top first
//   Result<Bytes> png = encode_png(img);
//   read_png_rows(path, [&](const PngHeader& h, uint32_t y, const uint8_t* row) { ... });
//
// Decoding applies no transformation: palettes stay indices, bit depths and
// alpha stay as stored, 16-bit samples stay big-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"

namespace vireta::media {

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 0;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  std::vector<std::uint8_t> pixels;       // height rows of packed samples, no padding
  std::vector<std::uint8_t> palette_rgb;  // for PNG_COLOR_TYPE_PALETTE
};

// Default compression and filtering; header, pixel data and end chunk in order.
[[nodiscard]] Result<Bytes> encode_png(const PngImage& image);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 8;
  int channels = 1;  // samples per pixel as stored
};

using PngRowFn = std::function<void(const PngHeader&, std::uint32_t y, const std::uint8_t* row)>;

// Calls `row_fn` once per row, top to bottom. A missing file answers the
// system's text; a broken PNG answers libpng's message.
[[nodiscard]] Result<PngHeader> read_png_rows(const std::filesystem::path& path, const PngRowFn& row_fn);

}  // namespace vireta::media
