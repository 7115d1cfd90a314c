/*
 * Streams an HTTP GET of the update package into a fresh private file, with a byte cap and
 * coalesced progress events. `download_package` creates the `PrivateFile` first, then
 * `http_perform` calls `on_body` for each piece. On the first accepted piece the callback checks
 * Content-Length against the cap and sends Started. Each piece is appended and fed to
 * `ProgressCoalescer`, which holds bytes back between Progress events. A failure recorded in
 * `refused` wins over the transport's result, and every failure return drops the file, whose
 * destructor removes the partial package and its folder.
 */
#include "updater/internal/download.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "lib/text.h"

namespace vireta::updater {

namespace fs = std::filesystem;

namespace {

// The whole header must be one unsigned decimal. An absent or empty header, "12a", a leading '-',
// or a value past uint64 gives nullopt, and the caller then treats the length as unknown.
std::optional<std::uint64_t> content_length(const platform::HttpResponse& head) {
  const auto value = head.header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

}  // namespace

ProgressCoalescer::ProgressCoalescer(DownloadSink sink, std::chrono::milliseconds interval)
    : sink_(std::move(sink)), interval_(interval) {}

void ProgressCoalescer::started(std::optional<std::uint64_t> length) {
  sink_({DownloadEvent::Kind::started, length, 0});
}

// The first call always emits because `last_` is empty. With a 100 ms interval, pieces of 10, 20,
// 30 and 5 bytes at 0, 30, 90 and 120 ms emit 10 at 0 ms and 55 at 120 ms.
void ProgressCoalescer::received(std::uint64_t bytes, Clock::time_point now) {
  held_ += bytes;
  if (last_ && now - *last_ < interval_) return;
  last_ = now;
  sink_({DownloadEvent::Kind::progress, std::nullopt, held_});
  held_ = 0;
}

// Held bytes are flushed first, so the Progress chunks add up to every byte passed to `received`.
void ProgressCoalescer::finished() {
  if (held_ > 0) sink_({DownloadEvent::Kind::progress, std::nullopt, held_});
  held_ = 0;
  sink_({DownloadEvent::Kind::finished, std::nullopt, 0});
}

// Falls back to /tmp when TMPDIR is unset, empty or relative.
fs::path update_temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp && fs::path(tmp).is_absolute() ? fs::path(tmp) : fs::path("/tmp");
}

Result<std::unique_ptr<PrivateFile>> PrivateFile::create(std::string_view name) {
  // The pattern is a std::string because mkdtemp overwrites the X's in place. For example, root
  // /tmp and pid 4242 give "/tmp/vireta-update.4242.XXXXXX".
  std::string pattern = update_temp_root() / fmt::format("{}{}.XXXXXX", kDownloadFolderPrefix, ::getpid());
  if (!::mkdtemp(pattern.data()))
    return fail("No se pudo crear la carpeta temporal de la actualización: " + errno_text(errno));
  // The pointer owns the new folder before the open, so a failed open still removes the folder
  // through the destructor.
  std::unique_ptr<PrivateFile> file(new PrivateFile());
  file->folder_ = pattern;
  file->file_ = file->folder_ / std::string(name);
  // O_EXCL and O_NOFOLLOW make the open fail instead of reusing an existing entry or following a
  // link at that path.
  file->fd_ = ::open(file->file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file->fd_ < 0) return fail("No se pudo crear el archivo de la actualización: " + errno_text(errno));
  return file;
}

// The file is unlinked before rmdir because rmdir removes only an empty folder.
PrivateFile::~PrivateFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!file_.empty()) ::unlink(file_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

// Short writes are resumed from where they stopped, and EINTR is retried. `size_` counts only
// bytes actually written.
Result<void> PrivateFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("No se pudo guardar la actualización descargada: " + errno_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::string network_failure(const platform::HttpError& error) {
  switch (error.kind) {
    case platform::HttpFailure::timeout: return "El servidor de actualizaciones no respondió a tiempo";
    case platform::HttpFailure::connect: return "No se pudo conectar con el servidor de actualizaciones: " + error.text;
    default: return "Se interrumpió la comunicación con el servidor de actualizaciones: " + error.text;
  }
}

Result<std::unique_ptr<PrivateFile>> download_package(const std::string& url, std::chrono::milliseconds timeout,
                                                      const DownloadSink& sink, std::uint64_t cap,
                                                      std::optional<std::uint64_t> expected) {
  // An advertised size tightens the cap. For example, a cap of 256 MiB and an expected 40 MB give
  // a 40 MB cap, so a longer body stops at once.
  if (expected) cap = std::min(cap, *expected);
  const auto over_cap = [cap](std::uint64_t size) {
    return "La actualización pesa más de lo admitido (" + size_text(size) + "; se admiten hasta " + size_text(cap) +
           "): se detuvo la descarga";
  };
  auto file = PrivateFile::create(kPackageFileName);
  if (!file) return fail(file.error());
  ProgressCoalescer progress(sink);
  bool started = false;
  std::optional<std::string> refused;  // why the body was dropped
  int status = 0;
  platform::HttpRequest request{.method = "GET", .url = url, .timeout = timeout, .follow_https_redirects = true};
  // Returning false stops the transfer. The status is captured from the head so that an error
  // status is known even if the transfer then fails.
  request.on_body = [&](const platform::HttpResponse& head, std::string_view piece) {
    status = head.status;
    if (status != 200) return false;
    if (!started) {
      const auto length = content_length(head);
      if (length && *length > cap) {
        refused = over_cap(*length);
        return false;
      }
      started = true;
      progress.started(length);
    }
    // The check comes before the append, so the file never passes the cap. With cap 100, 90 bytes
    // held and a 20-byte piece, the download is refused citing 110.
    if ((*file)->size() + piece.size() > cap) {
      refused = over_cap((*file)->size() + piece.size());
      return false;
    }
    if (auto w = (*file)->append(piece); !w) {
      refused = w.error();
      return false;
    }
    progress.received(piece.size(), ProgressCoalescer::Clock::now());
    return true;
  };
  auto response = platform::http_perform(request);
  // The recorded reason is reported instead of the transport's error that the refusal caused.
  if (refused) return fail(*refused);
  if (response) status = response->status;
  // A non-200 status seen in the callback is reported even when the transport also failed.
  if (status != 0 && status != 200)
    return fail("La descarga de la actualización falló con el estado " + std::to_string(status));
  if (!response) {
    return fail(network_failure(response.error()));
  }
  if (expected && (*file)->size() != *expected)
    return fail("La actualización descargada pesa " + std::to_string((*file)->size()) + " bytes y la versión anuncia " +
                std::to_string(*expected));
  // An empty body never runs the callback, so Started is sent here from the final response's
  // header.
  if (!started) progress.started(content_length(*response));
  progress.finished();
  return std::move(*file);
}

}  // namespace vireta::updater
