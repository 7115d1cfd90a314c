// The pixel commands: TIFF reading and its stretch, the parallel PNG writer,
// import into a project and the preparation of pictures for a run, through
// the command table with the storage commands beside them.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "media/internal/picture_codecs.h"
#include "media/internal/prepare.h"
#include "media/internal/tiff_picture.h"
#include "media_harness.h"
#include "storage/storage_commands.h"

namespace vireta::testing {
namespace {

using media::read_tiff;

// Describes one page layout for tiff_of. It is filled positionally as {width, height, bits,
// samples, format, big_endian}, so {40, 25} is a 16-bit unsigned grey little-endian page and {8,
// 8, 32, 1, SAMPLEFORMAT_IEEEFP} a float one.
struct TiffLayout {
  std::uint32_t width = 0, height = 0;
  int bits = 16, samples = 1, format = SAMPLEFORMAT_UINT;
  bool big_endian = false;
  int photometric = PHOTOMETRIC_MINISBLACK;
  std::string description;
};

// Writes pages with libtiff into a memory file; `pages` holds each page's samples.
template <class T>
Bytes tiff_of(const TiffLayout& layout, const std::vector<std::vector<T>>& pages) {
  // libtiff writes to a path, so the pages go to a file in this directory and are read back into
  // bytes at the end. The directory is held for the whole function, past that read-back.
  TempDir dir;
  const auto path = dir.path / "a.tif";
  // The mode letter picks the file's byte order: "b" for big-endian, "l" for little-endian. The
  // big-endian tests compare both results sample for sample.
  TIFF* tif = TIFFOpen(path.c_str(), layout.big_endian ? "wb" : "wl");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Seven rows a strip rarely divides the test heights. The 40 x 25 page gets four strips, the
    // last only 4 rows, so a reader that assumes full strips is caught.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7);
    // Even pages stay uncompressed and odd ones are deflated, so any multi-page file has both
    // kinds.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p % 2 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    // Only the first page carries the description. The ImageJ test below puts its header there.
    if (p == 0 && !layout.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, layout.description.c_str());
    // Samples in one row. Each page's vector must hold width * height * samples values, or the
    // scanline pointer runs past its end.
    const std::size_t row = std::size_t{layout.width} * layout.samples;
    // The const_cast is there because TIFFWriteScanline takes a non-const buffer. The sample
    // argument 0 is ignored for contiguous planar configuration.
    for (std::uint32_t y = 0; y < layout.height; ++y) TIFFWriteScanline(tif, const_cast<T*>(&pages[p][y * row]), y, 0);
    // Closes this page's directory. The fields set on the next pass then describe a new page
    // rather than overwrite this one.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  // Read only after TIFFClose, which flushes the last directory and offsets to the file.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
  return Bytes(chars.begin(), chars.end());
}

// A view, not a copy. The Bytes it views must outlive it, which holds when the temporary is passed
// straight into read_tiff in the same expression.
std::span<const std::uint8_t> span_of(const Bytes& b) { return {b.data(), b.size()}; }

// One component of each pixel from the interleaved RGBA result: 0 to 2 are colour, 3 is alpha.
std::vector<int> channel(const media::TiffPicture& p, int c) {
  std::vector<int> v;
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) v.push_back(p.rgba[i * 4 + c]);
  return v;
}

TEST(TiffPicture, StretchesWideSamplesBetweenTheirExtremePercentiles) {
  // The 1000 samples, 60 apart, fill the 40 x 25 page from 0 to 59940. The middle one, 30000, lies
  // halfway, so its level is near 127, which the bounds 120 to 135 allow for wherever the
  // percentiles cut the ends.
  std::vector<std::uint16_t> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<std::uint16_t>(i * 60);
  auto picture = read_tiff(span_of(tiff_of<std::uint16_t>({40, 25}, {ramp})));
  ASSERT_TRUE(picture) << picture.error().text;
  const auto red = channel(*picture, 0);
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[999], 255);
  EXPECT_GT(red[500], 120);
  EXPECT_LT(red[500], 135);
  // A single grey channel is copied to green (and blue), and alpha is opaque.
  EXPECT_EQ(channel(*picture, 1), red);
  EXPECT_EQ(channel(*picture, 3), std::vector<int>(1000, 255));
  EXPECT_EQ(picture->bit_depth, 16);
  EXPECT_EQ(picture->channels, 1);
  EXPECT_TRUE(picture->channel_names.empty());

  // Every sample equals 700, so the page has no range to stretch. The test requires such a page
  // drawn entirely black.
  std::vector<std::uint16_t> flat(16, 700);
  auto black = read_tiff(span_of(tiff_of<std::uint16_t>({4, 4}, {flat})));
  ASSERT_TRUE(black);
  EXPECT_EQ(channel(*black, 0), std::vector<int>(16, 0));
}

