/*
 * Develops camera RAW data into 8-bit RGB pixels with LibRaw, optionally encoded as PNG. The input
 * bytes are written to a temporary file named with the given extension, and LibRaw opens that
 * file. The picture sizes from the file's header are checked and reported to the DecodeWatch
 * before unpacking, and the developed bitmap is copied into a PngImage. The temporary file is
 * removed when develop_to_pixels returns. A cancel seen by the watch stops LibRaw through its
 * progress callback.
 */
#include "media/internal/raw_develop.h"

#include <libraw/libraw.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "media/internal/picture_codecs.h"
#include "media/internal/png_io.h"
#include "media/internal/work_leftovers.h"

namespace vireta::media {

namespace {

Result<void> write_all(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Interrupted writes are retried, and short writes continue from where they stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  return {};
}

// Removes the temporary file on every path out, success or not.
struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    // path is set only after mkstemps succeeds, so a failed create unlinks nothing.
    if (!path.empty()) ::unlink(path.c_str());
  }
};

struct ProcessedImage {
  // Frees the image through LibRaw's own call, the counterpart of dcraw_make_mem_image.
  void operator()(libraw_processed_image_t* p) const noexcept { LibRaw::dcraw_clear_mem(p); }
};

std::string develop_error(std::string_view e) {
  return "No se pudo revelar el RAW (" + std::string(e) + "). Formato no soportado o archivo dañado.";
}

// A non-zero answer makes LibRaw stop at its next step.
int stop_when_cancelled(void* watch, LibRaw_progress, int, int) {
  return static_cast<const DecodeWatch*>(watch)->stop() ? 1 : 0;
}

Result<PngImage> develop_file(const std::string& path, const DecodeWatch& watch) {
  // LibRaw's object holds large tables: keep it off the worker's stack.
  auto raw = std::make_unique<LibRaw>();
  // 8 bits a sample at full size, not half, so the output matches the RGB byte layout copied
  // below.
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.half_size = 0;
  // kMaxSampleBytes in bytes becomes whole megabytes: shifting by 20 divides by 1048576.
  raw->imgdata.params.max_raw_memory_mb = static_cast<unsigned>(kMaxSampleBytes >> 20);
  raw->set_progress_handler(stop_when_cancelled, const_cast<DecodeWatch*>(&watch));
  int rc = raw->open_file(path.c_str());
  if (rc == LIBRAW_SUCCESS) {
    // The sensor's data (up to four 16-bit samples a photosite) and the picture
    // developed from it (four 16-bit samples a pixel) are as large as the header
    // says: checked before LibRaw allocates either.
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    auto fits = check_picture_size(sizes.raw_width, sizes.raw_height, 8);
    if (fits) fits = check_picture_size(sizes.width, sizes.height, 8);
    if (!fits) return fail(fits.error());
    // Reports an estimate of the bytes about to be allocated to the watch, before unpack.
    watch.hold(std::uint64_t{sizes.raw_width} * sizes.raw_height * 2 + std::uint64_t{sizes.width} * sizes.height * 15);
    rc = raw->unpack();
  }
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  // Checked before the error code, so a cancel is reported as kCancelled and not as a LibRaw
  // failure.
  if (rc == LIBRAW_CANCELLED_BY_CALLBACK || watch.stop()) return fail(std::string(kCancelled));
  if (rc != LIBRAW_SUCCESS) return fail(develop_error(libraw_strerror(rc)));
  std::unique_ptr<libraw_processed_image_t, ProcessedImage> image(raw->dcraw_make_mem_image(&rc));
  if (!image || rc != LIBRAW_SUCCESS) return fail(develop_error(libraw_strerror(rc)));
  // Only 8-bit bitmaps with three channels or one are copied below.
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
    return fail(develop_error("formato de salida inesperado"));

  PngImage png{image->width, image->height, PNG_COLOR_TYPE_RGB, 8, {}, {}};
  const size_t pixels = static_cast<size_t>(image->width) * image->height;
  if (image->colors == 3) {
    png.pixels.assign(image->data, image->data + pixels * 3);
  } else {
    // Monochrome sensors develop to one channel; the stored images are RGB.
    png.pixels.resize(pixels * 3);
    // Each gray byte is written to all three channels.
    for (size_t i = 0; i < pixels; ++i) std::memset(&png.pixels[i * 3], image->data[i], 3);
  }
  return png;
}

}  // namespace

std::string raw_extension(std::string_view name) {
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  // A name with no dot, with only a leading dot, or empty gives "raw": "dir/IMG.CR2" gives "cr2",
  // while ".cr2" gives "raw".
  if (name.empty() || name == ".." || dot == std::string_view::npos || dot == 0) return "raw";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

namespace {

Result<PngImage> develop_to_pixels(const Bytes& bytes, std::string_view extension,
                                   const std::filesystem::path& temp_dir,
                                   const std::function<void(const std::filesystem::path&)>& on_temp_file,
                                   const DecodeWatch& watch) {
  TempFile temp;
  // The pid in the name lets a later start remove the copy a killed import left.
  std::string name = (temp_dir / work_temp_stem(kRawPrefix)).string() + "XXXXXX." + std::string(extension);
  // The suffix length counts the dot and the extension, so mkstemps fills only the six X's before
  // it and the extension stays in the name.
  temp.fd = ::mkstemps(name.data(), static_cast<int>(extension.size() + 1));
  if (temp.fd < 0) return fail(std::strerror(errno));
  temp.path = name;
  // Called before writing, so the caller knows the path even if the write fails.
  if (on_temp_file) on_temp_file(temp.path);
  if (auto w = write_all(temp.fd, bytes); !w) return fail(w.error());
  ::close(temp.fd);
  temp.fd = -1;

  return develop_file(temp.path, watch);
}

}  // namespace

Result<PngImage> develop_raw_image(const Bytes& bytes, std::string_view extension,
                                   const std::filesystem::path& temp_dir, const DecodeWatch& watch) {
  return develop_to_pixels(bytes, extension, temp_dir, {}, watch);
}

Result<Bytes> develop_raw(const Bytes& bytes, std::string_view extension, const std::filesystem::path& temp_dir,
                          const std::function<void(const std::filesystem::path&)>& on_temp_file) {
  // No cancel can be signalled through this watch.
  const DecodeWatch unwatched;
  auto image = develop_to_pixels(bytes, extension, temp_dir, on_temp_file, unwatched);
  if (!image) return fail(image.error());
  return encode_png(*image);
}

}  // namespace vireta::media
