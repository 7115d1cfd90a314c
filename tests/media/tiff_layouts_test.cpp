// TIFF layouts as tiffcp, ImageMagick, GDAL, tifffile and libtiff write them,
// stored as libtiff's tiff2rgba draws them; hostile files, each refused in
// words or drawn within the decoder's budget, and never left to the page.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/file.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "media/internal/picture_codecs.h"
#include "media/internal/tiff_picture.h"
#include "media_harness.h"

namespace vireta::testing {
namespace {

Bytes read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ImportHarness : PixelsHarness {
  Answer import(const Bytes& bytes, const std::string& name) {
    return call_raw("import_image", bytes,
                    {{"x-root", encoded(root)}, {"x-project", "p_1"}, {"x-image", "img_a"}, {"x-name", encoded(name)}});
  }
  // The stored picture, read back from its PNG.
  media::Rgba stored() {
    const Answer png = call("read_image", {{"root", root}, {"project", "p_1"}, {"image", "img_a"}});
    if (png.kind != Answer::Kind::bytes) return {};
    auto picture = media::decode_picture({png.bytes.data(), png.bytes.size()});
    return picture ? *picture : media::Rgba{};
  }
};

// The largest difference between a picture with straight alpha and tiff2rgba's,
// whose colours are premultiplied (as libtiff premultiplies: rounded).
int worst_against_tiff2rgba(const std::vector<std::uint8_t>& straight, const Bytes& premultiplied) {
  if (straight.size() != premultiplied.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    for (std::size_t c = 0; c < 4; ++c) {
      const unsigned v = c == 3 ? a : (straight[i + c] * a + 127) / 255;
      worst = std::max(worst, std::abs(int(v) - int(premultiplied[i + c])));
    }
  }
  return worst;
}

// Files written by testing/fixtures/tiff_layouts.py once per build, not once per test:
// ctest runs each test in a process of its own, and the files take a minute on a loaded
// machine. A lock keeps two processes from writing them at once; a copy of the script's
// text beside them tells a set written by an older script.
class TiffLayouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    fs::create_directories(dir_);
    const int lock = ::open((dir_ / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    const Bytes script = read_bytes(VIRETA_TIFF_LAYOUTS);
    if (!fs::exists(dir_ / "manifest.json") || !fs::exists(dir_ / "script") || read_bytes(dir_ / "script") != script) {
      for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().filename() != ".lock") fs::remove_all(entry.path());
      const std::string command =
          "/usr/bin/python3 '" VIRETA_TIFF_LAYOUTS "' '" + dir_.string() + "' > '" + dir_.string() + "/log' 2>&1";
      if (std::system(command.c_str()) == 0) write_bytes(dir_ / "script", script);
    }
    if (fs::exists(dir_ / "script")) manifest_ = Json::parse(read_bytes(dir_ / "manifest.json"));
    ::close(lock);
  }
  void SetUp() override {
    ASSERT_TRUE(manifest_.is_object()) << "tiff_layouts.py failed (needs libtiff-tools, imagemagick, "
                                          "python3-tifffile): "
                                       << std::string(read_bytes(dir_ / "log").begin(), read_bytes(dir_ / "log").end());
  }
  static std::filesystem::path path(const Json& entry, const char* key = "file") {
    return dir_ / entry[key].get<std::string>();
  }
  static const Json* layout(std::string_view name) {
    for (const Json& l : manifest_["layouts"])
      if (l["name"] == name) return &l;
    return nullptr;
  }

