// A decoded PNG or JPEG made to look as the web view draws it: the colours the
// file declares (an ICC profile, or PNG's sRGB, cHRM and gAMA chunks) turned
// into sRGB, and the EXIF orientation applied. The web view's PNG reader keeps
// the high byte of 16-bit samples and converts colours after that, so the
// callers hand over 8-bit pixels.
//
//   FileColour colour;                                   // from the file's chunks or markers
//   to_srgb(picture, colour);                            // in place
//   picture = oriented(std::move(picture), exif_orientation(exif));
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/internal/picture_codecs.h"

namespace vireta::media {

struct FileColour {
  std::vector<std::uint8_t> icc;  // an embedded profile; wins over the chunks below
  bool srgb = false;              // PNG's sRGB chunk
  std::optional<double> gamma;    // PNG's gAMA: the encoding exponent (0.45455 for sRGB-like)
  // PNG's cHRM: white x, y, then red, green, blue x, y.
  std::optional<std::array<double, 8>> chromaticities;
};

// Converts the RGB of an 8-bit RGBA picture into sRGB; alpha stays. Nothing
// is done for sRGB data or a profile the colour engine cannot read.
void to_srgb(Rgba& picture, const FileColour& colour);

// Converts a picture whose four bytes a pixel hold Adobe's inverted CMYK into
// sRGB RGBA through `icc`, as the web view does with a CMYK profile. False,
// with the picture unchanged, when `icc` is no CMYK profile the engine reads.
[[nodiscard]] bool cmyk_to_srgb(Rgba& picture, std::span<const std::uint8_t> icc);

// EXIF's Orientation (1 to 8) from a TIFF-structured EXIF block (a JPEG
// marker's data after its "Exif\0\0"); 1 when absent or odd.
[[nodiscard]] int exif_orientation(std::span<const std::uint8_t> exif);

// The picture turned and mirrored so that it stands as the orientation says.
[[nodiscard]] Rgba oriented(Rgba picture, int orientation);

}  // namespace vireta::media