// An infinite or NaN sample sets no end of the range; it is
// drawn white (+∞) or black, and a page with no finite sample is stretched over [0, 1].
TEST(TiffPicture, StretchesFloatPagesOverTheirFiniteSamples) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const TiffLayout layout{40, 25, 32, 1, SAMPLEFORMAT_IEEEFP};
  // Each pass puts one odd value at pixel 7 of an otherwise finite ramp from 0 to 499.5. The ends
  // stay 0 and 255 and the middle, 250, stays near 127, so the odd value moved neither end.
  for (const auto& [odd, shown] : {std::pair{inf, 255}, {-inf, 0}, {nan, 0}}) {
    std::vector<float> values(1000);
    for (int i = 0; i < 1000; ++i) values[i] = i * 0.5f;
    values[7] = odd;
    auto picture = read_tiff(span_of(tiff_of<float>(layout, {values})));
    ASSERT_TRUE(picture) << picture.error().text;
    const auto grey = channel(*picture, 0);
    EXPECT_EQ((std::vector<int>{grey[0], grey[7], grey[999]}), (std::vector<int>{0, shown, 255})) << odd;
    EXPECT_GT(grey[500], 120) << odd;
    EXPECT_LT(grey[500], 135) << odd;
  }
  // With no finite sample the range falls back to [0, 1]: +∞ is drawn 255, and -∞ and NaN are
  // drawn 0.
  auto none = read_tiff(span_of(tiff_of<float>({2, 2, 32, 1, SAMPLEFORMAT_IEEEFP}, {{nan, inf, -inf, nan}})));
  ASSERT_TRUE(none) << none.error().text;
  EXPECT_EQ(channel(*none, 0), (std::vector<int>{0, 255, 0, 0}));
}

TEST(TiffPicture, ReadsBigEndianFilesLikeTheirLittleEndianTwins) {
  std::vector<std::uint16_t> u16(64);
  std::vector<float> f32(64);
  std::vector<std::int32_t> s32(64);
  // The last sample is the largest in each type (63000, 12.75 and 2410063), so it must reach 255
  // in both byte orders.
  for (int i = 0; i < 64; ++i) u16[i] = std::uint16_t(i * 1000), f32[i] = i * 0.25f - 3, s32[i] = i * 70001 - 2000000;
  // A generic lambda: value_type selects tiff_of's sample type. layout is taken by value, so
  // setting big_endian changes only this call's copy.
  const auto both = [](auto samples, TiffLayout layout) {
    auto little = read_tiff(span_of(tiff_of<typename decltype(samples)::value_type>(layout, {samples})));
    layout.big_endian = true;
    auto big = read_tiff(span_of(tiff_of<typename decltype(samples)::value_type>(layout, {samples})));
    // Both results are checked before being dereferenced. An early return leaves the other types'
    // runs going.
    EXPECT_TRUE(little && big);
    if (!little || !big) return;
    EXPECT_EQ(little->rgba, big->rgba);
    EXPECT_EQ(channel(*little, 0)[63], 255);
  };
  both(u16, {8, 8, 16});
  both(f32, {8, 8, 32, 1, SAMPLEFORMAT_IEEEFP});
  both(s32, {8, 8, 32, 1, SAMPLEFORMAT_INT});
}

TEST(TiffPicture, PagesAreChannelsEachWithItsOwnRangeAndImageJKeepsItsChannelCount) {
  std::vector<std::vector<std::uint16_t>> pages;
  // Three pages whose top samples are 100, 10000 and 60000. Each page is stretched over its own
  // range, so all three last pixels reach at least 254 despite ranges 600 times apart.
  for (const double top : {100.0, 10000.0, 60000.0}) {
    std::vector<std::uint16_t> p(100);
    // The samples are i * top / 99, so sample 99 is exactly `top` and sample 0 is 0.
    for (int i = 0; i < 100; ++i) p[i] = static_cast<std::uint16_t>(i * top / 99);
    pages.push_back(p);
  }
  auto picture = read_tiff(span_of(tiff_of<std::uint16_t>({10, 10}, pages)));
  ASSERT_TRUE(picture) << picture.error().text;
  for (int c = 0; c < 3; ++c) EXPECT_GE(channel(*picture, c)[99], 254);
  EXPECT_EQ(picture->channels, 3);

  // Six flat 2 x 2 8-bit pages holding 10 to 15. The ImageJ header below declares 2 channels over
  // 3 slices.
  std::vector<std::vector<std::uint8_t>> stack;
  for (int i = 0; i < 6; ++i) stack.emplace_back(4, std::uint8_t(10 + i));
  TiffLayout layout{2, 2, 8};
  layout.description = "ImageJ=1.54f\nimages=6\nchannels=2\nslices=3\nunit=micron\n";
  auto hyper = read_tiff(span_of(tiff_of<std::uint8_t>(layout, stack)));
  ASSERT_TRUE(hyper) << hyper.error().text;
  // 8-bit pages keep their stored levels: the flat pages show 10 and 11, unlike the flat 16-bit
  // page above that was drawn 0. With two channels, blue stays 0.
  EXPECT_EQ(std::vector<int>(hyper->rgba.begin(), hyper->rgba.begin() + 4), (std::vector<int>{10, 11, 0, 255}));
  // The channel count comes from the header's channels=2, not from the six pages.
  EXPECT_EQ(hyper->channels, 2);
}

