/*
 * Tests the RAW path at three levels: raw_extension picks the decoder hint from a file name,
 * develop_raw turns RAW bytes into PNG bytes through a temporary file in a given directory, and
 * the decode_raw handler does the same through MediaHarness after checking its body and name.
 * make_dng builds the in-memory input that both develop and decode tests rely on.
 */
#include "media/internal/raw_develop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media_harness.h"

namespace vireta::media {
namespace {

using vireta::testing::MediaHarness;
using vireta::testing::TempDir;

// A minimal uncompressed DNG: one 16-bit RGGB Bayer strip, identity colour
// matrix, neutral white balance. The scene is a left-to-right ramp with a
// brighter square so that development has something to show.
Bytes make_dng(std::uint32_t width, std::uint32_t height) {
  // Layout is an 8-byte header, the directory at offset 8, then out-of-line values, then the pixel
  // strip.
  Bytes out;
  // Low byte first, matching the 'II' byte-order mark written below.
  auto put16 = [&out](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  struct Entry {
    unsigned tag, type;
    std::uint32_t count;
    Bytes data;  // already little-endian
  };
  // Packs each value into `size` bytes, low first; le({16}, 2) gives {16, 0}.
  auto le = [](std::initializer_list<std::uint32_t> values, int size) {
    Bytes b;
    for (auto v : values)
      for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
  };
  auto ascii = [](const char* s) { return Bytes(s, s + std::strlen(s) + 1); };
  // Two bytes per sample, so 64x48 gives 6144.
  const std::uint32_t strip_bytes = width * height * 2;
  std::vector<Entry> entries = {
      {254, 4, 1, le({0}, 4)},
      {256, 4, 1, le({width}, 4)},
      {257, 4, 1, le({height}, 4)},
      {258, 3, 1, le({16}, 2)},
      {259, 3, 1, le({1}, 2)},
      {262, 3, 1, le({32803}, 2)},
      {271, 2, 8, ascii("TestCam")},
      {272, 2, 5, ascii("DNG1")},
      {273, 4, 1, {}},  // strip offset, filled below
      {277, 3, 1, le({1}, 2)},
      {278, 4, 1, le({height}, 4)},
      {279, 4, 1, le({strip_bytes}, 4)},
      {284, 3, 1, le({1}, 2)},
      {33421, 3, 2, le({2, 2}, 2)},
      {33422, 1, 4, {0, 1, 1, 2}},
      {50706, 1, 4, {1, 4, 0, 0}},
      {50708, 2, 13, ascii("TestCam DNG1")},
      {50717, 4, 1, le({4095}, 4)},
      {50721, 10, 9, le({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}, 4)},
      {50728, 5, 3, le({1, 1, 1, 1, 1, 1}, 4)},
      {50778, 3, 1, le({21}, 2)},
  };
  // 2-byte entry count, 12 bytes per entry, 4-byte next-directory offset; 21 entries give 2 + 252
  // + 4 = 258.
  const std::uint32_t ifd_size = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  // Offset where the strip starts: values longer than four bytes are padded to even length, giving
  // 8 + 6 + 14 + 72 + 24 = 124 extra bytes, so the strip sits at 8 + 258 + 124 = 390.
  std::uint32_t extra = 8 + ifd_size;
  for (auto& e : entries)
    if (e.data.size() > 4) extra += static_cast<std::uint32_t>(e.data.size() + (e.data.size() & 1));
  // Filled before writing; the entry stays four bytes and inline, so setting it leaves `extra`
  // unchanged.
  entries[8].data = le({extra}, 4);

  out.insert(out.end(), {'I', 'I'});
  put16(42);
  put32(8);
  put16(static_cast<unsigned>(entries.size()));
  // Advances by the same padded sizes, in the same order, as the `extra` sum, so the last value
  // ends at the strip offset.
  std::uint32_t next = 8 + ifd_size;
  Bytes blobs;
  for (const auto& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(e.count);
    // Values of four bytes or fewer go inside the entry, zero-padded to four.
    if (e.data.size() <= 4) {
      Bytes v = e.data;
      v.resize(4, 0);
      out.insert(out.end(), v.begin(), v.end());
    } else {
      put32(next);
      blobs.insert(blobs.end(), e.data.begin(), e.data.end());
      if (e.data.size() & 1) blobs.push_back(0);
      next += static_cast<std::uint32_t>(e.data.size() + (e.data.size() & 1));
    }
  }
  // A zero next-directory offset ends the chain.
  put32(0);
  out.insert(out.end(), blobs.begin(), blobs.end());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Strictly inside the second quarter on both axes; for 64x48 that is x 17..31 and y 13..23.
      const bool square = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
      // Ramp values: x = 2 gives 293, x = 60 gives 200 + 180000 / 64 = 3012.
      put16(square ? 3800 : 200 + 3000 * x / width);
    }
  }
  return out;
}

TEST(RawExtension, LowerCasedTextAfterTheLastDot) {
  const struct {
    const char* name;
    const char* ext;
  } cases[] = {
      {"imagen.raw", "raw"}, {"IMG_0001.CR2", "cr2"}, {"a.b.NeF", "nef"},      {"sinpunto", "raw"}, {".oculto", "raw"},
      {"", "raw"},           {"dir.x/foto", "raw"},   {"dir/foto.DNG", "dng"},
  };
  // Cases with no dot, a leading dot, or a dot only in a directory fall back to "raw".
  for (const auto& c : cases) EXPECT_EQ(raw_extension(c.name), c.ext) << c.name;
}

TEST(DevelopRaw, UnknownBytesFailWithTheDecoderTextAndLeaveNoFile) {
  TempDir dir;
  std::filesystem::path seen;
  // The callback sees the temporary input path; it must carry the extension and lie in `dir`,
  // which must be empty again after the failure.
  auto png = develop_raw(Bytes(4096, 0x5A), "cr2", dir.path, [&seen](const auto& p) { seen = p; });
  ASSERT_FALSE(png);
  EXPECT_TRUE(png.error().starts_with("No se pudo revelar el RAW (")) << png.error();
  EXPECT_TRUE(png.error().ends_with("). Formato no soportado o archivo dañado.")) << png.error();
  // The parentheses must hold non-empty decoder text.
  EXPECT_GT(png.error().size(), std::strlen("No se pudo revelar el RAW (). Formato no soportado o archivo dañado."));
  EXPECT_EQ(seen.extension(), ".cr2");
  EXPECT_EQ(seen.parent_path(), dir.path);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));

  // A missing directory gives the system's text for a missing path.
  auto missing_dir = develop_raw(Bytes(10, 1), "raw", dir.path / "no-existe");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error(), "No such file or directory");
}

