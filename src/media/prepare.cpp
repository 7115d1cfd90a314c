/*
 * Turns pictures into display-ready pixels through per-channel or mixed tone tables, bicubic
 * resampling of a region to a given size, and flattening RGBA over black. resample_region builds
 * tap tables for each axis and scales the needed source rows across into float rows. It then
 * scales those rows down the columns into bytes, splitting both passes with parallel_rows.
 * resample_bytes estimates the memory that same path allocates. A region taken at its own size on
 * whole pixels skips both passes and copies rows.
 */
#include "media/internal/prepare.h"

#include <algorithm>
#include <cmath>

#include "media/internal/pixel_work.h"

namespace vireta::media {

namespace {

// Math.round of the web: the nearest whole number, halves upward.
double js_round(double x) {
  const double f = std::floor(x);
  // Halves go up on both sides of zero: -2.5 has floor -3 and a fraction of 0.5, so it becomes -2.
  return x - f >= 0.5 ? f + 1 : f;
}

// Bicubic with a = -0.5 (Catmull-Rom), support 2.
double cubic(double x) {
  constexpr double a = -0.5;
  x = std::abs(x);
  // The kernel is 1 at 0 and 0 at every other integer. At 0.5 it gives 0.5625 and at 1.5 it gives
  // -0.0625, so the four taps of a half-pixel centre sum to 1.
  if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
  if (x < 2) return (((x - 5) * x + 8) * x - 4) * a;
  return 0;
}

struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `max` per output position
  int max = 0;
};

// Source positions and weights of each output position along one axis.
Taps taps(int in_size, double in0, double in1, int out_size) {
  // Source units per output pixel. Above 1 the picture shrinks and the kernel is stretched by that
  // factor, so every source pixel is weighed.
  const double scale = (in1 - in0) / out_size;
  const double filter_scale = std::max(1.0, scale);
  const double support = 2 * filter_scale;
  Taps t;
  // Room for the widest window: scale 3 gives support 6 and 13 slots, and upscaling gives support
  // 2 and 5 slots.
  t.max = static_cast<int>(std::ceil(support)) * 2 + 1;
  t.first.resize(out_size);
  t.count.resize(out_size);
  t.weights.assign(std::size_t(out_size) * t.max, 0.f);
  for (int o = 0; o < out_size; ++o) {
    const double center = in0 + (o + 0.5) * scale;
    int lo = std::max(0, static_cast<int>(std::floor(center - support + 0.5)));
    int hi = std::min(in_size, static_cast<int>(std::floor(center + support + 0.5)));
    // A centre outside the picture leaves an empty window; the nearest edge pixel is then used
    // alone.
    if (hi <= lo) {
      lo = std::clamp(static_cast<int>(std::floor(center)), 0, in_size - 1);
      hi = lo + 1;
    }
    hi = std::min(hi, lo + t.max);
    double total = 0;
    std::vector<double> w(hi - lo);
    for (int i = lo; i < hi; ++i) total += w[i - lo] = cubic((i + 0.5 - center) / filter_scale);
    // Weights are divided by their sum so that a window cut by the picture's edge keeps full
    // brightness; a zero sum is left undivided.
    if (total == 0) total = 1;
    for (int i = lo; i < hi; ++i) t.weights[std::size_t(o) * t.max + (i - lo)] = static_cast<float>(w[i - lo] / total);
    t.first[o] = lo;
    t.count[o] = hi - lo;
  }
  return t;
}

std::uint8_t to_byte(float v) {
  const float r = std::nearbyint(v);
  // Negative kernel lobes can overshoot, so values are clamped to 0..255 after rounding to
  // nearest.
  return static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

void apply_display(std::vector<std::uint8_t>& rgba, const DisplayTables& t) {
  parallel_rows(
      rgba.size() / 4,
      [&](std::size_t s, std::size_t e) {
        for (std::size_t i = s; i < e; ++i) {
          std::uint8_t* p = &rgba[i * 4];
          if (!t.mixed) {
            // Unmixed: each channel goes through its own table.
            p[0] = t.levels[0][p[0]];
            p[1] = t.levels[1][p[1]];
            p[2] = t.levels[2][p[2]];
            continue;
          }
          // Whole levels mixed and rounded to one, ties down, as the interface does.
          const double mixed =
              t.levels[0][p[0]] * t.weights[0] + t.levels[1][p[1]] * t.weights[1] + t.levels[2][p[2]] * t.weights[2];
          // Subtracting 0.01 makes exact halves round down: 100.5 becomes 100.49 and then 100,
          // while 100.6 still becomes 101.
          const double lum = std::min(255.0, std::max(0.0, js_round(mixed - 0.01)));
          const auto l = static_cast<std::size_t>(lum);
          p[0] = t.out[0][l];
          p[1] = t.out[1][l];
          p[2] = t.out[2][l];
        }
      },
      1 << 14);
}

namespace {

// A tile sent at its own size on whole pixels: the filter's weights there are 0, 1, 0, 0,
// so the result is the source rows themselves, copied without the float passes.
bool copied(int W, int H, const Region& region, std::uint32_t width, std::uint32_t height) {
  // Both offsets must be whole and non-negative and the tile must lie inside the picture, which
  // keeps the copy in resample_region in bounds.
  return region.w == width && region.h == height && region.x == std::floor(region.x) &&
         region.y == std::floor(region.y) && region.x >= 0 && region.y >= 0 && region.x + width <= W &&
         region.y + height <= H;
}

// The source rows some output row reads, first and past the last.
std::pair<int, int> rows_read(const Taps& ty) {
  int row1 = ty.first.front();
  // The end is the furthest row any output row reads; the start is the first tap of the first
  // output row.
  for (std::size_t o = 0; o < ty.first.size(); ++o) row1 = std::max(row1, ty.first[o] + ty.count[o]);
  return {ty.first.front(), row1};
}

}  // namespace

std::uint64_t resample_bytes(std::uint32_t picture_width, std::uint32_t picture_height, const Region& region,
                             std::uint32_t width, std::uint32_t height) {
  const int W = static_cast<int>(picture_width), H = static_cast<int>(picture_height);
  const std::uint64_t out = std::uint64_t{width} * height * 4;
  // The copy path and empty sizes allocate only the output.
  if (copied(W, H, region, width, height) || W <= 0 || H <= 0 || width == 0 || height == 0) return out;
  const Taps tx = taps(W, region.x, region.x + region.w, static_cast<int>(width));
  const Taps ty = taps(H, region.y, region.y + region.h, static_cast<int>(height));
  const auto rows = rows_read(ty);
  const std::uint64_t weights = (tx.weights.size() + ty.weights.size()) * sizeof(float);
  // Output bytes, plus four floats per pixel for each source row scaled across, plus both weight
  // tables. Width 200, height 100 and 300 rows read give 80000 + 960000 bytes before the weights.
  return out + std::uint64_t(rows.second - rows.first) * width * 4 * sizeof(float) + weights;
}

std::vector<std::uint8_t> resample_region(const Rgba& picture, const Region& region, std::uint32_t width,
                                          std::uint32_t height) {
  const int W = static_cast<int>(picture.width), H = static_cast<int>(picture.height);
  if (copied(W, H, region, width, height)) {
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    const auto x0 = static_cast<std::size_t>(region.x), y0 = static_cast<std::size_t>(region.y);
    for (std::size_t y = 0; y < height; ++y)
      std::copy_n(&picture.pixels[((y0 + y) * std::size_t(W) + x0) * 4], std::size_t(width) * 4, &out[y * width * 4]);
    return out;
  }
  const Taps tx = taps(W, region.x, region.x + region.w, static_cast<int>(width));
  const Taps ty = taps(H, region.y, region.y + region.h, static_cast<int>(height));
  // Only the source rows some output row reads are scaled across.
  const auto rows = rows_read(ty);
  const int row0 = rows.first, row1 = rows.second;
  // Holds rows row0..row1 already scaled to the output width, with four floats per pixel.
  std::vector<float> across(std::size_t(row1 - row0) * width * 4);
  parallel_rows(
      static_cast<std::size_t>(row1 - row0),
      [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) {
          const std::uint8_t* src = &picture.pixels[(std::size_t(row0) + r) * W * 4];
          float* dst = &across[r * width * 4];
          for (std::uint32_t o = 0; o < width; ++o) {
            const float* w = &tx.weights[std::size_t(o) * tx.max];
            float acc[4] = {};
            const std::uint8_t* s = src + std::size_t(tx.first[o]) * 4;
            // Sums count[o] source pixels from first[o], one weight each, over all four channels
            // including alpha.
            for (int k = 0; k < tx.count[o]; ++k, s += 4) {
              acc[0] += w[k] * s[0];
              acc[1] += w[k] * s[1];
              acc[2] += w[k] * s[2];
              acc[3] += w[k] * s[3];
            }
            std::copy(acc, acc + 4, dst + std::size_t{o} * 4);
          }
        }
      },
      8);
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  parallel_rows(
      height,
      [&](std::size_t y0, std::size_t y1) {
        // One accumulator row per chunk, reused for each output row the chunk handles.
        std::vector<float> acc(std::size_t(width) * 4);
        for (std::size_t y = y0; y < y1; ++y) {
          std::fill(acc.begin(), acc.end(), 0.f);
          const float* w = &ty.weights[y * ty.max];
          for (int k = 0; k < ty.count[y]; ++k) {
            // Rows are indexed from row0 because across starts at the first row read.
            const float* row = &across[std::size_t(ty.first[y] - row0 + k) * width * 4];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * row[i];
          }
          std::uint8_t* dst = &out[y * width * 4];
          for (std::size_t i = 0; i < acc.size(); ++i) dst[i] = to_byte(acc[i]);
        }
      },
      8);
  return out;
}

std::vector<std::uint8_t> rgb_over_black(const std::vector<std::uint8_t>& rgba) {
  const std::size_t n = rgba.size() / 4;
  std::vector<std::uint8_t> rgb(n * 3);
  parallel_rows(
      n,
      [&](std::size_t s, std::size_t e) {
        for (std::size_t i = s; i < e; ++i) {
          const std::uint8_t* p = &rgba[i * 4];
          const unsigned a = p[3];
          // Multiplies each colour by alpha / 255 with rounding: 200 at alpha 128 gives (25600 +
          // 127) / 255 = 100. Alpha 255 copies the value unchanged.
          for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = a == 255 ? p[c] : std::uint8_t((p[c] * a + 127) / 255);
        }
      },
      1 << 15);
  return rgb;
}

}  // namespace vireta::media
