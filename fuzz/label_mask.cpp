// A label mask as the segmentation reads it: any bytes as a PNG file, scanned
// into cell boxes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "media/internal/label_mask.h"

// libpng refuses a chunk whose CRC is wrong, so most mutations used to end at
// the first chunk they touched: the chunks' CRCs are put right after mutating,
// and changed headers, palettes and transparency reach the decoder and the scan.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  // Now and then a wrong CRC is left, for libpng's own refusal.
  if (seed % 8 == 0) return size;
  const auto be32 = [](const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::size_t length = be32(data + at);
    if (length > size - at - 12) break;
    const auto crc = static_cast<std::uint32_t>(::crc32(0, data + at + 4, static_cast<uInt>(length + 4)));
    std::uint8_t* out = data + at + 8 + length;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += length + 12;
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("mask.png", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  auto boxes = vireta::media::mask_to_boxes(path);
  if (boxes) (void)vireta::media::to_json(*boxes).dump();
  return 0;
}