TEST(TiffPicture, DrawsCmykAndRefusesOtherBytes) {
  // Of every ink, 9: libtiff's arithmetic, (255 - 9) * (255 - 9) / 255 cut to a whole number.
  std::vector<std::uint8_t> cmyk(16 * 4, 9);
  // Four 8-bit samples a pixel under PHOTOMETRIC_SEPARATED: cyan, magenta, yellow, black.
  TiffLayout layout{4, 4, 8, 4};
  layout.photometric = PHOTOMETRIC_SEPARATED;
  auto separated = read_tiff(span_of(tiff_of<std::uint8_t>(layout, {cmyk})));
  ASSERT_TRUE(separated) << separated.error().text;
  EXPECT_EQ(channel(*separated, 0), std::vector<int>(16, 237));
  EXPECT_EQ(channel(*separated, 2), std::vector<int>(16, 237));
  EXPECT_EQ(channel(*separated, 3), std::vector<int>(16, 255));
  // 16-bit CMYK, which libtiff's conversion does not draw, by its samples' high bytes.
  std::vector<std::uint16_t> wide(16 * 4, 9 * 257);
  // The same layout at 16 bits. 9 * 257 is 2313, whose high byte is 9, so drawing by high bytes
  // must give exactly the 8-bit result.
  layout.bits = 16;
  auto sixteen = read_tiff(span_of(tiff_of<std::uint16_t>(layout, {wide})));
  ASSERT_TRUE(sixteen) << sixteen.error().text;
  EXPECT_EQ(sixteen->rgba, separated->rgba);
  EXPECT_EQ(sixteen->bit_depth, 16);

  // One directory without entries: no width, so no picture.
  Bytes broken = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto none = read_tiff(span_of(broken));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "El archivo TIFF no tiene imágenes");
}

// A page of whole-number samples of any depth, packed from the high bit as
// TIFF stores them, written through libtiff in strips or tiles.
struct PackedLayout {
  const char* name;
  int samples = 1;
  int photometric = PHOTOMETRIC_MINISBLACK;
  bool planar = false;
  bool tiled = false;
  bool big_endian = false;
  bool lsb_first = false;  // FillOrder 2: libtiff reverses the bits of each byte
  int pages = 1;
  int format = SAMPLEFORMAT_UINT;
};

// Every sample from 0 to `top`, pseudo-random, with both ends present in each plane.
std::vector<std::uint16_t> packed_values(std::size_t count, std::uint32_t top, std::uint32_t seed) {
  std::vector<std::uint16_t> v(count);
  // Spreads small seeds apart before the congruential steps. The same seed always gives the same
  // samples, so a failing depth can be reproduced.
  std::uint32_t x = seed * 2654435761u + 1;
  // A linear congruential step. Bits above the lowest 8 are kept, cut to 16, then folded into
  // 0..top by the modulo.
  for (auto& s : v) s = std::uint16_t((x = x * 1664525u + 1013904223u) >> 8) % (top + 1);
  // Forcing 0 and `top` into every plane makes the stretch's ends exactly 0 and top. The expected
  // level is then v * 255 / top.
  v.front() = 0;
  v.back() = std::uint16_t(top);
  return v;
}

// ORs the low `bits` bits of v into `row`, most significant first, starting at bit offset `at`.
// Example: bits 3, v 5, at 0 set 0b101 in the top of byte 0, that is 0xA0. `row` must start zeroed
// and be long enough.
void put_bits(std::vector<std::uint8_t>& row, std::size_t at, int bits, std::uint32_t v) {
  for (int b = bits - 1; b >= 0; --b, ++at)
    if ((v >> b) & 1) row[at / 8] |= std::uint8_t(0x80 >> (at % 8));
}

