// Pictures as a run sends them: a region of a stored picture scaled to a
// given size (bicubic, widened when shrinking, so every source pixel counts),
// the display adjustments applied from tables the interface computes, and the
// result as RGB for the JPEG encoder.
//
//   Region r{x, y, w, h};                                // pixels of the picture, may be fractional
//   auto rgb = prepare_rgb(picture, r, out_w, out_h, &display);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/internal/picture_codecs.h"

namespace vireta::media {

struct Region {
  double x = 0, y = 0, w = 0, h = 0;
};

// The interface's display transform, tabulated: without a colour map each
// channel's output level by input level; with one, each channel's whole level,
// the luminance weights, and the colour map's output by luminance level.
struct DisplayTables {
  bool mixed = false;
  std::array<std::array<std::uint8_t, 256>, 3> levels{};  // output (unmixed) or whole level (mixed)
  std::array<double, 3> weights{};                        // mixed only
  std::array<std::array<std::uint8_t, 256>, 3> out{};     // mixed only: by luminance level
};

// Applies the tables to RGBA pixels in place (alpha untouched).
void apply_display(std::vector<std::uint8_t>& rgba, const DisplayTables& tables);

// The region scaled to width × height, RGBA.
[[nodiscard]] std::vector<std::uint8_t> resample_region(const Rgba& picture, const Region& region, std::uint32_t width,
                                                        std::uint32_t height);
// The bytes resample_region allocates for a picture of `picture_width` x
// `picture_height`: its result and the rows scaled across on the way.
[[nodiscard]] std::uint64_t resample_bytes(std::uint32_t picture_width, std::uint32_t picture_height,
                                           const Region& region, std::uint32_t width, std::uint32_t height);

// RGB for a JPEG, over black where the picture is not opaque.
[[nodiscard]] std::vector<std::uint8_t> rgb_over_black(const std::vector<std::uint8_t>& rgba);

}  // namespace vireta::media
