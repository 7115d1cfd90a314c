// The picture decoders of the import, on any bytes: PNG and JPEG, TIFF (the
// tag reading and libtiff) and camera-RAW through LibRaw. A picture they give
// must fit the bounds they promise; run with -malloc_limit_mb just above the
// largest allocation those bounds allow (1 GiB), so that an allocation sized
// from a header beyond them fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "media/internal/picture_codecs.h"
#include "media/internal/png_io.h"
#include "media/internal/raw_develop.h"
#include "media/internal/tiff_picture.h"

namespace {

using namespace vireta::media;

void within_bounds(std::uint64_t width, std::uint64_t height, std::size_t bytes, std::size_t per_pixel) {
  if (width * height > kMaxPicturePixels || width > kMaxPictureSide || height > kMaxPictureSide) std::abort();
  if (bytes != width * height * per_pixel) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const DecodeWatch watch;
  if (auto picture = decode_picture(bytes, watch))
    within_bounds(picture->width, picture->height, picture->pixels.size(), 4);
  if (auto picture = read_tiff(bytes, watch)) within_bounds(picture->width, picture->height, picture->rgba.size(), 4);
  // LibRaw reads a file: tmpfs keeps the round trip cheap. It knows its
  // formats by their bytes, not by the name's extension.
  if (size >= 16) {
    const vireta::Bytes file(data, data + size);
    if (auto image = develop_raw_image(file, "dng", "/dev/shm", watch))
      within_bounds(image->width, image->height, image->pixels.size(), 3);
  }
  return 0;
}
