// Small files that declare far more than they hold: a PNG chunk whose length
// says gigabytes, JPEGs whose decoding needs more than the pixel budget. Each
// is refused from what it declares, before anything is allocated for it, and
// the refusal is final: only bytes the decoders cannot read go to the page.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/internal/label_mask.h"
#include "media/internal/picture_codecs.h"
#include "media/internal/png_io.h"
#include "media_harness.h"

namespace vireta::testing {
namespace {

void put_be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void add_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Signature and the header of a `side` x `side` 8-bit grey picture.
Bytes png_start(std::uint32_t side) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put_be32(ihdr, side);
  put_be32(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  add_chunk(png, "IHDR", ihdr);
  return png;
}

// A chunk header whose length says `length`, and the file ends soon after it.
Bytes png_cut_in(const char* type, std::uint32_t length, std::size_t size) {
  Bytes png = png_start(64);
  put_be32(png, length);
  png.insert(png.end(), type, type + 4);
  png.resize(size, 0);
  return png;
}

Bytes deflated(const Bytes& raw) {
  Bytes out(compressBound(static_cast<uLong>(raw.size())));
  uLongf size = out.size();
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// A 4 x 4 grey picture carrying a compressed text that inflates to `text_bytes`.
Bytes png_with_text(std::size_t text_bytes) {
  Bytes png = png_start(4);
  Bytes ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const Bytes text = deflated(Bytes(text_bytes, 'a'));
  ztxt.insert(ztxt.end(), text.begin(), text.end());
  add_chunk(png, "zTXt", ztxt);
  add_chunk(png, "IDAT", deflated(Bytes(4 * 5, 0)));
  add_chunk(png, "IEND", {});
  return png;
}

// libpng's allocations, through its own hook: the largest asked for, and those
// above a bound refused (so that a test of the old behaviour stays cheap).
struct Allocations {
  std::size_t largest = 0;
  static constexpr std::size_t kRefusedOver = std::size_t{64} << 20;
};

png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
  auto* a = static_cast<Allocations*>(png_get_mem_ptr(png));
  a->largest = std::max<std::size_t>(a->largest, size);
  return size > Allocations::kRefusedOver ? nullptr : std::malloc(size);
}

void counted_free(png_structp, png_voidp p) { std::free(p); }

void keep_message(png_structp png, png_const_charp msg) {
  std::snprintf(static_cast<char*>(png_get_error_ptr(png)), 256, "%s", msg);
  png_longjmp(png, 1);
}

void no_warning(png_structp, png_const_charp) {}

struct PlainSource {
  const Bytes* bytes;
  std::size_t at = 0;
};

void plain_read(png_structp png, png_bytep out, std::size_t size) {
  auto* src = static_cast<PlainSource*>(png_get_io_ptr(png));
  if (size > src->bytes->size() - src->at) png_error(png, "end of input");
  std::memcpy(out, src->bytes->data() + src->at, size);
  src->at += size;
}

// Reads the picture's chunks up to its pixels with libpng, through `input` or,
// without one, through a plain reader; libpng's message, empty when it read them.
std::string read_info(const Bytes& png, Allocations& allocations, media::PngInput* input) {
  char message[256] = "";
  PlainSource plain{&png};
  png_structp p = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, message, keep_message, no_warning, &allocations,
                                           counted_malloc, counted_free);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return message;
  }
  if (input) {
    input->attach(p);
  } else {
    png_set_read_fn(p, &plain, plain_read);
  }
  png_read_info(p, info);
  png_destroy_read_struct(&p, &info, nullptr);
  return message;
}

const std::string kChunkOf2GiB =
    "El archivo PNG está dañado: un bloque declara 2 GB de datos en un archivo de 49 bytes";

