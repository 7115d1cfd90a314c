// Hostile pictures: sizes declared far beyond what the web view draws or the
// memory holds, TIFF directories that make a small file weigh gigabytes, long
// descriptions, and a cancel that must stop a decode on its way.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "lib/text.h"
#include "media/internal/picture_codecs.h"
#include "media/internal/tiff_picture.h"
#include "media_harness.h"
#include "storage/storage_commands.h"

namespace vireta::testing {
namespace {

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

struct Entry {
  std::uint16_t tag, type;
  std::uint32_t count;
  std::uint32_t value;  // or the offset of the values
};

struct TiffPage {
  std::uint32_t width = 4, height = 4, bits = 8, samples = 1, rows_per_strip = 4;
  Bytes pixels;                          // as stored, strips one after the other
  std::string description;               // none when empty
  std::vector<Entry> extra;              // tags after the picture's own, in tag order
  Bytes block;                           // a block of values the extra tags may point at (offset: block_at)
  std::uint32_t strip_offset_shift = 0;  // moves the strips past the file's end
};

// A little-endian TIFF of one uncompressed page: header, directory, then the
// strip tables, the description, the shared block and the pixels.
Bytes tiff_page(const TiffPage& p, std::uint32_t* block_at = nullptr) {
  const std::uint32_t strips = (p.height + p.rows_per_strip - 1) / p.rows_per_strip;
  const std::size_t entries = 10 + (p.description.empty() ? 0 : 1) + p.extra.size();
  std::uint32_t at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries) + 4;
  const std::uint32_t offsets_at = at;
  at += 4 * strips;
  const std::uint32_t counts_at = at;
  at += 4 * strips;
  const std::uint32_t description_at = at;
  at += static_cast<std::uint32_t>(p.description.size() + 1);
  const std::uint32_t shared_at = at;
  at += static_cast<std::uint32_t>(p.block.size());
  const std::uint32_t pixels_at = at;
  if (block_at) *block_at = shared_at;
  const std::uint32_t row = (p.width * p.samples * p.bits + 7) / 8;

  std::vector<Entry> all = {{256, 4, 1, p.width},
                            {257, 4, 1, p.height},
                            {258, 3, 1, p.bits},
                            {259, 3, 1, 1},
                            {262, 3, 1, p.samples == 3 ? 2u : 1u}};
  if (!p.description.empty())
    all.push_back({270, 2, static_cast<std::uint32_t>(p.description.size() + 1), description_at});
  const std::vector<Entry> rest = {{273, 4, strips, strips == 1 ? pixels_at + p.strip_offset_shift : offsets_at},
                                   {277, 3, 1, p.samples},
                                   {278, 4, 1, p.rows_per_strip},
                                   {279, 4, strips, strips == 1 ? row * p.rows_per_strip : counts_at},
                                   {284, 3, 1, 1}};
  all.insert(all.end(), rest.begin(), rest.end());
  all.insert(all.end(), p.extra.begin(), p.extra.end());

  Bytes b(pixels_at, 0);
  b[0] = b[1] = 'I';
  put16(b, 2, 42);
  put32(b, 4, 8);
  put16(b, 8, static_cast<std::uint32_t>(all.size()));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::size_t e = 10 + 12 * i;
    put16(b, e, all[i].tag);
    put16(b, e + 2, all[i].type);
    put32(b, e + 4, all[i].count);
    put32(b, e + 8, all[i].value);
  }
  for (std::uint32_t s = 0; s < strips && strips > 1; ++s) {
    const std::uint32_t rows = std::min(p.rows_per_strip, p.height - s * p.rows_per_strip);
    put32(b, offsets_at + 4 * s, pixels_at + p.strip_offset_shift + s * p.rows_per_strip * row);
    put32(b, counts_at + 4 * s, rows * row);
  }
  std::copy(p.description.begin(), p.description.end(), b.begin() + description_at);
  std::copy(p.block.begin(), p.block.end(), b.begin() + shared_at);
  b.insert(b.end(), p.pixels.begin(), p.pixels.end());
  return b;
}

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(n >> (8 * i)));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(crc >> (8 * i)));
}

