/*
 * Decodes PNG and JPEG into 8-bit RGBA, and encodes PNG, JPEG and thumbnails. read_picture first
 * sizes the picture from its header through check_picture_size, so an oversized picture is refused
 * before any pixels are allocated. It then hands the bytes to decode_jpeg or decode_png. These
 * read through libjpeg or libpng, tell the watch how much memory they will hold, convert colours
 * to sRGB and apply the EXIF orientation. Library errors come back through setjmp and longjmp,
 * with the library's message as the failure text. encode_png_fast writes PNG itself, filtering and
 * deflating slices of rows in parallel and joining them into one zlib stream.
 */
#include "media/internal/picture_codecs.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/text.h"
#include "media/internal/pixel_work.h"
#include "media/internal/png_io.h"
#include "media/internal/web_look.h"

namespace vireta::media {

// The checks run in order: pixel count, then each side, then memory at sample_bytes per pixel.
Result<void> check_picture_size(std::uint64_t width, std::uint64_t height, double sample_bytes) {
  const std::string size = "La imagen mide " + std::to_string(width) + " × " + std::to_string(height) + " píxeles";
  // Sides come from headers of at most 32 bits: the product cannot overflow.
  if (width * height > kMaxPicturePixels)
    return fail(size + "; se admiten hasta 16384 × 16384 (268 millones de píxeles)");
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    return fail(size + "; se admiten hasta " + std::to_string(kMaxPictureSide) + " píxeles por lado");
  // The product is taken in doubles so that a fractional share per pixel, such as a JPEG's
  // coefficients, counts. Example: 8000 × 8000 at 4 bytes is 256,000,000 bytes, which is compared
  // with kMaxSampleBytes.
  const double bytes = double(width) * double(height) * sample_bytes;
  if (bytes > double(kMaxSampleBytes))
    return fail("La imagen necesita " + size_text(static_cast<std::uint64_t>(bytes)) +
                " de memoria para leerse; se admiten hasta " + size_text(kMaxSampleBytes));
  return {};
}

namespace {

void put32(Bytes& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// The CRC covers the type and the data but not the length, as PNG defines it; at marks where the
// type starts.
void chunk(Bytes& out, const char* type, const std::uint8_t* data, std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(size + 4))));
}

// One slice of rows, filtered and deflated on its own; all but the last end
// on a byte boundary (a sync flush), so the slices join into one stream.
struct Slice {
  std::vector<std::uint8_t> deflated;
  // The Adler-32 of the slice's uncompressed filtered bytes and their count, kept so that
  // adler32_combine can join the slices' checksums.
  uLong adler = 1;
  uLong length = 0;
  // Set only after the slice's deflate ended as expected. A lane that returns early leaves it
  // false, and then the whole encoding fails.
  bool ok = false;
};

}  // namespace

