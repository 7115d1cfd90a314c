#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "lib/text.h"
#include "platform/path_text.h"
#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

// The page may name any path; only those a dialog returned in this run (or a
// file dropped on the window) are used, and in the form that was granted, so
// a ".." after a link cannot name one place and reach another.
std::optional<fs::path> granted(const StorageContext& ctx, const std::string& text) {
  const fs::path path{text};
  if (!ctx.app.grants.allows(path)) return std::nullopt;
  return path.lexically_normal();
}

Answer too_large(std::uint64_t size, std::uint64_t limit) {
  return Answer::failure("TOO_LARGE: El archivo pesa " + size_text(size) + "; se admiten hasta " + size_text(limit));
}

// Straight into the answer's buffer, sized from the file: one copy of a large
// picture in memory, not two. A file that grows while read stops at `limit`.
Answer read_bounded(const Fd& file, std::uint64_t size, std::uint64_t limit) {
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Answer::failure(errno_text(errno));
    }
    if (n == 0) break;
    const std::uint64_t total = bytes.size() + static_cast<std::uint64_t>(n);
    if (total > limit) return too_large(total, limit);
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return Answer::raw(std::move(bytes));
}

Answer read_local_file(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string>(req, "path");
  if (!args) return Answer::failure(args.error());
  const std::string& text = std::get<0>(*args);
  auto max_bytes = arg<std::optional<std::uint64_t>>(req, "maxBytes");
  if (!max_bytes) return Answer::failure(max_bytes.error());
  if (auto ok = check_path_text(text); !ok) return Answer::failure(ok.error());
  if (!is_readable_local_type(text)) return Answer::failure("Tipo de archivo no admitido");
  const auto path = granted(ctx, text);
  if (!path)
    return Answer::failure("Archivo no autorizado: " + utf8_lossy(text) + " (elegilo con el diálogo de abrir)");

  // Refused before the file is even opened, and checked again on what was
  // opened: a huge file must not be copied into memory only to be refused.
  struct stat st {};
  if (*max_bytes && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > **max_bytes)
    return too_large(static_cast<std::uint64_t>(st.st_size), **max_bytes);
  // O_NONBLOCK: a FIFO in place of the file must not hang the worker.
  Fd file{::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return Answer::failure(errno_text(errno));
  if (::fstat(file.fd, &st) != 0) return Answer::failure(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return Answer::failure(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Answer::failure("no es un archivo común");
  const std::uint64_t limit = max_bytes->value_or(std::numeric_limits<std::uint64_t>::max());
  if (static_cast<std::uint64_t>(st.st_size) > limit) return too_large(static_cast<std::uint64_t>(st.st_size), limit);
  return read_bounded(file, static_cast<std::uint64_t>(st.st_size), limit);
}

Answer write_file(StorageContext& ctx, const Request& req) {
  auto text = required_header(req, "x-path");
  if (!text) return Answer::failure(text.error());
  auto bytes = body_view(req);
  if (!bytes) return Answer::failure(bytes.error());
  if (auto ok = check_path_text(*text); !ok) return Answer::failure(ok.error());
  const auto path = granted(ctx, *text);
  if (!path)
    return Answer::failure("Destino no autorizado: " + utf8_lossy(*text) + " (elegilo con el diálogo de guardar)");
  // Replaced whole rather than truncated and rewritten in place: a failed
  // export must not destroy the file the user chose to overwrite.
  return answer_of(replace_file(*path, *bytes));
}

}  // namespace

void register_local_file_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  table.add("read_local_file", [ctx](const Request& req) { return read_local_file(*ctx, req); });
  table.add_raw("write_file", kFileBodyLimit, [ctx](const Request& req) { return write_file(*ctx, req); });
}

}  // namespace vireta::storage