// A PNG whose header declares `width` x `height` RGBA and whose data is one
// short deflate stream: under a hundred bytes.
Bytes png_declaring(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr(13, 0);
  for (int i = 0; i < 4; ++i)
    ihdr[i] = std::uint8_t(width >> (24 - 8 * i)), ihdr[4 + i] = std::uint8_t(height >> (24 - 8 * i));
  ihdr[8] = 8;
  ihdr[9] = 6;
  png_chunk(png, "IHDR", ihdr);
  Bytes zeros(64, 0), deflated(128);
  uLongf size = deflated.size();
  compress(deflated.data(), &size, zeros.data(), zeros.size());
  deflated.resize(size);
  png_chunk(png, "IDAT", deflated);
  png_chunk(png, "IEND", {});
  return png;
}

// A small baseline JPEG whose frame header is rewritten to declare `width` x `height`.
Bytes jpeg_declaring(std::uint16_t width, std::uint16_t height) {
  const std::vector<std::uint8_t> rgb(192, 128);
  auto jpeg = media::encode_jpeg(rgb, 8, 8, 50);
  EXPECT_TRUE(jpeg);
  Bytes b = *jpeg;
  for (std::size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = std::uint8_t(height >> 8), b[i + 6] = std::uint8_t(height);
      b[i + 7] = std::uint8_t(width >> 8), b[i + 8] = std::uint8_t(width);
      break;
    }
  }
  return b;
}

struct BoundsHarness : PixelsHarness {
  Answer import(const Bytes& bytes, const std::string& name, const std::string& job = "import_1") {
    return call_raw("import_image", bytes,
                    {{"x-root", encoded(root)},
                     {"x-project", "p_1"},
                     {"x-image", "img_a"},
                     {"x-name", encoded(name)},
                     {"x-job", job}});
  }
};

const std::string kHuge65535 =
    "La imagen mide 65535 × 65535 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)";

TEST(PictureBounds, PicturesDeclaringMoreThanTheWebViewDrawsAreRefusedFromTheirHeader) {
  BoundsHarness h;
  const struct {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"lámina.png", png_declaring(65535, 65535), kHuge65535},
      {"lámina.jpg", jpeg_declaring(65500, 65500),
       "La imagen mide 65500 × 65500 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)"},
      // Drawn by the web view only up to 268 million pixels: 2.1 GB of RGBA is not a picture to store.
      {"campo.jpg", jpeg_declaring(20000, 20000),
       "La imagen mide 20000 × 20000 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)"},
      {"tira.png", png_declaring(40000, 2),
       "La imagen mide 40000 × 2 píxeles; se admiten hasta 32767 píxeles por lado"},
      {"lámina.tif", tiff_page({100000, 100000, 8, 1, 100000, Bytes(16, 0)}),
       "La imagen mide 100000 × 100000 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)"},
      // Within the canvas, but three 64-bit samples a pixel are 4.5 GB to hold.
      {"flotante.tif", tiff_page({14000, 14000, 64, 3, 14000, Bytes(48, 0)}),
       "La imagen necesita 4,4 GB de memoria para leerse; se admiten hasta 1 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.bytes.size(), 1024u);
    const Answer refused = h.import(c.bytes, c.name);
    ASSERT_EQ(refused.kind, Answer::Kind::error);
    // Refused for good: not left to the page's reader, which would try the same picture.
    EXPECT_EQ(refused.error, c.error);
  }

  // A stored picture of a shared project is read back from its header too, before a run sends it.
  const Bytes png = png_declaring(65535, 65535);
  ASSERT_EQ(
      h.call_raw("write_image", png, {{"x-root", encoded(h.root)}, {"x-project", "p_1"}, {"x-image", "img_b"}}).kind,
      Answer::Kind::json);
  const Answer prepared =
      h.call("prepare_picture", {{"root", h.root}, {"project", "p_1"}, {"image", "img_b"}, {"quality", 0.9}});
  EXPECT_EQ(prepared.error, kHuge65535);
  EXPECT_EQ(media::decode_picture({png.data(), png.size()}).error(), kHuge65535);
}

