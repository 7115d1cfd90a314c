// The picture decoders of the import, on any bytes: PNG and JPEG, TIFF (the
// tag reading and libtiff) and camera-RAW through LibRaw. A picture they give
// must fit the bounds they promise; run with -malloc_limit_mb just above the
// largest allocation those bounds allow (1 GiB), so that an allocation sized
// from a header beyond them fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>

#include "media/internal/picture_codecs.h"
#include "media/internal/png_io.h"
#include "media/internal/raw_develop.h"
#include "media/internal/tiff_picture.h"
#include "png_chunks.h"

namespace {

using namespace vireta::media;

void within_bounds(std::uint64_t width, std::uint64_t height, std::size_t bytes, std::size_t per_pixel) {
  if (width * height > kMaxPicturePixels || width > kMaxPictureSide || height > kMaxPictureSide) std::abort();
  if (bytes != width * height * per_pixel) std::abort();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

// PNG inputs get their chunk CRCs put right after each mutation (now and then
// one is left wrong, for libpng's own refusal); other formats have none.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (seed % 8 != 0 && size >= 8 && std::memcmp(data, kSignature, 8) == 0) fix_png_crcs(data, size);
  return size;
}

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
