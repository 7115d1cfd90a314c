// A TIFF file read into one 8-bit RGBA picture: the channel pages of the first
// plane (at most three) or the samples of the first page, stretched between
// their 0.1 % and 99.9 % values when wider than 8 bits; 8-bit, bilevel and
// palette pages drawn level for level; CMYK of 8 and 16 bits turned into RGB;
// every other layout (YCbCr, JPEG of any colour space, white-is-zero, planes...)
// drawn by libtiff's own RGBA conversion of the first page. Tags are read from
// the file's directories here; libtiff decodes the pixel data. Every TIFF is
// answered here: a picture, or a refusal in the user's words.
//
//   auto picture = read_tiff(bytes);
//   if (!picture) show(picture.error().text);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/result.h"
#include "media/internal/picture_codecs.h"
#include "media/internal/stretch.h"

namespace vireta::media {

struct TiffPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  int bit_depth = 0;
  int channels = 0;
  std::vector<std::string> channel_names;  // empty: none found
  std::optional<double> pixel_size_um;
};

struct TiffFailure {
  std::string text;
};

// A picture beyond the bounds of check_picture_size, or whose directories
// declare far more than the file holds, is refused before pixels are read, as
// is a strip or tile far larger than its page; libtiff allocates at most
// kMaxSampleBytes at once, and a JPEG frame larger than its strip or tile is
// refused before it is decoded. `watch` is asked between strips and tiles.
[[nodiscard]] tl::expected<TiffPicture, TiffFailure> read_tiff(std::span<const std::uint8_t> bytes,
                                                               const DecodeWatch& watch = {});

// The sample planes the picture is made of, as the file holds them; nullopt
// when the page is drawn without a stretch. For tests against tifffile.
[[nodiscard]] tl::expected<std::optional<std::vector<Plane>>, TiffFailure> read_tiff_planes(
    std::span<const std::uint8_t> bytes);

// Micrometres per unit of a length unit's name ("µm", "nm", "micron", ...).
[[nodiscard]] std::optional<double> unit_to_micrometres(std::string_view text);

}  // namespace vireta::media
