/*
 * Encodes PNG images into memory and decodes PNG files row by row through libpng, turning a libpng
 * error into a failed Result. An error goes to on_error, which stores the message in a PngErrors
 * and jumps back to the setjmp point of encode_png or read_png_rows; there the libpng structs are
 * destroyed. Reading goes through PngInput, which bounds every read by the file size and follows
 * each chunk header. It rejects a non-IDAT chunk whose declared length runs past the end of the
 * file. Non-interlaced rows reach the callback as they are decoded; interlaced rows reach it only
 * after the whole image is held.
 */
#include "media/internal/png_io.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "lib/text.h"
#include "media/internal/picture_codecs.h"

namespace vireta::media {

namespace {

// libpng reports through longjmp; the message is kept here first so that the
// jump leaves no C++ object half-built behind it.
struct PngErrors {
  std::string message;
};

void on_error(png_structp png, png_const_charp msg) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  if (errors) errors->message = msg ? msg : "PNG error";
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read or write.
void on_warning(png_structp, png_const_charp) {}

void write_to_vector(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void flush_nothing(png_structp) {}

size_t row_bytes(std::uint32_t width, int channels, int bit_depth) {
  // Rounds bits up to whole bytes: width 10 at 1 channel and 1 bit gives (10 + 7) / 8 = 2 bytes.
  return (static_cast<size_t>(width) * static_cast<size_t>(channels) * static_cast<size_t>(bit_depth) + 7) / 8;
}

int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    // A palette image stores one index per pixel.
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    // Any other colour type is taken as RGB with alpha.
    default: return 4;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

void PngInput::attach(png_structp png) {
  png_set_read_fn(png, this, &PngInput::read);
  // The chunks that libpng would keep in memory and that no reader here looks at.
  static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL";
  // Each name is four letters and a NUL, five bytes, so the 30-byte array (with its final NUL)
  // gives 30 / 5 = 6 names. NEVER makes libpng discard these chunks.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, static_cast<int>(sizeof kUnused / 5));
  // libpng's usual bounds, set here so that a build configured without them
  // keeps them: 8 MB for what a compressed chunk (a colour profile) inflates
  // to, and few chunks kept.
  png_set_chunk_malloc_max(png, 8000000);
  png_set_chunk_cache_max(png, 128);
}

void PngInput::read(png_structp png, png_bytep out, std::size_t size) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  // Checked against the file size before any byte is read, so a read past the end fails through
  // png_error instead of coming back short.
  if (size > in->size_ - in->at_) png_error(png, "Fin inesperado del archivo PNG");
  if (in->file_) {
    if (std::fread(out, 1, size, in->file_) != size) png_error(png, "Fin inesperado del archivo PNG");
  } else {
    std::memcpy(out, in->bytes_.data() + in->at_, size);
  }
  in->passed(png, out, size);
}

// libpng reads in order and never seeks: the bytes just given are followed
// chunk header by chunk header.
void PngInput::passed(png_structp png, const std::uint8_t* data, std::size_t size) {
  const std::uint64_t from = at_;
  at_ += size;
  // next_chunk_ is the offset of the next chunk header; the loop runs while the bytes read reach
  // past it, possibly over several chunks in one read.
  while (at_ > next_chunk_) {
    const std::uint64_t lo = std::max(from, next_chunk_), hi = std::min(at_, next_chunk_ + 8);
    // The 8-byte header (length, then type) can straddle two reads, so only the part inside this
    // read is copied into head_, at its offset within the header.
    if (lo < hi) std::memcpy(head_ + (lo - next_chunk_), data + (lo - from), hi - lo);
    // Header still incomplete: the rest arrives with a later read.
    if (at_ < next_chunk_ + 8) return;
    const std::uint64_t length = png_get_uint_32(head_);
    const std::uint64_t left = size_ - (next_chunk_ + 8);
    if (length > left && std::memcmp(head_ + 4, "IDAT", 4) != 0) {
      // Kept in a member so the text outlives the jump png_error makes.
      overlong_ = "El archivo PNG está dañado: un bloque declara " + size_text(length) + " de datos en un archivo de " +
                  size_text(size_);
      png_error(png, overlong_.c_str());
    }
    // A chunk is 4 bytes of length, 4 of type, its data and a 4-byte CRC: a chunk at offset 33
    // declaring 13 bytes puts the next header at 58.
    next_chunk_ += 12 + length;
  }
}

Result<Bytes> encode_png(const PngImage& image) {
  const size_t stride = row_bytes(image.width, channels_of(image.color_type), image.bit_depth);
  // Row y is taken from stride * y in pixels, so the buffer must hold height whole rows.
  if (image.pixels.size() < stride * image.height) return fail("PNG: faltan píxeles");
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  if (!png) return fail("png_create_write_struct failed");
  png_infop info = png_create_info_struct(png);
  Bytes out;
  std::vector<png_bytep> rows(image.height);
  // Every later png_error, including the one for a missing info struct, lands here and returns the
  // stored message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail(errors.message);
  }
  if (!info) png_error(png, "png_create_info_struct failed");
  png_set_write_fn(png, &out, write_to_vector, flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.color_type == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    // Three bytes make one colour; one or two trailing bytes are left out.
    for (size_t i = 0; i + 2 < image.palette_rgb.size(); i += 3)
      palette.push_back({image.palette_rgb[i], image.palette_rgb[i + 1], image.palette_rgb[i + 2]});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  // The row pointers point into image.pixels; no pixels are copied.
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + stride * y);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // out was filled through write_to_vector while png_write_png ran.
  return out;
}

Result<PngHeader> read_png_rows(const std::filesystem::path& path, const PngRowFn& row_fn) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(std::strerror(errno));
  struct stat file_info {};
  if (::fstat(::fileno(file.get()), &file_info) != 0) return fail(std::strerror(errno));
  // PngInput bounds reads by the size fstat reports.
  PngInput input(file.get(), static_cast<std::uint64_t>(file_info.st_size));
  PngErrors errors;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  if (!png) return fail("png_create_read_struct failed");
  png_infop info = png_create_info_struct(png);
  PngHeader header;
  std::vector<png_byte> buffer;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return fail(errors.message);
  }
  if (!info) png_error(png, "png_create_info_struct failed");
  input.attach(png);
  // Masks are as large as the photos they label; libpng's default cap of one
  // million pixels per side is kept as it is.
  png_read_info(png, info);
  // Read before png_read_update_info, so these are the file's own values; interlace handling is
  // the only transform set.
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.bit_depth = png_get_bit_depth(png, info);
  header.channels = png_get_channels(png, info);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // Gives the number of passes, which is 1 for a non-interlaced image, so the loop below reads
  // each row once.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  if (interlaced) {
    // Interlaced rows are complete only after the last pass: hold them all,
    // within the bound of a picture, before a header's claim is allocated.
    if (auto fits = check_picture_size(header.width, header.height, static_cast<double>(stride) / header.width);
        !fits) {
      png_destroy_read_struct(&png, &info, nullptr);
      return fail(fits.error());
    }
    // Allocated only after check_picture_size has passed; it was given stride / width as bytes per
    // pixel, e.g. 400 / 100 = 4 for 8-bit RGBA.
    buffer.resize(stride * header.height);
    rows.resize(header.height);
    for (std::uint32_t y = 0; y < header.height; ++y) rows[y] = buffer.data() + stride * y;
    png_read_image(png, rows.data());
  } else {
    // A single row buffer is reused, so row_fn must copy what it keeps before the next
    // png_read_row.
    buffer.resize(stride);
    for (int pass = 0; pass < passes; ++pass) {
      for (std::uint32_t y = 0; y < header.height; ++y) {
        png_read_row(png, buffer.data(), nullptr);
        row_fn(header, y, buffer.data());
      }
    }
  }
  // Reads the chunks after the image data, so their errors also end in the setjmp branch.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (interlaced) {
    // Interlaced rows reach row_fn only after libpng is destroyed, from the buffer holding the
    // full image.
    for (std::uint32_t y = 0; y < header.height; ++y) row_fn(header, y, rows[y]);
  }
  return header;
}

}  // namespace vireta::media
