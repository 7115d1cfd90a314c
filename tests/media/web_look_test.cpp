// PNG and JPEG read as the web view draws them. The expected levels are the web
// view's own decoding of the same files (the end-to-end pixel table compares
// the two directly, profiles and orientations included).

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "media/internal/picture_codecs.h"

namespace vireta::testing {
namespace {

using media::decode_picture;

// 16-bit levels and what the web view shows for them.
const std::vector<int> kLevels = {0, 100, 257, 1000, 5000, 10000, 20000, 33000, 40000, 50000, 60000, 65535};
// Each entry is the matching kLevels value shifted right by 8, the high byte the web view keeps
// for an untagged or sRGB 16-bit PNG: 1000 >> 8 gives 3, and 33000 >> 8 gives 128.
const std::vector<int> kHighBytes = {0, 0, 1, 3, 19, 39, 78, 128, 156, 195, 234, 255};
// Each entry is kLevels[i] / 65535 taken as linear light and encoded as sRGB, which is how a gAMA
// 1.0 file is shown: 33000 is 0.5036 linear, which encodes to 0.738 and so to 188.
const std::vector<int> kLinearShown = {0, 0, 13, 28, 77, 109, 150, 188, 205, 227, 246, 255};

// This is libpng's write callback. It appends each block libpng emits to the vector registered
// with png_set_write_fn, so the whole file builds up in memory.
void to_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// One row of `samples` (grey or RGB, 8 or 16 bits), with chunks added by `chunks`.
std::vector<std::uint8_t> png_file(int bits, int colour_type, const std::vector<int>& samples,
                                   const std::function<void(png_structp, png_infop)>& chunks = {}) {
  // Every colour type other than RGB is treated as one channel, so the width is the sample count
  // divided by 3 or by 1.
  const int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
  const auto width = static_cast<png_uint_32>(samples.size() / channels);
  std::vector<std::uint8_t> row;
  for (const int v : samples) {
    // 16-bit samples go high byte first, as PNG stores them; for 8 bits only the low byte is kept.
    if (bits == 16) row.push_back(static_cast<std::uint8_t>(v >> 8));
    row.push_back(static_cast<std::uint8_t>(v));
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, to_bytes, nullptr);
  png_set_IHDR(png, info, width, 1, bits, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The callback runs before png_write_info so that a gAMA or sRGB chunk lands in the header,
  // ahead of the image data.
  if (chunks) chunks(png, info);
  png_write_info(png, info);
  png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<int> channel(const media::Rgba& p, int c) {
  std::vector<int> v;
  // Picks channel c of every RGBA pixel in row-major order; 0 is red and 3 is alpha.
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) v.push_back(p.pixels[i * 4 + c]);
  return v;
}

void expect_near(const std::vector<int>& got, const std::vector<int>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  // A tolerance of one level absorbs rounding differences between this decoder and the web view.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << what << " at " << i;
}

TEST(WebLook, SixteenBitPngKeepsTheHighByteAndGammaOneIsLinearLight) {
  const auto gamma_one = [](png_structp png, png_infop info) { png_set_gAMA(png, info, 1.0); };
  const auto srgb = [](png_structp png, png_infop info) { png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL); };
  for (const auto& [name, chunks, want] :
       {std::tuple{"no colour chunks", std::function<void(png_structp, png_infop)>{}, kHighBytes},
        std::tuple{"sRGB", std::function<void(png_structp, png_infop)>{srgb}, kHighBytes},
        std::tuple{"gAMA 1.0", std::function<void(png_structp, png_infop)>{gamma_one}, kLinearShown}}) {
    auto grey = decode_picture(png_file(16, PNG_COLOR_TYPE_GRAY, kLevels, chunks));
    ASSERT_TRUE(grey) << grey.error();
    expect_near(channel(*grey, 0), want, std::string("grey, ") + name);
    // Grey is spread over all three colour channels, so blue must equal red exactly.
    EXPECT_EQ(channel(*grey, 2), channel(*grey, 0));
    std::vector<int> rgb;
    // Red carries the levels, green their complement and blue zero. Only red is compared, and
    // alpha must come out opaque because the PNG has no alpha channel.
    for (std::size_t i = 0; i < kLevels.size(); ++i) rgb.insert(rgb.end(), {kLevels[i], 65535 - kLevels[i], 0});
    auto colour = decode_picture(png_file(16, PNG_COLOR_TYPE_RGB, rgb, chunks));
    ASSERT_TRUE(colour) << colour.error();
    expect_near(channel(*colour, 0), want, std::string("red, ") + name);
    EXPECT_EQ(channel(*colour, 3), std::vector<int>(kLevels.size(), 255));
  }
}

TEST(WebLook, EightBitPngWithGammaIsTurnedIntoSrgbUnlessItIsCloseToIt) {
  const std::vector<int> levels = {0, 1, 5, 10, 30, 64, 100, 128, 180, 220, 254, 255};
  const auto with_gamma = [&](double g) {
    auto p = decode_picture(
        png_file(8, PNG_COLOR_TYPE_GRAY, levels, [g](png_structp png, png_infop info) { png_set_gAMA(png, info, g); }));
    EXPECT_TRUE(p) << p.error();
    return p ? channel(*p, 0) : std::vector<int>{};
  };
  // Level 128 under gAMA 1.0 is 0.502 linear, which sRGB encodes as 188. Under gAMA 0.5 it is
  // 0.502 squared, or 0.252 linear, which gives 137.
  expect_near(with_gamma(1.0), {0, 13, 38, 56, 96, 137, 168, 188, 219, 239, 255, 255}, "gAMA 1.0");
  expect_near(with_gamma(0.8), {0, 3, 21, 36, 74, 117, 151, 174, 210, 235, 254, 255}, "gAMA 0.8");
  expect_near(with_gamma(0.5), {0, 0, 1, 5, 31, 71, 109, 137, 187, 224, 254, 255}, "gAMA 0.5");
  // 0.45455 is about 1/2.2, and 0.47 still counts as close, so both leave the 8-bit levels
  // untouched; 0.8 and 0.5 do not.
  EXPECT_EQ(with_gamma(0.45455), levels);
  EXPECT_EQ(with_gamma(0.47), levels);
}

// A JPEG of four flat quadrants (red, green / blue, white), 32 × 16, in the given colour space.
std::vector<std::uint8_t> quadrant_jpeg(bool cmyk, int orientation) {
  const int w = 32, h = 16, n = cmyk ? 4 : 3;
  std::vector<std::uint8_t> px(std::size_t{w} * h * n);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The quadrant index comes from the halves the pixel falls in: top-left 0, top-right 1,
      // bottom-left 2, bottom-right 3. It indexes both colour tables.
      const int q = (y >= h / 2) * 2 + (x >= w / 2);
      static const std::uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      // Adobe's inverted CMYK: 255 is no ink; half the black everywhere.
      static const std::uint8_t inks[4][4] = {
          {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 255, 255, 128}};
      for (int c = 0; c < n; ++c) px[(static_cast<std::size_t>(y) * w + x) * n + c] = cmyk ? inks[q][c] : rgb[q][c];
    }
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = n;
  info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  // The TRUE argument makes libjpeg keep its quantization tables within baseline limits.
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Orientation 0 writes no EXIF at all, so it must decode exactly like orientation 1.
  if (orientation) {
    // EXIF in big-endian order: one IFD entry, Orientation, a SHORT.
    const std::uint8_t exif[] = {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
                                 8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, std::uint8_t(orientation),
                                 0,   0,   0,   0,    0,    0, 0,   0};
    // EXIF lives in an APP1 marker (JPEG_APP0 + 1), written after jpeg_start_compress and before
    // the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  for (int y = 0; y < h; ++y) {
    JSAMPROW row = &px[static_cast<std::size_t>(y) * w * n];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // jpeg_mem_dest allocated the buffer, so it is copied out before being released with std::free.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// The colour at a corner, as a quadrant number (0 red, 1 green, 2 blue, 3 white).
int quadrant_at(const media::Rgba& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* c = &p.pixels[(std::size_t{y} * p.width + x) * 4];
  const bool r = c[0] > 128, g = c[1] > 128, b = c[2] > 128;
  // A channel counts as on above 128. White is tested first because red is also on there, and a
  // pixel with no channel on gives -1.
  return r && g && b ? 3 : r ? 0 : g ? 1 : b ? 2 : -1;
}

TEST(WebLook, JpegStandsAsItsExifOrientationSays) {
  // The quadrants at the top-left, top-right, bottom-left and bottom-right corners.
  const std::vector<std::vector<int>> corners = {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                                 {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}};
  // Orientations 5 to 8 swap the axes, so the 32 × 16 picture must come back 16 × 32.
  for (int o = 0; o <= 8; ++o) {
    auto p = decode_picture(quadrant_jpeg(false, o));
    ASSERT_TRUE(p) << p.error();
    const bool turned = o >= 5;
    EXPECT_EQ(p->width, turned ? 16u : 32u) << o;
    EXPECT_EQ(p->height, turned ? 32u : 16u) << o;
    const std::uint32_t r = p->width - 1, b = p->height - 1;
    // Orientation 6, for instance, turns the picture clockwise. The bottom-left blue moves to the
    // top-left, the top-left red to the top-right, and the white to the bottom-left, giving {2, 0,
    // 3, 1}.
    EXPECT_EQ(
        (std::vector<int>{quadrant_at(*p, 0, 0), quadrant_at(*p, r, 0), quadrant_at(*p, 0, b), quadrant_at(*p, r, b)}),
        corners[o])
        << "orientation " << o;
  }
}

TEST(WebLook, AdobeCmykJpegIsDrawnInRgb) {
  auto p = decode_picture(quadrant_jpeg(true, 0));
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->width, 32u);
  // Each ink level times the black, over 255: 255 and 128 give 128.
  const std::uint8_t* top_left = p->pixels.data();
  // JPEG loss is allowed three levels either side of the expected 128, 0 and 0.
  EXPECT_NEAR(top_left[0], 128, 3);
  EXPECT_NEAR(top_left[1], 0, 3);
  EXPECT_NEAR(top_left[2], 0, 3);
  EXPECT_EQ(top_left[3], 255);
}

}  // namespace
}  // namespace vireta::testing