// `planes[page][c]`: the samples of channel c, row by row.
Bytes packed_tiff(const PackedLayout& l, int bits, std::uint32_t w, std::uint32_t h,
                  const std::vector<std::vector<std::vector<std::uint16_t>>>& planes) {
  TempDir dir;
  const auto path = dir.path / "p.tif";
  TIFF* tif = TIFFOpen(path.c_str(), l.big_endian ? "wb" : "wl");
  for (int p = 0; p < l.pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p % 2 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (l.lsb_first) TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    // With 2 or 4 samples the last is declared unassociated alpha, giving grey with alpha or RGBA.
    if (l.samples == 2 || l.samples == 4) {
      const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
    }
    // Tiles are 16 x 16, a size libtiff requires to be a multiple of 16; strips are 5 rows. At 37
    // x 21 that makes 3 x 2 tiles with partial edges, or 5 strips, the last of 1 row.
    const std::uint32_t bw = l.tiled ? 16 : w, bh = l.tiled ? 16 : 5;  // a block: a tile or a strip
    if (l.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, bw);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, bh);
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, bh);
    }
    // In planar files a block holds one sample a pixel; otherwise all samples interleave.
    const int per_block = l.planar ? 1 : l.samples;
    // Rows are padded to whole bytes. At 37 pixels, 3 samples and 5 bits that is 555 bits, rounded
    // to 70 bytes.
    const std::size_t row_bytes = (std::size_t{bw} * per_block * bits + 7) / 8;
    // Separate planes are written as their own full sets of blocks, plane by plane.
    for (int plane = 0; plane < (l.planar ? l.samples : 1); ++plane) {
      for (std::uint32_t y0 = 0; y0 < h; y0 += bh) {
        for (std::uint32_t x0 = 0; x0 < w; x0 += bw) {
          // Tiles are always written at full height, with rows past the picture left zero. Strips
          // are cut to the rows that remain.
          const std::uint32_t rows = l.tiled ? bh : std::min(bh, h - y0);
          std::vector<std::uint8_t> block(row_bytes * rows);
          for (std::uint32_t r = 0; r < rows && y0 + r < h; ++r) {
            std::vector<std::uint8_t> row(row_bytes);
            // Columns past the picture's right edge in an edge tile stay zero.
            for (std::uint32_t x = 0; x < bw && x0 + x < w; ++x)
              for (int k = 0; k < per_block; ++k) {
                const int c = l.planar ? plane : k;
                const std::uint16_t v = planes[p][c][std::size_t{y0 + r} * w + x0 + x];
                const std::size_t at = std::size_t{x} * per_block + k;
                // 16-bit samples are numbers in the host's order, which libtiff swaps for the file.
                if (bits == 16)
                  std::memcpy(&row[2 * at], &v, 2);
                else
                  put_bits(row, at * bits, bits, v & ((1u << bits) - 1));
              }
            std::copy(row.begin(), row.end(), block.begin() + r * row_bytes);
          }
          if (l.tiled) {
            // TIFFComputeTile turns the block's origin and plane into the tile number that
            // TIFFWriteEncodedTile expects. Odd pages are compressed by libtiff on the way.
            TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, std::uint16_t(plane)), block.data(),
                                 tmsize_t(block.size()));
          } else {
            // The strip number depends on the first row and, when planar, the plane.
            TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, std::uint16_t(plane)), block.data(),
                                  tmsize_t(block.size()));
          }
        }
      }
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
  return Bytes(chars.begin(), chars.end());
}