// Chooses the fewest channels that hold every pixel, splits the rows into slices, filters and
// deflates the slices in parallel, then writes the signature, IHDR, the IDAT chunks and IEND.
Result<Bytes> encode_png_fast(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                              const std::function<bool()>& cancelled) {
  const std::size_t pixels = std::size_t{width} * height;
  if (width == 0 || height == 0 || rgba.size() < pixels * 4) return fail("No se pudo codificar la imagen");
  // These are atomics because lanes clear them concurrently. Each lane only ever stores false, and
  // its scan stops once both of its own flags are false.
  std::atomic<bool> grey{true}, opaque{true};
  parallel_rows(
      pixels,
      [&](std::size_t s, std::size_t e) {
        bool g = true, o = true;
        for (std::size_t i = s; i < e && (g || o); ++i) {
          const std::uint8_t* p = &rgba[i * 4];
          g = g && p[0] == p[1] && p[1] == p[2];
          o = o && p[3] == 255;
        }
        if (!g) grey = false;
        if (!o) opaque = false;
      },
      1 << 16);
  // PNG colour types 0, 4, 2 and 6 are grey, grey with alpha, RGB and RGBA. Example: if every
  // pixel is grey but some alpha is below 255, the result is 2 channels and colour type 4.
  const int channels = grey ? (opaque ? 1 : 2) : (opaque ? 3 : 4);
  const std::uint8_t color_type = grey ? (opaque ? 0 : 4) : (opaque ? 2 : 6);
  const std::size_t stride = std::size_t{width} * channels;

  const std::size_t lanes = pixel_lanes();
  // This gives about two slices per lane, with at least 16 rows each. Example: height 1000 with 4
  // lanes gives 125 rows and 8 slices; height 20 gives 16 rows and 2 slices.
  const std::size_t rows_per_slice = std::max<std::size_t>(16, (height + lanes * 2 - 1) / (lanes * 2));
  const std::size_t slices = (height + rows_per_slice - 1) / rows_per_slice;
  std::vector<Slice> out(slices);
  // Asked about every megabyte of rows: a slice is a large share of a large picture.
  std::atomic<bool> stopped{false};
  // Example: a stride of 4000 gives 1,048,576 / 4001 = 262 rows between asks. A row over a
  // megabyte gives 1, so every row is asked.
  const std::size_t rows_between_asks = std::max<std::size_t>(1, (std::size_t{1} << 20) / (stride + 1));
  // The first lane to see cancelled() sets stopped, so the other lanes stop without calling the
  // callback again.
  const auto stop = [&] {
    if (!stopped && cancelled && cancelled()) stopped = true;
    return stopped.load();
  };
  parallel_rows(
      slices,
      [&](std::size_t s0, std::size_t s1) {
        std::vector<std::uint8_t> raw;
        std::vector<std::uint8_t> prev(stride), cur(stride);
        for (std::size_t s = s0; s < s1; ++s) {
          if (stop()) return;
          const std::size_t y0 = s * rows_per_slice, y1 = std::min<std::size_t>(height, y0 + rows_per_slice);
          raw.resize((y1 - y0) * (stride + 1));
          std::uint8_t* w = raw.data();
          const auto row_of = [&](std::size_t y, std::uint8_t* dst) {
            const std::uint8_t* src = &rgba[y * width * 4];
            if (channels == 4) {
              std::memcpy(dst, src, stride);
            } else {
              for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = src + x * 4;
                std::uint8_t* d = dst + x * channels;
                if (channels == 1)
                  d[0] = p[0];
                else if (channels == 2)
                  d[0] = p[0], d[1] = p[3];
                else
                  d[0] = p[0], d[1] = p[1], d[2] = p[2];
              }
            }
          };
          // The Up filter needs the row above, which belongs to the previous slice; rebuilding it
          // here keeps each slice independent.
          if (y0 > 0) row_of(y0 - 1, prev.data());
          for (std::size_t y = y0; y < y1; ++y) {
            // Asks on every rows_between_asks-th row of the slice, counted from its first row.
            if ((y - y0) % rows_between_asks == rows_between_asks - 1 && stop()) return;
            row_of(y, cur.data());
            // "Up" for every row but the picture's first ("Sub"): cheap, and it
            // gives level 1 most of what adaptive filtering would.
            if (y == 0) {
              *w++ = 1;
              // The differences wrap modulo 256, as the filters define. The first pixel subtracts
              // 0.
              for (std::size_t i = 0; i < stride; ++i)
                w[i] = std::uint8_t(cur[i] - (i >= std::size_t(channels) ? cur[i - channels] : 0));
            } else {
              *w++ = 2;
              for (std::size_t i = 0; i < stride; ++i) w[i] = std::uint8_t(cur[i] - prev[i]);
            }
            w += stride;
            // After the swap this row becomes prev for the next one, and cur is overwritten.
            std::swap(prev, cur);
          }
          Slice& slice = out[s];
          z_stream z{};
          // Level 1 with negative window bits gives raw deflate with no zlib header or trailer,
          // because one header and one Adler trailer are written around all the slices. A failure
          // here leaves this lane's remaining slices not ok.
          if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
          // The buffer is sized once, so avail_out is never refilled inside the loop.
          slice.deflated.resize(deflateBound(&z, raw.size()) + 16);
          z.next_in = raw.data();
          z.next_out = slice.deflated.data();
          z.avail_out = static_cast<uInt>(slice.deflated.size());
          int rc = Z_OK;
          // Deflated a megabyte at a time, the last piece with the slice's flush.
          for (std::size_t at = 0; rc == Z_OK;) {
            if (stop()) break;
            const std::size_t piece = std::min<std::size_t>(raw.size() - at, std::size_t{1} << 20);
            at += piece;
            z.avail_in = static_cast<uInt>(piece);
            const bool last = at == raw.size();
            // Only the picture's last slice may end the stream (Z_FINISH). The other slices end
            // with a sync flush, so that the data after them continues the same stream.
            rc = deflate(&z, !last ? Z_NO_FLUSH : s + 1 == slices ? Z_FINISH : Z_SYNC_FLUSH);
            if (last) break;
          }
          // Z_FINISH answers Z_STREAM_END and a sync flush answers Z_OK. avail_in being 0 shows
          // every byte was taken.
          slice.ok = !stopped && (s + 1 == slices ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0;
          slice.deflated.resize(z.total_out);
          deflateEnd(&z);
          // The checksum covers the filtered bytes, filter-type bytes included, because that is
          // the uncompressed stream the zlib trailer describes.
          slice.adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
          slice.length = static_cast<uLong>(raw.size());
        }
      },
      1);
  // A cancel answers kCancelled rather than the encoding failure.
  if (stopped) return fail(std::string(kCancelled));
  std::size_t total = 64;
  uLong adler = 1;
  for (const Slice& s : out) {
    if (!s.ok) return fail("No se pudo codificar la imagen");
    // Each chunk adds 12 bytes: length, type and CRC.
    total += s.deflated.size() + 12;
    // Combining in slice order gives the Adler-32 of all the slices' bytes end to end.
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.length));
  }
  Bytes png;
  png.reserve(total + 64);
  static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png.insert(png.end(), signature, signature + 8);
  std::uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i)
    ihdr[i] = std::uint8_t(width >> (24 - 8 * i)), ihdr[4 + i] = std::uint8_t(height >> (24 - 8 * i));
  ihdr[8] = 8;
  ihdr[9] = color_type;
  chunk(png, "IHDR", ihdr, sizeof ihdr);
  // The zlib header, each slice's deflate data, and the checksum of all rows.
  const std::uint8_t head[2] = {0x78, 0x01};
  chunk(png, "IDAT", head, 2);
  for (const Slice& s : out) chunk(png, "IDAT", s.deflated.data(), s.deflated.size());
  std::uint8_t tail[4] = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16), std::uint8_t(adler >> 8),
                          std::uint8_t(adler)};
  chunk(png, "IDAT", tail, 4);
  chunk(png, "IEND", nullptr, 0);
  return png;
}

