// PNG encoding and sample-exact decoding with libpng.
//
//   PngImage img{w, h, PNG_COLOR_TYPE_RGB, 8, pixels};   // rows packed, top first
//   Result<Bytes> png = encode_png(img);
//   read_png_rows(path, [&](const PngHeader& h, uint32_t y, const uint8_t* row) { ... });
//
// Decoding applies no transformation: palettes stay indices, bit depths and
// alpha stay as stored, 16-bit samples stay big-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"

struct png_struct_def;

namespace vireta::media {

// What every libpng reader here reads through. libpng allocates (and zero-fills)
// the length a chunk declares before it reads the chunk: a chunk declaring more
// than the input has left is refused from its header (IDAT aside, which libpng
// streams), and the chunks no reader here uses (texts, suggested palettes,
// calibrations) are skipped unread, so that no number of them is decompressed.
//
//   PngInput input(bytes);          // or PngInput(file, file_size)
//   input.attach(png);              // before png_read_info
//   ... if (!input.overlong().empty()) the refusal was for a chunk's length
class PngInput {
 public:
  explicit PngInput(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  PngInput(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}

  // Makes `png` read from this input, within the limits above.
  void attach(png_struct_def* png);
  // The refusal's text when a chunk declared more than the input holds; empty otherwise.
  [[nodiscard]] const std::string& overlong() const { return overlong_; }

 private:
  static void read(png_struct_def* png, std::uint8_t* out, std::size_t size);
  void passed(png_struct_def* png, const std::uint8_t* data, std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  std::uint64_t next_chunk_ = 8;  // after the signature
  std::uint8_t head_[8] = {};
  std::string overlong_;
};

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 0;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  std::vector<std::uint8_t> pixels;       // height rows of packed samples, no padding
  std::vector<std::uint8_t> palette_rgb;  // for PNG_COLOR_TYPE_PALETTE
};

// Default compression and filtering; header, pixel data and end chunk in order.
[[nodiscard]] Result<Bytes> encode_png(const PngImage& image);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 8;
  int channels = 1;  // samples per pixel as stored
};

using PngRowFn = std::function<void(const PngHeader&, std::uint32_t y, const std::uint8_t* row)>;

// Calls `row_fn` once per row, top to bottom. A missing file answers the
// system's text; a broken PNG answers libpng's message.
[[nodiscard]] Result<PngHeader> read_png_rows(const std::filesystem::path& path, const PngRowFn& row_fn);

}  // namespace vireta::media