// Samples of every depth from 1 to 16 bits in every layout are stretched between
// their extremes as 16-bit samples are: with both ends present, each level is
// (v - lowest) * 255 / (highest - lowest), cut. Bilevel and 2-bit grey pages,
// drawn level for level (0/255, v × 85), land on the same levels.
TEST(TiffPicture, DrawsWholeNumberSamplesOfEveryDepthInEveryLayout) {
  // 37 x 21 is a multiple of neither 8 nor 16, so rows end inside a byte and edge tiles are
  // partial at most depths.
  const std::uint32_t w = 37, h = 21;
  const PackedLayout layouts[] = {
      {"grey in strips"},
      {"grey in tiles", 1, PHOTOMETRIC_MINISBLACK, false, true},
      {"grey, big-endian, low bit first", 1, PHOTOMETRIC_MINISBLACK, false, false, true, true},
      {"grey and alpha", 2},
      {"RGB together in strips", 3, PHOTOMETRIC_RGB},
      {"RGB together in tiles", 3, PHOTOMETRIC_RGB, false, true},
      {"RGB in planes, strips", 3, PHOTOMETRIC_RGB, true},
      {"RGBA in planes, tiles, big-endian", 4, PHOTOMETRIC_RGB, true, true, true},
      {"three grey pages", 1, PHOTOMETRIC_MINISBLACK, false, false, false, false, 3},
  };
  for (const PackedLayout& l : layouts) {
    // Every layout is tried at every depth from 1 to 16 bits: 9 layouts, 144 files.
    for (int bits = 1; bits <= 16; ++bits) {
      SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(bits) + " bits");
      const std::uint32_t top = (1u << bits) - 1;
      std::vector<std::vector<std::vector<std::uint16_t>>> planes(l.pages);
      for (int p = 0; p < l.pages; ++p)
        for (int c = 0; c < l.samples; ++c) planes[p].push_back(packed_values(std::size_t{w} * h, top, 7 * p + c));
      const Bytes file = packed_tiff(l, bits, w, h, planes);
      auto picture = read_tiff(span_of(file));
      ASSERT_TRUE(picture) << picture.error().text;
      EXPECT_EQ(picture->bit_depth, bits);
      // A multi-page file counts its pages as channels; a single page counts its samples.
      EXPECT_EQ(picture->channels, l.pages > 1 ? l.pages : l.samples);
      // Red, green, blue: the first three channels; one is grey; two leave blue at 0.
      const auto& shown = l.pages > 1 ? planes : std::vector<std::vector<std::vector<std::uint16_t>>>{planes[0]};
      std::vector<const std::vector<std::uint16_t>*> channels;
      for (const auto& page : shown)
        for (const auto& plane : page) channels.push_back(&plane);
      // Three pages: red, green and blue are the first plane of each page in turn.
      if (l.pages > 1) channels = {&planes[0][0], &planes[1][0], &planes[2][0]};
      // Bytes of grey and alpha go through the decoder's own drawing, which shows the grey.
      if (bits == 8 && l.samples == 2) channels.resize(1);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // Example at 5 bits: top is 31, so a sample of 16 is drawn 16 * 255 / 31, cut to 131.
        const auto level = [&](std::size_t c) { return int(std::uint32_t((*channels[c])[i]) * 255 / top); };
        // One channel repeats grey into green and blue. Two channels put the second into green and
        // leave blue 0. Alpha is expected opaque in every layout.
        const int expected[4] = {level(0), channels.size() > 1 ? level(1) : level(0),
                                 channels.size() > 2    ? level(2)
                                 : channels.size() == 1 ? level(0)
                                                        : 0,
                                 255};
        // Mismatches are counted rather than asserted one by one, so a wrong depth reports once
        // with the total.
        for (int c = 0; c < 4; ++c) wrong += picture->rgba[i * 4 + c] != expected[c];
      }
      EXPECT_EQ(wrong, 0u);
    }
  }

  // Signed 12-bit samples from -2048 to 2047 keep their order.
  PackedLayout signed_grey{"signed grey"};
  signed_grey.format = SAMPLEFORMAT_INT;
  // Samples 0 to 4095 written as raw 12-bit patterns; the file declares them signed.
  std::vector<std::uint16_t> values = packed_values(std::size_t{w} * h, 4095, 3);
  values[1] = 2048, values[2] = 2047;  // the two ends as two's complement
  const Bytes file = packed_tiff(signed_grey, 12, w, h, {{values}});
  auto picture = read_tiff(span_of(file));
  ASSERT_TRUE(picture) << picture.error().text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i] >= 2048 ? values[i] - 4096 : values[i];
    // -2048 maps to 0 and 2047 to 255. A sample of 0 lands at 2048 * 255 / 4095, cut to 127.
    ASSERT_EQ(picture->rgba[i * 4], (v + 2048) * 255 / 4095) << i;
  }
}

// What neither the stretch nor libtiff's conversion draws is refused with a message.
TEST(TiffPicture, RefusesSamplesNoReaderDraws) {
  const std::uint32_t w = 9, h = 4;
  // White-is-zero at 12 bits is a combination neither path draws, and the test requires the exact
  // refusal text.
  PackedLayout white{"white is zero", 1, PHOTOMETRIC_MINISWHITE};
  auto picture = read_tiff(span_of(packed_tiff(white, 12, w, h, {{packed_values(w * h, 4095, 1)}})));
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error().text,
            "No se puede dibujar esta imagen TIFF: muestras de 12 bits en un modo de color no admitido");
  // 16-bit white-is-zero libtiff's conversion draws, by each sample's high byte.
  const auto values = packed_values(w * h, 65535, 1);
  auto sixteen = read_tiff(span_of(packed_tiff(white, 16, w, h, {{values}})));
  ASSERT_TRUE(sixteen) << sixteen.error().text;
  std::vector<int> expected;
  // Example: a sample of 4660 has high byte 18 and is drawn 237.
  for (const std::uint16_t v : values) expected.push_back(255 - (v >> 8));
  EXPECT_EQ(channel(*sixteen, 1), expected);
}