TEST(PictureBounds, TiffTagsSharingOneBlockAreRefusedAndLongDescriptionsReadInOnePass) {
  BoundsHarness h;
  // A thousand tags of ten thousand values each, all pointing at one 20 KB block:
  // a 32 KB file that would be read as 80 MB of numbers (the same at scale kills).
  TiffPage shared{4, 4, 8, 1, 4, Bytes(16, 7)};
  shared.block = Bytes(20000, 1);
  for (std::uint16_t i = 0; i < 1000; ++i) shared.extra.push_back({std::uint16_t(40000 + i), 3, 10000, 0});
  std::uint32_t block_at = 0;
  tiff_page(shared, &block_at);
  for (Entry& e : shared.extra) e.value = block_at;
  const Bytes amplifying = tiff_page(shared);
  const Answer refused = h.import(amplifying, "etiquetas.tif");
  ASSERT_EQ(refused.kind, Answer::Kind::error);
  EXPECT_EQ(refused.error, "El archivo TIFF está dañado: sus etiquetas declaran 19,1 MB de datos en un archivo de " +
                               size_text(amplifying.size()));

  // An OME description of 300 000 unclosed Channel elements, and the channel names
  // of a proper one after them. 16-bit RGB, so the names are read.
  std::string description = "<OME>";
  for (int i = 0; i < 300000; ++i) description += "<Channel ";
  description += "><Channel ID=\"c0\" Name=\"DAPI\"/><Channel Name=\"GFP\"/></OME>";
  TiffPage ome{2, 2, 16, 3, 2, Bytes(24, 0), description};
  for (std::size_t i = 0; i < ome.pixels.size(); i += 2) ome.pixels[i + 1] = std::uint8_t(i * 9);
  const Answer imported = h.import(tiff_page(ome), "ome.tif");
  ASSERT_EQ(imported.kind, Answer::Kind::json) << imported.error;
  EXPECT_EQ(imported.value["channelNames"], Json::array({"DAPI", "GFP"}));
}

TEST(PictureBounds, TheDecodersOwnTextsNeverReachTheUser) {
  BoundsHarness h;
  // Strips past the end of the file: libtiff says "Read error at scanline …".
  TiffPage broken{8, 8, 16, 1, 8, Bytes(128, 3)};
  broken.strip_offset_shift = 100000;
  const Answer refused = h.import(tiff_page(broken), "corta.tif");
  ASSERT_EQ(refused.kind, Answer::Kind::error);
  EXPECT_EQ(refused.error, "El archivo TIFF está dañado: faltan datos de la imagen o no se pueden leer");
}

TEST(PictureBounds, ACancelStopsATiffDecodeBetweenStrips) {
  // Rows in strips of one: the cancel arrives once the decode has begun, and the
  // decode must stop at the next strip rather than read the rest.
  TiffPage page{64, 256, 16, 1, 1, Bytes(32768, 0)};
  for (std::size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = std::uint8_t(i * 13);
  const Bytes tiff = tiff_page(page);
  std::atomic<int> asked{0};
  media::DecodeWatch watch;
  watch.cancelled = [&] { return ++asked > 3; };
  const auto stopped = media::read_tiff({tiff.data(), tiff.size()}, watch);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text, "Cancelado");
  EXPECT_EQ(asked.load(), 4);

  // Through the command: the page's cancel, sent while the picture is being read.
  BoundsHarness h;
  h.on_event = [&](std::string_view, const Json& payload) {
    if (payload.value("share", 0.0) == 0.1) h.call("pixels_cancel", {{"job", "import_9"}});
  };
  const Answer cancelled = h.import(tiff, "lenta.tif", "import_9");
  EXPECT_EQ(cancelled.error, "Cancelado");
  std::vector<double> shares;
  for (const auto& [event, payload] : h.events_sent()) shares.push_back(payload["share"].get<double>());
  EXPECT_EQ(shares, std::vector<double>{0.1});
}

}  // namespace
}  // namespace vireta::testing