  static inline const std::filesystem::path dir_{VIRETA_TIFF_LAYOUTS_DIR};
  static inline Json manifest_;
};

TEST_F(TiffLayouts, EveryLayoutIsDrawnAsTiff2rgbaDrawsIt) {
  ASSERT_GE(manifest_["layouts"].size(), 23u);
  for (const Json& l : manifest_["layouts"]) {
    SCOPED_TRACE(l["name"].get<std::string>());
    const Bytes file = read_bytes(path(l));
    const auto picture = media::read_tiff({file.data(), file.size()});
    ASSERT_TRUE(picture) << picture.error().text;
    EXPECT_EQ(picture->width, l["width"].get<std::uint32_t>());
    EXPECT_EQ(picture->height, l["height"].get<std::uint32_t>());
    // Alpha kept straight comes within a rounding of libtiff's premultiplied levels.
    EXPECT_LE(worst_against_tiff2rgba(picture->rgba, read_bytes(path(l, "expected"))),
              l["name"] == "8-bit RGBA" ? 1 : 0);
  }
}

// The valid files an outside check found drawn wrong or refused, through the import.
TEST_F(TiffLayouts, JpegFilesAreStoredAsTiff2rgbaDrawsThem) {
  TempDir own;
  // YCbCr JPEG subsampled 4 × 2, 257 wide: the last block column holds one pixel.
  const auto ycbcr = own.path / "ycbcr42.tif";
  {
    TIFF* tif = TIFFOpen(ycbcr.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const std::uint32_t w = 257, h = 48;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 4, 2);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<std::uint8_t> row(w * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        row[x * 3] = std::uint8_t(x);
        row[x * 3 + 1] = std::uint8_t(y * 5);
        row[x * 3 + 2] = std::uint8_t((x / 16 + y / 8) % 2 ? 230 : 20);
      }
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    TIFFClose(tif);
  }
  const auto drawn = own.path / "ycbcr42.rgba.tif";
  const std::string tiff2rgba = "tiff2rgba -c none '" + ycbcr.string() + "' '" + drawn.string() + "'";
  ASSERT_EQ(std::system(tiff2rgba.c_str()), 0);
  Bytes expected;
  {
    TIFF* tif = TIFFOpen(drawn.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::vector<std::uint8_t> row(TIFFScanlineSize(tif));
    for (std::uint32_t y = 0; y < 48; ++y) {
      ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
      expected.insert(expected.end(), row.begin(), row.end());
    }
    TIFFClose(tif);
  }

  struct Case {
    std::string name;
    std::filesystem::path file, expected;
  };
  std::vector<Case> cases = {{"YCbCr JPEG 4 × 2, 257 wide", ycbcr, drawn}};
  for (const char* name : {"grey JPEG", "grey JPEG with its width written twice", "CMYK JPEG",
                           "tiled subsampled YCbCr JPEG", "GDAL tiled YCbCr JPEG"}) {
    const Json* l = layout(name);
    // GDAL is the one tool the fixtures may go without.
    if (l == nullptr && std::string_view(name).starts_with("GDAL")) continue;
    ASSERT_NE(l, nullptr) << name;
    cases.push_back({name, path(*l), path(*l, "expected")});
  }
  ImportHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = h.import(read_bytes(c.file), c.name + ".tif");
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    const media::Rgba stored = h.stored();
    const Bytes want = c.file == ycbcr ? expected : read_bytes(c.expected);
    EXPECT_EQ(worst_against_tiff2rgba(stored.pixels, want), 0);
  }
}

// Bytes in use by malloc now, the large blocks it maps included.
std::uint64_t in_use() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST_F(TiffLayouts, HostileFilesAreRefusedOrDrawnWithinTheBudget) {
  // What each ends in: a refusal (its start) or, empty, a picture of these sides.
  const std::map<std::string, std::string> outcome = {
      {"disguised JPEG frame, width written twice",
       "El archivo TIFF está dañado: sus datos JPEG declaran 32768 × 32768 píxeles donde caben 64 × 48"},
      {"100 JPEG strips of a 4096 x 4096 frame",
       "El archivo TIFF está dañado: sus datos JPEG declaran 4096 × 4096 píxeles donde caben 64 × 1"},
      {"64 x 64 page in one 16384 x 16384 JPEG tile",
       "El archivo TIFF está dañado: una de sus tiras o mosaicos ocupa 256 MB para una imagen de 4 KB"},
      {"Group 4 with 65535 samples a pixel", "La imagen necesita "},
      {"400 deflated strips with differencing on 8192 x 8192", ""},
  };
  ASSERT_EQ(manifest_["hostile"].size(), outcome.size());
  ImportHarness h;
  for (const Json& hostile : manifest_["hostile"]) {
    const std::string name = hostile["name"];
    SCOPED_TRACE(name);
    const Bytes file = read_bytes(path(hostile));
    const std::string& refusal = outcome.at(name);

    // Through the import: refused in words, never handed back to the page.
    const Answer answer = h.import(file, "hostil.tif");
    if (refusal.empty()) {
      ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
      EXPECT_EQ(answer.value["width"], 8192);
    } else {
      ASSERT_EQ(answer.kind, Answer::Kind::error);
      EXPECT_TRUE(answer.error.starts_with(refusal)) << answer.error;
    }

    // Read directly: what the decode tells the budget is within it, and what it
    // holds, looked at whenever it asks for a cancel, within what it told.
    std::uint64_t told = 0, most = 0;
    const std::uint64_t before = in_use();
    media::DecodeWatch watch;
    watch.holding = [&](std::uint64_t bytes) { told = std::max(told, bytes); };
    watch.cancelled = [&] {
      most = std::max(most, in_use() - std::min(before, in_use()));
      return false;
    };
    const auto picture = media::read_tiff({file.data(), file.size()}, watch);
    EXPECT_EQ(bool(picture), refusal.empty());
    EXPECT_LE(told, media::kMaxSampleBytes);
    EXPECT_LE(most, std::max<std::uint64_t>(told, 64 << 20));
  }
}

// CMYK of every layout ImageMagick and tifffile write, 8 and 16 bits, together and
// plane after plane, deflated or not: each as its 8-bit twin of whole pixels.
TEST(TiffCmyk, EveryLayoutIsDrawnAsItsEightBitTwin) {
  TempDir own;
  const auto magick = [&](const std::string& file, const std::string& options) {
    const std::string command =
        "convert -size 64x48 gradient:red-blue -colorspace CMYK " + options + " '" + (own.path / file).string() + "'";
    return std::system(command.c_str()) == 0;
  };
  ASSERT_TRUE(magick("cmyk16_zip.tif", "-compress zip"));
  ASSERT_TRUE(magick("cmyk16.tif", "-compress none"));
  ASSERT_TRUE(magick("cmyk8.tif", "-depth 8 -compress none"));
  ASSERT_TRUE(magick("cmyk4.tif", "-depth 4 -compress none"));
  ASSERT_TRUE(magick("cmyk32.tif", "-depth 32 -compress none"));
  const std::string planar = "/usr/bin/python3 '" VIRETA_CMYK_PLANAR "' '" + own.path.string() +
                             "' cmyk16.tif:cmyk16_planos.tif cmyk16.tif:cmyk16_planos_zip.tif:zlib "
                             "cmyk8.tif:cmyk8_planos.tif cmyk8.tif:cmyk8_planos_zip.tif:zlib > /dev/null";
  ASSERT_EQ(std::system(planar.c_str()), 0);
  const auto read = [&](const char* file) {
    const Bytes b = read_bytes(own.path / file);
    return media::read_tiff({b.data(), b.size()});
  };
  const auto eight = read("cmyk8.tif");
  ASSERT_TRUE(eight) << eight.error().text;
  EXPECT_EQ(std::vector<std::uint8_t>(eight->rgba.begin(), eight->rgba.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // A 16-bit sample's high byte against ImageMagick's rounding to 8 bits: a level or two.
  for (const char* file : {"cmyk16_zip.tif", "cmyk16.tif", "cmyk16_planos.tif", "cmyk16_planos_zip.tif",
                           "cmyk8_planos.tif", "cmyk8_planos_zip.tif"}) {
    SCOPED_TRACE(file);
    const auto picture = read(file);
    ASSERT_TRUE(picture) << picture.error().text;
    ASSERT_EQ(picture->rgba.size(), eight->rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < picture->rgba.size(); ++i)
      worst = std::max(worst, std::abs(int(picture->rgba[i]) - int(eight->rgba[i])));
    EXPECT_LE(worst, std::string_view(file).starts_with("cmyk16") ? 2 : 0);
  }
  for (const int bits : {4, 32}) {
    const auto refused = read(bits == 4 ? "cmyk4.tif" : "cmyk32.tif");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "No se puede dibujar esta imagen TIFF: CMYK con muestras de " +
                                        std::to_string(bits) + " bits; se admiten 8 y 16 bits");
  }
}

}  // namespace
}  // namespace vireta::testing
