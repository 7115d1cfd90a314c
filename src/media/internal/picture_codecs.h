// Encoding and decoding the pictures the pixel commands handle: PNG written in
// slices deflated in parallel (one zlib stream, a standard file), PNG and JPEG
// read into RGBA, JPEG written at a given quality.
//
//   Bytes png = encode_png_fast(rgba, w, h);          // grey, RGB or RGBA as the pixels allow
//   auto pic = decode_picture(bytes);                  // PNG or JPEG → RGBA
//   Bytes jpg = encode_jpeg(rgb, w, h, 92);
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"

namespace vireta::media {

// The largest picture taken: the web view's canvas draws at most 16384 x 16384
// pixels (and 32767 on a side), which as RGBA is the whole pixel budget.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{16384} * 16384;
inline constexpr std::uint64_t kMaxPictureSide = 32767;
// The samples one decode may hold: the pixel budget, 1 GiB.
inline constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{1} << 30;
inline constexpr std::string_view kCancelled = "Cancelado";

// Refuses, with the words the user reads, a picture of `width` x `height` whose
// samples take `sample_bytes` per pixel beyond the bounds above. Called with the
// header's numbers, before a pixel is allocated.
[[nodiscard]] Result<void> check_picture_size(std::uint64_t width, std::uint64_t height, double sample_bytes = 4);

// How a decode is watched: the working memory it will hold, told once from the
// header before any pixel is allocated; whether to stop, asked between rows,
// strips or tiles.
struct DecodeWatch {
  std::function<void(std::uint64_t bytes)> holding;
  std::function<bool()> cancelled;

  void hold(std::uint64_t bytes) const {
    if (holding) holding(bytes);
  }
  [[nodiscard]] bool stop() const { return cancelled && cancelled(); }
};

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, rows top first
};

// Stores the fewest channels that keep every pixel: grey when red, green and
// blue agree everywhere, no alpha when every pixel is opaque. Fast settings
// (one filter, zlib level 1); decodes to the same RGBA. `cancelled` is asked
// every few rows; once it says so the encoding stops with kCancelled.
[[nodiscard]] Result<Bytes> encode_png_fast(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                            std::uint32_t height, const std::function<bool()>& cancelled = {});

// Why a picture was not read.
struct PictureFailure {
  std::string text;
  // Bytes this decoder cannot read that the web view may still draw. A
  // refusal for the picture's size, or for what the file declares beyond
  // what it holds, is final.
  bool fallback = false;
};

// PNG (any colour type or depth) or JPEG bytes to RGBA, as the web view draws
// them: 16-bit samples cut to their high byte, colours turned into sRGB, EXIF
// orientation applied, Adobe CMYK turned into RGB. A picture beyond the bounds
// is refused from its header, before the decoder allocates for it.
[[nodiscard]] tl::expected<Rgba, PictureFailure> read_picture(std::span<const std::uint8_t> bytes,
                                                              const DecodeWatch& watch = {});
// read_picture with the failure's text alone.
[[nodiscard]] Result<Rgba> decode_picture(std::span<const std::uint8_t> bytes, const DecodeWatch& watch = {});

// What a PNG's or JPEG's header declares: its sides as stored (before any
// EXIF orientation), and the bytes the decoder will hold for it, those it
// tells `watch` (libjpeg keeps every coefficient of a picture read in several
// scans beside the RGBA picture).
struct PictureHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t working = 0;
};

// check_picture_size for what the header declares, counted as the decoder
// will hold it. Other bytes, or a header too broken to give its sizes, pass
// with zeros.
[[nodiscard]] Result<PictureHeader> check_picture_header(std::span<const std::uint8_t> bytes);

// Baseline JPEG, YCbCr 4:2:0, from RGB (3 bytes per pixel).
[[nodiscard]] Result<Bytes> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                        int quality);

// The longer side at most `max_side`: a small copy for lists of pictures,
// area-averaged, as PNG.
[[nodiscard]] Result<Bytes> thumbnail_png(const Rgba& picture, std::uint32_t max_side);

}  // namespace vireta::media
