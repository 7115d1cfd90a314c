// Sample planes of a picture file and their stretch to 8 bits: the values at
// 0.1 % and 99.9 % from a histogram, mapped to 0..255. The arithmetic is kept
// step for step in doubles, so a file imported again gives the pictures already
// stored the same levels.
//
//   std::vector<Plane> planes = ...;                   // as the file holds them
//   auto [a, b] = percentile_range(planes);
//   std::vector<std::uint8_t> grey = to_eight_bit(planes[0], Range{a, b});
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vireta::media {

// One plane of samples, in the number type the file declares (64-bit whole
// numbers are read as doubles, as the interface reads them).
using Plane = std::variant<std::vector<std::uint8_t>, std::vector<std::int8_t>, std::vector<std::uint16_t>,
                           std::vector<std::int16_t>, std::vector<std::uint32_t>, std::vector<std::int32_t>,
                           std::vector<float>, std::vector<double>>;

[[nodiscard]] std::size_t plane_size(const Plane& plane);
[[nodiscard]] inline bool is_byte_plane(const Plane& plane) { return plane.index() == 0; }

using Range = std::pair<double, double>;

[[nodiscard]] Range percentile_range(const std::vector<const Plane*>& planes, double low = 0.001, double high = 0.999);

// Asked between pieces of a few megabytes; once it says stop, the result
// comes back short and the caller drops it.
using Stop = std::function<bool()>;

// (v - a) * 255 / max(1e-9, b - a), clamped to 0..255 and cut; a byte plane
// without a range comes back as it is.
[[nodiscard]] std::vector<std::uint8_t> to_eight_bit(const Plane& plane, std::optional<Range> range,
                                                     const Stop& stop = {});

// Red, green, blue from the first three planes (one plane is grey, two leave
// blue at 0), alpha 255; four bytes per pixel.
[[nodiscard]] std::vector<std::uint8_t> compose_rgba(const std::vector<const std::vector<std::uint8_t>*>& planes,
                                                     std::size_t pixels, const Stop& stop = {});

}  // namespace vireta::media