TEST(PictureRefusals, APngChunkIsNeverAllocatedBeyondWhatTheInputHolds) {
  // Signature, a 64 x 64 grey header, and a zTXt whose length says 0x7FFFFFFF: 49 bytes.
  const Bytes bomb = png_cut_in("zTXt", 0x7FFFFFFF, 49);
  ASSERT_EQ(bomb.size(), 49u);
  {
    // libpng itself asks for the whole declared length before reading a byte of it.
    Allocations plain;
    read_info(bomb, plain, nullptr);
    EXPECT_GE(plain.largest, std::size_t{0x7FFFFFFF});
  }
  {
    Allocations guarded;
    media::PngInput input({bomb.data(), bomb.size()});
    EXPECT_EQ(read_info(bomb, guarded, &input), kChunkOf2GiB);
    EXPECT_EQ(input.overlong(), kChunkOf2GiB);
    EXPECT_LT(guarded.largest, std::size_t{1} << 20);
  }
  {
    // Read from a file, the file's size bounds it the same way.
    TempDir dir;
    write_file(dir.path / "bomba.png", bomb);
    std::FILE* file = std::fopen((dir.path / "bomba.png").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Allocations guarded;
    media::PngInput input(file, bomb.size());
    EXPECT_EQ(read_info(bomb, guarded, &input), kChunkOf2GiB);
    EXPECT_LT(guarded.largest, std::size_t{1} << 20);
    std::fclose(file);
  }
  {
    // Texts are skipped unread: a compressed one is never inflated.
    const Bytes texted = png_with_text(std::size_t{4} << 20);
    EXPECT_LT(texted.size(), 16000u);
    Allocations plain, guarded;
    EXPECT_EQ(read_info(texted, plain, nullptr), "");
    EXPECT_GE(plain.largest, std::size_t{4} << 20);
    media::PngInput input({texted.data(), texted.size()});
    EXPECT_EQ(read_info(texted, guarded, &input), "");
    EXPECT_LT(guarded.largest, std::size_t{1} << 20);
    auto picture = media::decode_picture({texted.data(), texted.size()});
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 4u);
  }
}

struct RefusalHarness : PixelsHarness {
  Answer import(const Bytes& bytes, const std::string& name) {
    return call_raw("import_image", bytes,
                    {{"x-root", encoded(root)},
                     {"x-project", "p_1"},
                     {"x-image", "img_a"},
                     {"x-name", encoded(name)},
                     {"x-job", "import_1"}});
  }
};

enum class Scans { baseline, progressive, separate };

// An 16 x 16 grey-blue JPEG whose frame header is rewritten to declare `width` x
// `height`; chroma at full resolution (4:4:4) or halved both ways (4:2:0).
Bytes jpeg_declaring(std::uint16_t width, std::uint16_t height, Scans scans, bool full_chroma) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  if (full_chroma) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  // Each component in a scan of its own: sequential, yet read like a progressive one.
  jpeg_scan_info separate[3] = {};
  for (int i = 0; i < 3; ++i) {
    separate[i].comps_in_scan = 1;
    separate[i].component_index[0] = i;
    separate[i].Se = 63;
  }
  if (scans == Scans::progressive) jpeg_simple_progression(&c);
  if (scans == Scans::separate) c.scan_info = separate, c.num_scans = 3;
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(16 * 3);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i % 3 == 2 ? 200 : 90 + i);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes b(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  for (std::size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1 || b[i + 1] == 0xC2)) {
      b[i + 5] = std::uint8_t(height >> 8), b[i + 6] = std::uint8_t(height);
      b[i + 7] = std::uint8_t(width >> 8), b[i + 8] = std::uint8_t(width);
      break;
    }
  }
  return b;
}