namespace {

// mgr comes first, so the pointer libjpeg keeps in err can be cast back to the JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's default exit. The message is formatted into text, and control jumps back to
// the setjmp of the call in progress.
void jpeg_fail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->text);
  std::longjmp(e->jump, 1);
}

// Warnings are dropped; only errors end a read.
void jpeg_quiet(j_common_ptr, int) {}

using Read = tl::expected<Rgba, PictureFailure>;

// unreadable sets PictureFailure's second field to true; refused leaves it at its default.
tl::unexpected<PictureFailure> refused(std::string text) { return tl::unexpected(PictureFailure{std::move(text)}); }
tl::unexpected<PictureFailure> unreadable(std::string text) {
  return tl::unexpected(PictureFailure{std::move(text), true});
}

// What decoding holds per pixel: the RGBA picture and, for a picture that comes
// in more than one scan (progressive, or its components in scans of their own),
// every coefficient libjpeg keeps until the last scan: two bytes each, per
// component in blocks of 8 x 8 rounded up to whole MCUs, as libjpeg allocates them.
double jpeg_bytes_per_pixel(const jpeg_decompress_struct& info) {
  // Example: a progressive grey 100 × 100 picture has 13 × 13 blocks of 128 bytes, which is 21,632
  // bytes, so the result is 4 + 2.16 bytes per pixel. A single-scan picture, or one with no
  // pixels, holds only the 4 bytes of RGBA.
  const double pixels = double(info.image_width) * info.image_height;
  if (pixels <= 0 || !(info.progressive_mode || info.comps_in_scan < info.num_components)) return 4;
  const auto round_up = [](std::uint64_t n, std::uint64_t step) { return (n + step - 1) / step * step; };
  double coefficients = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    coefficients += double(round_up(comp.width_in_blocks, comp.h_samp_factor) *
                           round_up(comp.height_in_blocks, comp.v_samp_factor) * sizeof(JBLOCK));
  }
  return 4 + coefficients / pixels;
}