TEST(TiffPicture, UnitsOfLength) {
  // Spaces are trimmed. The micro sign, its escaped form and Greek mu all mean micrometres, in any
  // letter case, as does the upper-case accented word.
  EXPECT_EQ(media::unit_to_micrometres(" \xC2\xB5m "), 1.0);
  EXPECT_EQ(media::unit_to_micrometres("\\u00B5M"), 1.0);
  EXPECT_EQ(media::unit_to_micrometres("\xCE\xBCm"), 1.0);
  EXPECT_EQ(media::unit_to_micrometres("NM"), 0.001);
  EXPECT_EQ(media::unit_to_micrometres("MICR\xC3\x93METRO"), 1.0);
  // A unit that is not a length gives no value rather than a factor.
  EXPECT_FALSE(media::unit_to_micrometres("pixel"));
}

// Pictures of every kind the writer chooses a colour type for, tall enough for many slices.
TEST(PngFast, DecodesToTheSamePixelsWhateverChannelsItKeeps) {
  const std::uint32_t w = 37, h = 301;
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      // Kind bit 0 makes green differ from red, so colour is needed. Kind bit 1 makes alpha vary,
      // so alpha is needed.
      const auto v = std::uint8_t((i * 7919) >> 3);
      rgba[i * 4] = v;
      rgba[i * 4 + 1] = kind & 1 ? std::uint8_t(v ^ 0x5a) : v;
      rgba[i * 4 + 2] = v;
      rgba[i * 4 + 3] = kind & 2 ? std::uint8_t(i % 256) : 255;
    }
    auto png = media::encode_png_fast(rgba, w, h);
    ASSERT_TRUE(png) << png.error();
    // Byte 25 is IHDR's colour type: 8 signature bytes, plus length, type, width and height of 4
    // each, plus 1 bit-depth byte. PNG types 0, 2, 4 and 6 are grey, RGB, grey with alpha and
    // RGBA.
    EXPECT_EQ((*png)[25], std::vector<int>({0, 2, 4, 6})[kind]) << "colour type";
    auto back = media::decode_picture({png->data(), png->size()});
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, w);
    EXPECT_EQ(back->pixels, rgba) << "kind " << kind;
  }
}

// A cancel stops the encoding of a picture on its way: it is asked for every
// megabyte of rows or so, not once for the whole picture.
TEST(PngFast, StopsWhenCancelled) {
  // 1024 x 1024 RGBA is 4 MiB, so the cancel callback should be asked at least four times.
  const std::uint32_t w = 1024, h = 1024;
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 2654435761u >> 24);
  std::atomic<int> asked{0};
  // The callback counts its calls and always answers "not cancelled", through the comma
  // expression.
  ASSERT_TRUE(media::encode_png_fast(rgba, w, h, [&] { return ++asked, false; }));
  EXPECT_GE(asked.load(), 4) << "a 4 MB picture in pieces of a megabyte";
  // A callback that always cancels stops the encoding with the message "Cancelado".
  auto stopped = media::encode_png_fast(rgba, w, h, [] { return true; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Cancelado");
}

// Peak signal-to-noise over colour bytes only, skipping every fourth (alpha) byte: 10 · log10(255²
// / mean squared error). A mean error of 16 gives about 36.1. Identical inputs return 99.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255 / (sum / n));
}

// As the page's encodeHeader does.
std::vector<std::uint8_t> from_base64(const std::string& text) {
  const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  // Six bits are added per letter, and a byte is emitted whenever eight or more are waiting;
  // decoding stops at the first '='. "TQ==" gives 19 then 16, and 1232 >> 4 is 77, 'M'.
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | std::uint32_t(abc.find(c));
    if ((count += 6) >= 8) out.push_back(std::uint8_t(bits >> (count -= 8)));
  }
  return out;
}

TEST(ResampleRegion, ATileAtItsOwnSizeOnWholePixelsIsTheSourcePixels) {
  media::Rgba picture{7, 5, std::vector<std::uint8_t>(7 * 5 * 4)};
  // A position-dependent pattern, so a copy from the wrong offset shows.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = std::uint8_t(i * 37 + 11);
  const struct {
    media::Region region;
  } cases[] = {{{0, 0, 7, 5}}, {{2, 1, 3, 2}}, {{4, 3, 3, 2}}, {{6, 4, 1, 1}}, {{0, 4, 7, 1}}};
  for (const auto& c : cases) {
    const auto w = static_cast<std::uint32_t>(c.region.w), h = static_cast<std::uint32_t>(c.region.h);
    const auto out = media::resample_region(picture, c.region, w, h);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w * 4; ++x)
        expected.push_back(picture.pixels[((std::size_t(c.region.y) + y) * 7 + std::size_t(c.region.x)) * 4 + x]);
    EXPECT_EQ(out, expected) << c.region.x << "," << c.region.y << " " << w << "x" << h;
  }
}

