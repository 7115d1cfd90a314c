/*
 * Serves the interface's compiled-in files. find_asset maps a request path to an embedded file by
 * binary search, falling back to the root index page. It takes the media type from the file's
 * extension. It then either hands out the stored Brotli bytes or decompresses them.
 */
#include "shell/embedded.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vireta {

namespace {

const EmbeddedFile* find_exact(std::string_view path) {
  const auto files = embedded_files();
  // This is a binary search, so embedded_files() must be sorted by path in this same < order, or
  // present files are missed.
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> decompress(const EmbeddedFile& f) {
  std::string out(f.plain_size, '\0');
  size_t size = out.size();
  // The buffer holds exactly plain_size bytes. A stream that would decode to more does not
  // succeed, and a shorter one fails the size check.
  const auto rc = BrotliDecoderDecompress(static_cast<size_t>(f.end - f.begin), f.begin, &size,
                                          reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != f.plain_size) return std::nullopt;
  return out;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".wasm", "application/wasm"},
  }};
  const auto dot = path.rfind('.');
  // The dot must lie in the last segment. For "/a.b/c" a slash follows the dot, so the type stays
  // octet-stream.
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    const auto ext = path.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::optional<Asset> find_asset(std::string_view path, bool keep_brotli) {
  const std::string p(path);
  const EmbeddedFile* file = nullptr;
  // For "/docs" the tries are "/docs", "/docs.html" and "/docs/index.html". For "/docs/" the
  // second try is "/docs/.html".
  for (const std::string& candidate : {p, p + ".html", (p.ends_with('/') ? p : p + "/") + "index.html"}) {
    if ((file = find_exact(candidate))) break;
  }
  // Any unmatched path gets the root page. The result is nullopt only when even that page is
  // absent.
  if (!file) file = find_exact("/index.html");
  if (!file) return std::nullopt;
  std::string type = content_type_for(file->path);
  const bool html = type.starts_with("text/html");
  // The HTML page is small, and a test build may add a script to it.
  if (keep_brotli && !html) {
    // The last flag marks the body as still Brotli-compressed, for the caller to send with that
    // encoding.
    return Asset{file->path, std::move(type), std::string(file->begin, file->end), false, true};
  }
  auto body = decompress(*file);
  // A stream that does not decode to plain_size bytes yields no asset at all.
  if (!body) return std::nullopt;
  return Asset{file->path, std::move(type), std::move(*body), html, false};
}

}  // namespace vireta
