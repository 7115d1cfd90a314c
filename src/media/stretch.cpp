#include "media/internal/stretch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>

#include "media/internal/pixel_work.h"

namespace vireta::media {

namespace {

constexpr int kBins = 4096;
constexpr std::size_t kCountedPerPlane = 2'000'000;

// Math.max: NaN wins.
double js_max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return a > b ? a : b;
}

// The level of one sample; x > 255 and x > 0 are false for NaN, which gives 0.
inline std::uint8_t level(double v, double a, double span) {
  const double x = ((v - a) * 255) / span;
  const double c = x > 255 ? 255 : x > 0 ? x : 0;
  return static_cast<std::uint8_t>(c);
}

template <class T>
void min_max(const std::vector<T>& v, double& lo, double& hi) {
  // Per range, merged: the same extremes as one pass in order. Only finite samples
  // count: one ±∞ would stretch every other value to black.
  std::mutex m;
  parallel_rows(
      v.size(),
      [&](std::size_t b, std::size_t e) {
        double l = std::numeric_limits<double>::infinity(), h = -std::numeric_limits<double>::infinity();
        for (std::size_t i = b; i < e; ++i) {
          const double x = static_cast<double>(v[i]);
          if (!std::isfinite(x)) continue;
          if (x < l) l = x;
          if (x > h) h = x;
        }
        std::lock_guard lock(m);
        if (l < lo) lo = l;
        if (h > hi) hi = h;
      },
      1 << 16);
}

// `items` of `unit` bytes made a piece at a time, each piece by
// `fill(begin, end, to)` on all cores: the result is never cleared first
// (clearing hundreds of megabytes is time nothing can cut short), and `stop`
// is asked between pieces.
constexpr std::size_t kPieceBytes = std::size_t{16} << 20;

std::vector<std::uint8_t> made_in_pieces(std::size_t items, std::size_t unit, std::size_t grain, const Stop& stop,
                                         const std::function<void(std::size_t, std::size_t, std::uint8_t*)>& fill) {
  std::vector<std::uint8_t> out;
  out.reserve(items * unit);
  const std::size_t per_piece = kPieceBytes / unit;
  std::vector<std::uint8_t> piece(std::min(items, per_piece) * unit);
  for (std::size_t at = 0; at < items; at += per_piece) {
    if (stop && stop()) return out;
    const std::size_t end = std::min(items, at + per_piece);
    parallel_rows(
        end - at, [&](std::size_t s, std::size_t e) { fill(at + s, at + e, piece.data() + s * unit); }, grain);
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>((end - at) * unit));
  }
  return out;
}

}  // namespace

std::size_t plane_size(const Plane& plane) {
  return std::visit([](const auto& v) { return v.size(); }, plane);
}

Range percentile_range(const std::vector<const Plane*>& planes, double low, double high) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const Plane* p : planes) std::visit([&](const auto& v) { min_max(v, lo, hi); }, *p);
  // No finite sample at all: +∞ is drawn white and the rest black.
  if (!std::isfinite(lo)) return {0, 1};
  if (!(hi > lo)) return {lo, lo + 1};
  const double span = hi - lo;
  std::vector<double> bins(kBins, 0.0);
  double counted = 0;
  for (const Plane* p : planes) {
    std::visit(
        [&](const auto& v) {
          const std::size_t step = std::max<std::size_t>(1, v.size() / kCountedPerPlane);
          for (std::size_t i = 0; i < v.size(); i += step) {
            const double bin = std::floor(((static_cast<double>(v[i]) - lo) * (kBins - 1)) / span);
            if (!(bin >= 0 && bin < kBins)) continue;
            bins[static_cast<std::size_t>(bin)] += 1;
            counted += 1;
          }
        },
        *p);
  }
  const auto at = [&](double q) {
    double running = 0;
    for (int b = 0; b < kBins; ++b) {
      running += bins[b];
      if (running >= q * counted) return lo + (b * span) / (kBins - 1);
    }
    return hi;
  };
  const double a = at(low);
  const double b = at(high);
  return b > a ? Range{a, b} : Range{lo, hi};
}

std::vector<std::uint8_t> to_eight_bit(const Plane& plane, std::optional<Range> range, const Stop& stop) {
  if (is_byte_plane(plane) && !range) return std::get<0>(plane);
  // Plain names, not a structured binding: clang 14 cannot capture one in the lambdas below.
  const Range r = range.value_or(Range{0, 255});
  const double a = r.first;
  const double b = r.second;
  const double span = js_max(1e-9, b - a);
  return std::visit(
      [&](const auto& v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
          // Every possible value's level, from the same formula.
          constexpr long offset = std::is_signed_v<T> ? -static_cast<long>(std::numeric_limits<T>::min()) : 0;
          constexpr std::size_t size = std::size_t{1} << (8 * sizeof(T));
          std::vector<std::uint8_t> table(size);
          for (std::size_t i = 0; i < size; ++i)
            table[i] = level(static_cast<double>(static_cast<long>(i) - offset), a, span);
          return made_in_pieces(v.size(), 1, 1 << 16, stop, [&](std::size_t s, std::size_t e, std::uint8_t* to) {
            for (std::size_t i = s; i < e; ++i)
              *to++ = table[static_cast<std::size_t>(static_cast<long>(v[i]) + offset)];
          });
        } else {
          return made_in_pieces(v.size(), 1, 1 << 16, stop, [&](std::size_t s, std::size_t e, std::uint8_t* to) {
            for (std::size_t i = s; i < e; ++i) *to++ = level(static_cast<double>(v[i]), a, span);
          });
        }
      },
      plane);
}

std::vector<std::uint8_t> compose_rgba(const std::vector<const std::vector<std::uint8_t>*>& planes, std::size_t pixels,
                                       const Stop& stop) {
  const bool single = planes.size() == 1;
  const std::uint8_t* r = planes[0]->data();
  const std::uint8_t* g = single ? r : planes[1]->data();
  const std::uint8_t* b = single ? r : planes.size() > 2 ? planes[2]->data() : nullptr;
  return made_in_pieces(pixels, 4, 1 << 16, stop, [&](std::size_t s, std::size_t e, std::uint8_t* o) {
    for (std::size_t i = s; i < e; ++i, o += 4) {
      o[0] = r[i];
      o[1] = g[i];
      o[2] = b ? b[i] : 0;
      o[3] = 255;
    }
  });
}

}  // namespace vireta::media