TEST(PixelCommands, ImportsAFileByItsChosenPathAndPreparesWholePicturesTilesAndCrops) {
  PixelsHarness h;
  const std::uint32_t w = 2400, hgt = 1600;
  std::vector<std::uint16_t> plane(std::size_t{w} * hgt);
  for (std::uint32_t y = 0; y < hgt; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      plane[std::size_t{y} * w + x] = std::uint16_t(1000 + 20 * ((x / 40 + y / 40) % 2) * 100 + x);
  const auto file = h.home.path / "campo 1.tif";
  write_file(file, tiff_of<std::uint16_t>({w, hgt}, {plane}));

  const Json args = {
      {"root", h.root}, {"project", "p_1"}, {"image", "img_a"}, {"path", file.string()}, {"job", "import_1"}};
  // The path has not been granted yet, so the import must be refused naming the file.
  Answer refused = h.call("import_image", args);
  ASSERT_EQ(refused.kind, Answer::Kind::error);
  EXPECT_NE(refused.error.find("Archivo no autorizado"), std::string::npos) << refused.error;

  h.grants.record(file);
  Answer imported = h.call("import_image", args, std::chrono::minutes(2));
  ASSERT_EQ(imported.kind, Answer::Kind::json) << imported.error;
  EXPECT_EQ(imported.value["width"], w);
  EXPECT_EQ(imported.value["height"], hgt);
  EXPECT_EQ(imported.value["bitDepth"], 16);
  EXPECT_EQ(imported.value["channels"], 1);
  EXPECT_FALSE(imported.value.contains("channelNames"));
  // A thumbnail of the same picture, its longer side 320 px, and the steps' shares told on the way.
  const auto thumb_png = from_base64(imported.value["thumbnail"].get<std::string>());
  auto thumb = media::decode_picture({thumb_png.data(), thumb_png.size()});
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width, 320u);
  // The longer side, 2400, becomes 320, so 1600 becomes 1600 * 320 / 2400 = 213.3, cut to 213.
  EXPECT_EQ(thumb->height, 213u);
  std::vector<double> shares;
  for (const auto& [event, payload] : h.events_sent()) {
    ASSERT_EQ(event, "pixels-progress");
    EXPECT_EQ(payload["job"], "import_1");
    EXPECT_EQ(payload["image"], "img_a");
    shares.push_back(payload["share"].get<double>());
  }
  // Every event sent during the import must be a progress event for this job and image, with
  // exactly these three shares in order.
  EXPECT_EQ(shares, (std::vector<double>{0.1, 0.5, 0.85}));

  Answer stored = h.call("read_image", {{"root", h.root}, {"project", "p_1"}, {"image", "img_a"}});
  ASSERT_EQ(stored.kind, Answer::Kind::bytes);
  auto picture = media::decode_picture({stored.bytes.data(), stored.bytes.size()});
  ASSERT_TRUE(picture);
  auto direct = read_tiff(span_of(tiff_of<std::uint16_t>({w, hgt}, {plane})));
  ASSERT_TRUE(direct);
  // The stored PNG holds the same pixels that read_tiff draws from the source, so storing adds no
  // loss.
  EXPECT_EQ(picture->pixels, direct->rgba);

  struct Case {
    const char* name;
    Json extra;
    std::uint32_t width, height;
    media::Region source;
  };
  // 2400 x 1600 scaled to a longer side of 1536 gives 1536 x 1024. The tile ends at x 864 + 1536 =
  // 2400 and y 64 + 1536 = 1600, both edges. The 10-pixel box centred at 1200 grows by 0.25 × 10
  // on each side to 15 pixels starting at 1197.5.
  const Case cases[] = {
      {"whole, scaled", {{"maxSide", 1536}}, 1536, 1024, {0, 0, double(w), double(hgt)}},
      {"tile at the bottom right edge, full size",
       {{"maxSide", 1536}, {"region", {{"x", 864}, {"y", 64}, {"w", 1536}, {"h", 1536}}}},
       1536,
       1536,
       {864, 64, 1536, 1536}},
      {"crop, enlarged",
       {{"box", {{"x", 0.5}, {"y", 0.5}, {"w", 10.0 / w}, {"h", 10.0 / hgt}}}, {"pad", 0.25}, {"max", 160}},
       60,
       60,
       {1197.5, 797.5, 15, 15}},
  };
  for (const Case& c : cases) {
    Json call = {{"root", h.root}, {"project", "p_1"}, {"image", "img_a"}, {"quality", 0.92}};
    // Each case's arguments are merged over the common ones.
    call.update(c.extra);
    Answer jpeg = h.call("prepare_picture", call);
    ASSERT_EQ(jpeg.kind, Answer::Kind::bytes) << c.name << ": " << jpeg.error;
    auto sent = media::decode_picture({jpeg.bytes.data(), jpeg.bytes.size()});
    ASSERT_TRUE(sent) << c.name;
    EXPECT_EQ(sent->width, c.width) << c.name;
    EXPECT_EQ(sent->height, c.height) << c.name;
    const auto reference = media::resample_region(*picture, c.source, c.width, c.height);
    // JPEG at quality 0.92 is lossy, so closeness is measured by PSNR against an exact resample
    // rather than by equality.
    EXPECT_GT(psnr(sent->pixels, reference), 35) << c.name;
  }

  // The cancel is recorded before any call with job run_1 starts, and the later call still finds
  // it.
  h.call("pixels_cancel", {{"job", "run_1"}});
  Answer cancelled =
      h.call("prepare_picture",
             {{"root", h.root}, {"project", "p_1"}, {"image", "img_a"}, {"quality", 0.92}, {"job", "run_1"}});
  EXPECT_EQ(cancelled.error, "Cancelado");
  // 2000 + 1536 exceeds the width of 2400, so the region is refused.
  Answer outside = h.call("prepare_picture", {{"root", h.root},
                                              {"project", "p_1"},
                                              {"image", "img_a"},
                                              {"quality", 0.92},
                                              {"region", {{"x", 2000}, {"y", 0}, {"w", 1536}, {"h", 10}}}});
  EXPECT_EQ(outside.error, "Región inválida");
}