TEST(PictureRefusals, RefusalsForSizeOrDeclaredLengthsAreFinalAndCountedAsTheDecoderHolds) {
  RefusalHarness h;
  TempDir dir;
  const std::string kNeeds17 = "La imagen necesita 1,7 GB de memoria para leerse; se admiten hasta 1 GB";
  const struct {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"bomba.png", png_cut_in("zTXt", 0x7FFFFFFF, 49), kChunkOf2GiB},
      {"exif.png", png_cut_in("eXIf", 100u << 20, 80),
       "El archivo PNG está dañado: un bloque declara 100 MB de datos en un archivo de 80 bytes"},
      // 16384 x 10922 is 716 MB of RGBA; read in several scans, libjpeg also keeps
      // every coefficient: 3 bytes a pixel more with halved chroma, 6 with full.
      {"progresiva.jpg", jpeg_declaring(16384, 10922, Scans::progressive, false),
       "La imagen necesita 1,2 GB de memoria para leerse; se admiten hasta 1 GB"},
      {"progresiva444.jpg", jpeg_declaring(16384, 10922, Scans::progressive, true), kNeeds17},
      {"por_canales.jpg", jpeg_declaring(16384, 10922, Scans::separate, true), kNeeds17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.bytes.size(), 1024u);
    const Answer refused = h.import(c.bytes, c.name);
    ASSERT_EQ(refused.kind, Answer::Kind::error);
    // Not handed back to the page: the refusal stands.
    EXPECT_EQ(refused.error, c.error);
    const auto decoded = media::decode_picture({c.bytes.data(), c.bytes.size()});
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
    // A size the header check finds, as the decoder counts it.
    const auto header = media::check_picture_header({c.bytes.data(), c.bytes.size()});
    EXPECT_EQ(header ? std::string() : header.error(), c.error.starts_with("La imagen") ? c.error : std::string());
  }
  // A label mask read from its file is bounded the same way.
  write_file(dir.path / "mascara_cp_masks.png", cases[0].bytes);
  const auto mask = media::mask_to_boxes(dir.path / "mascara_cp_masks.png");
  ASSERT_FALSE(mask);
  EXPECT_EQ(mask.error(), kChunkOf2GiB);

  // What the decoders cannot read still goes to the page, which may: pixel data cut
  // short, a JPEG that ends before its first scan.
  Bytes cut_pixels = png_start(64);
  put_be32(cut_pixels, 5000);
  cut_pixels.insert(cut_pixels.end(), {'I', 'D', 'A', 'T', 0x78, 0x9c});
  Bytes no_scan = jpeg_declaring(16, 16, Scans::baseline, false);
  for (std::size_t i = 2; i + 1 < no_scan.size(); ++i) {
    if (no_scan[i] == 0xFF && no_scan[i + 1] == 0xDA) {
      no_scan.resize(i);
      break;
    }
  }
  for (const auto& [name, bytes] : {std::pair{"cortada.png", cut_pixels}, std::pair{"sin_barrido.jpg", no_scan}}) {
    SCOPED_TRACE(name);
    const Answer left = h.import(bytes, name);
    ASSERT_EQ(left.kind, Answer::Kind::error);
    EXPECT_TRUE(left.error.starts_with("FALLBACK: ")) << left.error;
  }

  // The header check counts what the decoder holds, to the byte.
  const struct {
    const char* name;
    Bytes bytes;
  } readable[] = {
      {"baseline", jpeg_declaring(16, 16, Scans::baseline, false)},
      {"progressive", jpeg_declaring(16, 16, Scans::progressive, false)},
      {"progressive 4:4:4", jpeg_declaring(16, 16, Scans::progressive, true)},
      {"separate scans", jpeg_declaring(16, 16, Scans::separate, true)},
      {"16-bit PNG", gray_png({{1, 2, 3}, {4, 5, 60000}}, 16)},
  };
  for (const auto& r : readable) {
    SCOPED_TRACE(r.name);
    std::uint64_t held = 0;
    media::DecodeWatch watch;
    watch.holding = [&](std::uint64_t bytes) { held = bytes; };
    auto picture = media::decode_picture({r.bytes.data(), r.bytes.size()}, watch);
    ASSERT_TRUE(picture) << picture.error();
    const auto header = media::check_picture_header({r.bytes.data(), r.bytes.size()});
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->working, held);
    EXPECT_EQ(header->width, picture->width);
  }
}

}  // namespace
}  // namespace vireta::testing