// The error pointer is the caller's text buffer. The message is copied into it, cut to
// JMSG_LENGTH_MAX, and control jumps to the caller's setjmp.
void png_fail(png_structp png, png_const_charp msg) {
  std::snprintf(static_cast<char*>(png_get_error_ptr(png)), JMSG_LENGTH_MAX, "%s", msg ? msg : "PNG");
  png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// What the file says of its colours; libpng has already dropped chunks it finds invalid.
FileColour png_colour(png_structp png, png_infop info) {
  FileColour c;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  // Each field is filled only when libpng reports its chunk; an empty profile is left out.
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length)
    c.icc.assign(profile, profile + length);
  int intent = 0;
  c.srgb = png_get_sRGB(png, info, &intent) != 0;
  double gamma = 0;
  if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &gamma)) c.gamma = gamma;
  std::array<double, 8> xy{};
  if (png_get_valid(png, info, PNG_INFO_cHRM) &&
      png_get_cHRM(png, info, &xy[0], &xy[1], &xy[2], &xy[3], &xy[4], &xy[5], &xy[6], &xy[7]))
    c.chromaticities = xy;
  return c;
}

// As the web view reads a PNG: 16-bit samples keep their high byte, and the
// colour conversion comes after (on the 8-bit levels); EXIF orientation from eXIf.
Read decode_png(std::span<const std::uint8_t> bytes, const DecodeWatch& watch) {
  // The buffer starts as "PNG" so that a failure before any message still has text. libpng
  // receives it as its error pointer.
  char text[JMSG_LENGTH_MAX] = "PNG";
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, text, png_fail, png_quiet);
  if (!png) return unreadable("No se pudo leer el PNG");
  png_infop info = png_create_info_struct(png);
  PngInput input(bytes);
  Rgba out;
  FileColour colour;
  int orientation = 1;
  std::vector<png_bytep> rows;
  // Every png_error from here on lands here. A refusal for a chunk's declared length is told apart
  // from any other broken file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (!input.overlong().empty()) return refused(input.overlong());
    return unreadable(text);
  }
  // A missing info struct goes through png_error so that it takes the same cleanup path.
  if (!info) png_error(png, "No se pudo leer el PNG");
  input.attach(png);
  // libpng itself rejects sides above kMaxPictureSide while it reads the header.
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  // Checked before libpng or we allocate a row for a header's claim.
  if (auto fits = check_picture_size(png_get_image_width(png, info), png_get_image_height(png, info)); !fits) {
    png_destroy_read_struct(&png, &info, nullptr);
    return refused(fits.error());
  }
  colour = png_colour(png, info);
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exif_size, &exif) && exif) orientation = exif_orientation({exif, exif_size});
  // Together these transforms give four 8-bit samples per pixel: palettes and low depths are
  // expanded, 16 bits are cut to the high byte, grey is copied to RGB, an opaque alpha is added
  // where there is none, and interlaced passes are merged.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  // A layout that the transforms leave at anything other than four bytes per pixel is refused
  // before any row is read into buffers sized for four.
  if (png_get_rowbytes(png, info) != std::size_t{out.width} * 4) png_error(png, "PNG no admitido");
  // The watch learns the bytes before they are allocated.
  watch.hold(std::size_t{out.width} * out.height * 4);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  rows.resize(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) rows[y] = &out.pixels[std::size_t{y} * out.width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  to_srgb(out, colour);
  return oriented(std::move(out), orientation);
}