TEST(DevelopRaw, DevelopsADngToAFullSizeRgbPng) {
  TempDir dir;
  auto png = develop_raw(make_dng(64, 48), "dng", dir.path);
  ASSERT_TRUE(png) << png.error();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  vireta::testing::write_file(dir.path / "out.png", *png);
  std::vector<std::uint8_t> left, right;
  // Row 40 lies below the square, so x = 2 (bytes 6..8) and x = 60 (bytes 180..182) sample only
  // the ramp.
  auto header = read_png_rows(dir.path / "out.png", [&](const PngHeader&, std::uint32_t y, const std::uint8_t* row) {
    if (y == 40) {
      left.assign(row + 3 * 2, row + 3 * 3);
      right.assign(row + 3 * 60, row + 3 * 61);
    }
  });
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->width, 64u);
  EXPECT_EQ(header->height, 48u);
  EXPECT_EQ(header->bit_depth, 8);
  EXPECT_EQ(header->channels, 3);
  ASSERT_EQ(left.size(), 3u);
  // Compares the green byte of each pixel.
  EXPECT_LT(left[1], right[1]) << "the ramp brightens to the right";
}

TEST(DecodeRaw, ChecksTheBodyFirstAndAnswersPngBytes) {
  MediaHarness h;
  // A call without a binary body is rejected before any name handling.
  const Answer json = h.call("decode_raw", {{"x-name", "a.cr2"}});
  EXPECT_EQ(json.error, "Se esperaba un cuerpo binario");

  const Answer garbage = h.call_raw("decode_raw", Bytes{1, 2, 3}, {{"x-name", "foto.CR2"}});
  ASSERT_EQ(garbage.kind, Answer::Kind::error);
  EXPECT_TRUE(garbage.error.starts_with("No se pudo revelar el RAW (")) << garbage.error;

  // The "%00" turns into a NUL and is refused even for a valid DNG.
  const Answer nul = h.call_raw("decode_raw", make_dng(32, 32), {{"x-name", "foto.dng%00.txt"}});
  EXPECT_EQ(nul.error, "Ruta inválida: contiene un carácter nulo");

  const Answer empty = h.call_raw("decode_raw", Bytes{}, {{"x-name", "\xC3\xB1.dng"}});  // undecodable name: default
  ASSERT_EQ(empty.kind, Answer::Kind::error);
  EXPECT_TRUE(empty.error.starts_with("No se pudo revelar el RAW (")) << empty.error;

  // With no name header the default hint is used and the DNG still develops.
  const Answer ok = h.call_raw("decode_raw", make_dng(32, 32));
  ASSERT_EQ(ok.kind, Answer::Kind::bytes) << ok.error;
  ASSERT_GT(ok.bytes.size(), 8u);
  // The eight-byte PNG signature.
  EXPECT_EQ(Bytes(ok.bytes.begin(), ok.bytes.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

}  // namespace
}  // namespace vireta::media
