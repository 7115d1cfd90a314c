// Hostile pictures: sizes declared far beyond what the web view draws or the
// memory holds, TIFF directories that make a small file weigh gigabytes, long
// descriptions, and a cancel that must stop a decode on its way.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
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
    // Refused for good: not handed back to the page.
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

void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

struct BigEntry {
  std::uint16_t tag, type;
  std::uint64_t count, value;  // or the offset of the values
};

// A little-endian BigTIFF: one directory at 16 whose entries are given, then
// `tail`, which starts at big_tail_at(entries.size()).
std::uint64_t big_tail_at(std::size_t entries) { return 16 + 8 + 20 * entries + 8; }
Bytes big_tiff(const std::vector<BigEntry>& entries, const Bytes& tail) {
  Bytes b(big_tail_at(entries.size()), 0);
  b[0] = b[1] = 'I';
  put16(b, 2, 43);
  put16(b, 4, 8);
  put64(b, 8, 16);
  put64(b, 16, entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t e = 24 + 20 * i;
    put16(b, e, entries[i].tag);
    put16(b, e + 2, entries[i].type);
    put64(b, e + 4, entries[i].count);
    put64(b, e + 12, entries[i].value);
  }
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// The next-directory offset of the first directory of a tiff_page file of `entries` entries.
std::size_t next_at(std::size_t entries) { return 8 + 2 + 12 * entries; }

// A page whose SubIFDs tag (330) points 1000 times at one directory that points
// 1000 times at another: a reader that follows them would read a million directories.
Bytes subdirectory_fan(std::uint32_t photometric, bool loop) {
  TiffPage page{4, 4, 8, photometric == 5 ? 4u : 1u, 4, Bytes(photometric == 5 ? 64 : 16, 9)};
  page.extra.push_back({330, 4, 1000, 0});
  std::uint32_t block_at = 0;
  tiff_page(page, &block_at);
  // The block: 1000 offsets of S, S (one entry, 330 → 1000 offsets of S2 or of itself), S2 (empty).
  const std::uint32_t s_at = block_at + 4000, inner_at = s_at + 18, s2_at = inner_at + 4000;
  page.block = Bytes(s2_at + 6 - block_at, 0);
  Bytes& k = page.block;
  for (int i = 0; i < 1000; ++i) put32(k, 4 * i, s_at);
  put16(k, s_at - block_at, 1);
  put16(k, s_at - block_at + 2, 330);
  put16(k, s_at - block_at + 4, 4);
  put32(k, s_at - block_at + 6, 1000);
  put32(k, s_at - block_at + 10, inner_at);
  for (int i = 0; i < 1000; ++i) put32(k, inner_at - block_at + 4 * i, loop ? s_at : s2_at);
  page.extra.back().value = block_at;
  Bytes b = tiff_page(page);
  put16(b, 10 + 12 * 4 + 8, std::uint16_t(photometric));  // the fifth entry's value
  return b;
}

// The directory chains and headers a hostile file may carry: each is read, or
// refused for good.
TEST(PictureBounds, TiffDirectoriesAreReadOrRefusedForGood) {
  BoundsHarness h;
  const TiffPage plain{4, 4, 8, 1, 4, Bytes(16, 200)};

  Bytes self = tiff_page(plain);
  put32(self, next_at(10), 8);
  // A second directory pointing back at the first.
  Bytes back = tiff_page(plain);
  put32(back, next_at(10), std::uint32_t(back.size()));
  back.insert(back.end(), {1, 0, 0x00, 0x01, 4, 0, 1, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0});
  Bytes outside = tiff_page(plain);
  put32(outside, next_at(10), 1000000);

  // Twenty thousand tags of ten thousand values, all at one block.
  std::vector<BigEntry> bomb_entries;
  for (std::uint16_t i = 0; i < 20000; ++i) bomb_entries.push_back({std::uint16_t(40000 + i), 3, 10000, 0});
  const std::uint64_t bomb_block = big_tail_at(bomb_entries.size());
  for (BigEntry& e : bomb_entries) e.value = bomb_block;
  const Bytes bomb = big_tiff(bomb_entries, Bytes(20000, 1));
  // The same header version on a classic file's layout.
  Bytes classic_43 = tiff_page(plain);
  put16(classic_43, 2, 43);

  const std::vector<BigEntry> huge = {{256, 4, 1, 100000}, {257, 4, 1, 100000}, {258, 3, 1, 8},
                                      {259, 3, 1, 1},      {262, 3, 1, 1},      {273, 16, 1, big_tail_at(9)},
                                      {277, 3, 1, 1},      {278, 4, 1, 100000}, {279, 16, 1, 16}};

  const struct {
    const char* name;
    Bytes bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"next directory is itself", self, "El archivo TIFF está dañado: sus directorios forman un ciclo"},
      {"next directory points back", back, "El archivo TIFF está dañado: sus directorios forman un ciclo"},
      {"next directory past the end", outside, "El archivo TIFF está dañado: un directorio queda fuera del archivo"},
      {"BigTIFF tag bomb", bomb,
       "El archivo TIFF está dañado: sus etiquetas declaran 381,9 MB de datos en un archivo de " +
           size_text(bomb.size())},
      // Its first directory's count and entry, read as a BigTIFF's offset, lead nowhere.
      {"version 43 on a classic layout", classic_43,
       "El archivo TIFF está dañado: un directorio queda fuera del archivo"},
      {"version 44",
       [&] {
         Bytes b = tiff_page(plain);
         put16(b, 2, 44);
         return b;
       }(),
       "El archivo TIFF está dañado: no se pudo abrir"},
      {"BigTIFF of 100000 × 100000", big_tiff(huge, Bytes(16, 0)),
       "La imagen mide 100000 × 100000 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)"},
      // libtiff keeps the first of a repeated tag, the tags read here the last: libtiff's
      // reading draws the page, 4 wide.
      {"a repeated width",
       [&] {
         TiffPage wider = plain;
         wider.extra.push_back({256, 3, 1, 64});
         return tiff_page(wider);
       }(),
       ""},
      // Neither libtiff nor the reading here walks sub-directories.
      {"sub-directory fan on a grey page", subdirectory_fan(1, false), ""},
      {"sub-directory fan on a CMYK page", subdirectory_fan(5, false), ""},
      {"sub-directory loop on a CMYK page", subdirectory_fan(5, true), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = h.import(c.bytes, "hostil.tif");
    if (c.error.empty()) {
      ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
      EXPECT_EQ(answer.value["width"], 4);
      continue;
    }
    ASSERT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.error, c.error);
  }

  // A BigTIFF libtiff writes is read as its classic twin.
  std::vector<std::uint16_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = std::uint16_t(i * 1000);
  std::vector<std::vector<std::uint8_t>> rgba;
  for (const char* mode : {"w", "w8"}) {
    TempDir dir;
    const auto path = dir.path / "t.tif";
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
    for (std::uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tif, &ramp[y * 8], y, 0);
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
    const Bytes bytes(chars.begin(), chars.end());
    auto picture = media::read_tiff({bytes.data(), bytes.size()});
    ASSERT_TRUE(picture) << mode << ": " << picture.error().text;
    rgba.push_back(picture->rgba);
  }
  EXPECT_EQ(rgba[0], rgba[1]);
  EXPECT_EQ(rgba[1][63 * 4], 255);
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

// One strip of 16-bit samples, deflated: `noisy` samples barely shrink, so the
// strip comes in as megabytes; flat ones shrink to kilobytes that decode to megabytes.
Bytes one_strip(std::uint32_t width, std::uint32_t height, bool noisy) {
  TempDir dir;
  const auto path = dir.path / "s.tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<std::uint16_t> samples(std::size_t{width} * height, 1000);
  std::uint32_t x = 12345;
  if (noisy)
    for (auto& v : samples) v = std::uint16_t((x = x * 1664525u + 1013904223u) >> 16);
  TIFFWriteEncodedStrip(tif, 0, samples.data(), tmsize_t(samples.size() * 2));
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
  return Bytes(chars.begin(), chars.end());
}

// A cancel is heard while one large strip comes in from the file and while it
// is decoded, not only between strips: the watch is asked for every megabyte
// read and every few decoded, and once it says stop nothing more is done.
TEST(PictureBounds, ACancelStopsTheReadOfOneLargeStrip) {
  const struct {
    const char* name;
    Bytes bytes, one_row;
    std::size_t more_asks;  // than for a strip of one row
  } cases[] = {
      {"three megabytes read", one_strip(1024, 1536, true), one_strip(1024, 1, true), 3},
      {"ten megabytes decoded from kilobytes", one_strip(2048, 2560, false), one_strip(2048, 1, false), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto asks = [](const Bytes& b) {
      std::size_t n = 0;
      media::DecodeWatch counting;
      counting.cancelled = [&] { return ++n, false; };
      EXPECT_TRUE(media::read_tiff({b.data(), b.size()}, counting));
      return n;
    };
    const std::size_t all = asks(c.bytes);
    EXPECT_GE(all, asks(c.one_row) + c.more_asks);

    // Wherever the cancel lands, the read ends there, and says why.
    const std::span<const std::uint8_t> bytes(c.bytes.data(), c.bytes.size());
    for (std::size_t at = 1; at <= all; ++at) {
      std::size_t asked = 0;
      media::DecodeWatch watch;
      watch.cancelled = [&] { return ++asked >= at; };
      const auto stopped = media::read_tiff(bytes, watch);
      ASSERT_FALSE(stopped) << at;
      EXPECT_EQ(stopped.error().text, "Cancelado") << at;
      EXPECT_EQ(asked, at) << "asked again after it said stop";
    }
  }
}

}  // namespace
}  // namespace vireta::testing