// Adobe's CMYK, stored inverted, as the web view turns it into RGB without a CMYK profile.
void cmyk_to_rgba(std::uint8_t* row, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + std::size_t{x} * 4;
    const unsigned k = p[3];
    p[0] = static_cast<std::uint8_t>(p[0] * k / 255);
    p[1] = static_cast<std::uint8_t>(p[1] * k / 255);
    p[2] = static_cast<std::uint8_t>(p[2] * k / 255);
    p[3] = 255;
  }
}

Read decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeWatch& watch) {
  jpeg_decompress_struct info{};
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  Rgba out;
  FileColour colour;
  int orientation = 1;
  JOCTET* icc = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(icc);
    return unreadable(err.text);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // APP1 holds EXIF and APP2 holds the ICC profile. 0xffff keeps a marker whole at any length.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    // Only the first APP1 that starts with the EXIF signature gives the orientation.
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    orientation = exif_orientation({m->data + 6, m->data_length - 6});
    break;
  }
  unsigned icc_size = 0;
  if (jpeg_read_icc_profile(&info, &icc, &icc_size) && icc) colour.icc.assign(icc, icc + icc_size);
  // The profile is allocated with malloc. icc is set to null so that the error path's free does
  // not free it a second time.
  std::free(icc);
  icc = nullptr;
  // YCCK is also read out as CMYK. Every other colour space comes out as RGBA with an opaque
  // fourth byte, so both paths fill four bytes per pixel.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // The same estimate both bounds the size and is told to the watch.
  const double per_pixel = jpeg_bytes_per_pixel(info);
  if (auto fits = check_picture_size(info.image_width, info.image_height, per_pixel); !fits) {
    jpeg_destroy_decompress(&info);
    return refused(fits.error());
  }
  watch.hold(static_cast<std::uint64_t>(double(info.image_width) * info.image_height * per_pixel));
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  while (info.output_scanline < info.output_height) {
    // Asked once per scanline; a cancel answers kCancelled as a refusal.
    if (watch.stop()) {
      jpeg_destroy_decompress(&info);
      return refused(std::string(kCancelled));
    }
    JSAMPROW row = &out.pixels[std::size_t{info.output_scanline} * out.width * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!cmyk) {
    to_srgb(out, colour);
  } else if (!cmyk_to_srgb(out, colour.icc)) {
    // Without a usable CMYK profile, each row falls back to the plain product of the inverted
    // inks.
    for (std::uint32_t y = 0; y < out.height; ++y) cmyk_to_rgba(&out.pixels[std::size_t{y} * out.width * 4], out.width);
  }
  return oriented(std::move(out), orientation);
}

}  // namespace

// Only the size is judged here. Anything that is neither a PNG with IHDR first nor a JPEG whose
// header libjpeg parses gets an empty PictureHeader, and its decoder reports the problem. PNG
// sides are the big-endian words at bytes 16 and 20, and the estimate is four bytes per pixel.
Result<PictureHeader> check_picture_header(std::span<const std::uint8_t> bytes) {
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
  };
  static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // The sizes as any reader takes them, whatever the header's checksum says.
  if (bytes.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) {
    const std::uint32_t width = be32(16), height = be32(20);
    if (auto fits = check_picture_size(width, height); !fits) return fail(fits.error());
    return PictureHeader{width, height, std::uint64_t{width} * height * 4};
  }
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return PictureHeader{};
  jpeg_decompress_struct info{};
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return PictureHeader{};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const std::uint32_t width = info.image_width, height = info.image_height;
  const double per_pixel = jpeg_bytes_per_pixel(info);
  jpeg_destroy_decompress(&info);
  if (auto fits = check_picture_size(width, height, per_pixel); !fits) return fail(fits.error());
  return PictureHeader{width, height, static_cast<std::uint64_t>(double(width) * height * per_pixel)};
}

