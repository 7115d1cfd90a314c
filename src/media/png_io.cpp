#include "media/internal/png_io.h"

#include "media/internal/picture_codecs.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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

void on_warning(png_structp, png_const_charp) {}

void write_to_vector(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void flush_nothing(png_structp) {}

size_t row_bytes(std::uint32_t width, int channels, int bit_depth) {
  return (static_cast<size_t>(width) * static_cast<size_t>(channels) * static_cast<size_t>(bit_depth) + 7) / 8;
}

int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

Result<Bytes> encode_png(const PngImage& image) {
  const size_t stride = row_bytes(image.width, channels_of(image.color_type), image.bit_depth);
  if (image.pixels.size() < stride * image.height) return fail("PNG: faltan píxeles");
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  if (!png) return fail("png_create_write_struct failed");
  png_infop info = png_create_info_struct(png);
  Bytes out;
  std::vector<png_bytep> rows(image.height);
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
    for (size_t i = 0; i + 2 < image.palette_rgb.size(); i += 3)
      palette.push_back({image.palette_rgb[i], image.palette_rgb[i + 1], image.palette_rgb[i + 2]});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + stride * y);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Result<PngHeader> read_png_rows(const std::filesystem::path& path, const PngRowFn& row_fn) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(std::strerror(errno));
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
  png_init_io(png, file.get());
  // Masks are as large as the photos they label; libpng's default cap of one
  // million pixels per side is kept as it is.
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.bit_depth = png_get_bit_depth(png, info);
  header.channels = png_get_channels(png, info);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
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
    buffer.resize(stride * header.height);
    rows.resize(header.height);
    for (std::uint32_t y = 0; y < header.height; ++y) rows[y] = buffer.data() + stride * y;
    png_read_image(png, rows.data());
  } else {
    buffer.resize(stride);
    for (int pass = 0; pass < passes; ++pass) {
      for (std::uint32_t y = 0; y < header.height; ++y) {
        png_read_row(png, buffer.data(), nullptr);
        row_fn(header, y, buffer.data());
      }
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (interlaced) {
    for (std::uint32_t y = 0; y < header.height; ++y) row_fn(header, y, rows[y]);
  }
  return header;
}

}  // namespace vireta::media