TEST(PixelCommands, ImportsSentBytesAndLeavesWebViewFormatsToThePage) {
  PixelsHarness h;
  std::vector<std::uint8_t> rgb(6 * 4 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 11);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"x-root", encoded(h.root)}, {"x-project", "p_1"}, {"x-image", "img_b"}, {"x-name", "foto.tif"}};
  Answer imported = h.call_raw(
      "import_image", tiff_of<std::uint8_t>({6, 4, 8, 3, SAMPLEFORMAT_UINT, false, PHOTOMETRIC_RGB}, {rgb}), headers);
  ASSERT_EQ(imported.kind, Answer::Kind::json) << imported.error;
  EXPECT_EQ(imported.value["bitDepth"], 8);
  EXPECT_EQ(imported.value["channels"], 3);

  // Only the two-letter BMP magic with zeros after it. The import refuses it with the FALLBACK
  // prefix that leaves decoding to the page.
  Bytes bmp(64, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  auto bmp_headers = headers;
  // Entry 3 is x-name, renamed so the bytes are sent as a .bmp.
  bmp_headers[3].second = "foto.bmp";
  Answer left = h.call_raw("import_image", bmp, bmp_headers);
  ASSERT_EQ(left.kind, Answer::Kind::error);
  EXPECT_EQ(left.error.rfind("FALLBACK: ", 0), 0u) << left.error;
}

// Bytes this process has read so far (read(2) and its kin), from /proc/self/io.
std::uint64_t bytes_read_so_far() {
  // rchar counts bytes passed through read and its kin, page cache included, so a sparse file's
  // zeros would count too. Without the file, or without the key, this returns 0.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

TEST(PixelCommands, APictureOverTheLimitIsRefusedBeforeItIsRead) {
  PixelsHarness h;
  const auto file = h.home.path / "lámina entera.tif";
  { std::ofstream(file).put('\0'); }
  // Sparse: 300 MiB on paper, no blocks on the disk.
  std::filesystem::resize_file(file, std::uint64_t{300} << 20);
  // The file is granted so that only its size, not its path, can refuse it.
  h.grants.record(file);
  const Json args = {{"root", h.root}, {"project", "p_1"}, {"image", "img_big"}, {"path", file.string()}};
  const std::uint64_t before = bytes_read_so_far();
  Answer refused = h.call("import_image", args);
  // Counts everything the whole process read during the call, so the bound below is generous.
  const std::uint64_t read = bytes_read_so_far() - before;
  ASSERT_EQ(refused.kind, Answer::Kind::error);
  // 300 MiB is over the 256 MB limit.
  EXPECT_EQ(refused.error, "El archivo pesa 300 MB; se admiten hasta 256 MB");
  // Reading less than 1 MiB of a 300 MiB file shows the refusal came from its size alone.
  EXPECT_LT(read, std::uint64_t{1} << 20) << "the picture was read before it was refused";
  // Nothing was stored under img_big, so reading it back fails.
  EXPECT_EQ(h.call("read_image", {{"root", h.root}, {"project", "p_1"}, {"image", "img_big"}}).kind,
            Answer::Kind::error);
}

}  // namespace
}  // namespace vireta::testing