tl::expected<Rgba, PictureFailure> read_picture(std::span<const std::uint8_t> bytes, const DecodeWatch& watch) {
  if (auto fits = check_picture_header(bytes); !fits) return refused(fits.error());
  // These are the same three bytes that check_picture_header tests. Every other picture goes to
  // libpng, which reports a non-PNG as unreadable.
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes, watch);
  return decode_png(bytes, watch);
}

Result<Rgba> decode_picture(std::span<const std::uint8_t> bytes, const DecodeWatch& watch) {
  auto picture = read_picture(bytes, watch);
  if (!picture) return fail(std::move(picture.error().text));
  return std::move(*picture);
}

Result<Bytes> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height, int quality) {
  if (width == 0 || height == 0 || rgb.size() < std::size_t{width} * height * 3)
    return fail("No se pudo codificar la imagen");
  jpeg_compress_struct info{};
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return fail(err.text);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE keeps the quantization tables within baseline JPEG's range.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t{info.next_scanline} * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // libjpeg allocated and grew buffer; its bytes are copied into out before buffer is freed.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

Result<Bytes> thumbnail_png(const Rgba& picture, std::uint32_t max_side) {
  if (auto fits = check_picture_size(picture.width, picture.height); !fits) return fail(fits.error());
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() < std::size_t{picture.width} * picture.height * 4)
    return fail("No se pudo codificar la imagen");
  const std::uint32_t longer = std::max(picture.width, picture.height);
  // The picture is only ever shrunk: one within max_side keeps its size. Example: 4000 × 3000 with
  // a max_side of 256 gives s = 0.064 and a 256 × 192 thumbnail.
  const double s = longer > max_side ? double(max_side) / longer : 1.0;
  const auto tw = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(picture.width * s)));
  const auto th = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(picture.height * s)));
  std::vector<std::uint8_t> out(std::size_t{tw} * th * 4);
  parallel_rows(
      th,
      [&](std::size_t y0, std::size_t y1) {
        for (std::size_t ty = y0; ty < y1; ++ty) {
          // Each target pixel averages the source span from t × size / target up to (t + 1) × size
          // / target. Example: 4000 columns into 256 gives columns 0 to 14 for tx 0 and 15 to 30
          // for tx 1. The max keeps at least one source pixel in every box.
          const std::size_t sy0 = ty * picture.height / th, sy1 = std::max(sy0 + 1, (ty + 1) * picture.height / th);
          for (std::size_t tx = 0; tx < tw; ++tx) {
            const std::size_t sx0 = tx * picture.width / tw, sx1 = std::max(sx0 + 1, (tx + 1) * picture.width / tw);
            std::uint64_t sum[4] = {};
            for (std::size_t y = sy0; y < sy1; ++y)
              for (std::size_t x = sx0; x < sx1; ++x)
                for (int c = 0; c < 4; ++c) sum[c] += picture.pixels[(y * picture.width + x) * 4 + c];
            const std::uint64_t n = (sy1 - sy0) * (sx1 - sx0);
            // Adding n / 2 rounds the average to the nearest level.
            for (int c = 0; c < 4; ++c) out[(ty * tw + tx) * 4 + c] = std::uint8_t((sum[c] + n / 2) / n);
          }
        }
      },
      4);
  return encode_png_fast(out, tw, th);
}

}  // namespace vireta::media
