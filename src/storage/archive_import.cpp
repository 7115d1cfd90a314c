#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "storage/internal/archive.h"
#include "storage/internal/archive_rules.h"
#include "storage/internal/files.h"
#include "storage/internal/folder.h"
#include "storage/internal/json_text.h"
#include "storage/internal/project_files.h"
#include "storage/internal/zip_handles.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBuffer = std::size_t{256} * 1024;

struct PlannedEntry {
  zip_uint64_t index;
  ArchiveTarget target;
  std::string display_name;
};

// Removes the new project folder unless the import got to the end.
struct RemoveOnFailure {
  const Folder& root;
  const std::string& name;
  bool done = false;
  ~RemoveOnFailure() {
    if (!done) (void)remove_tree_at(root, name);
  }
};

std::uint64_t mib_rounded_up(std::uint64_t bytes) { return (bytes + (std::uint64_t{1} << 20) - 1) >> 20; }

bool is_symlink_entry(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

struct Streamed {
  std::uint64_t bytes = 0;  // handed over
  bool over = false;        // more than the limit came; the rest was not read
};

// Hands an entry's bytes, as they come out of the decompressor, to `take` in
// pieces, never more than `limit` in all. The sizes the archive declares are
// not looked at: they may lie.
Result<Streamed> stream_entry(zip_t* zip, zip_uint64_t index, std::uint64_t limit,
                              const std::function<Result<void>(std::string_view)>& take) {
  ZipFile file(zip_fopen_index(zip, index, 0));
  if (!file) return fail(zip_strerror(zip));
  std::vector<char> buffer(kCopyBuffer);
  Streamed out;
  for (;;) {
    // One byte past the limit is enough to know it is passed.
    const std::uint64_t room = limit - out.bytes + 1;
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), std::min<std::uint64_t>(buffer.size(), room));
    if (n < 0) return fail(zip_file_strerror(file.get()));
    if (n == 0) return out;
    if (static_cast<std::uint64_t>(n) > limit - out.bytes) {
      out.over = true;
      return out;
    }
    if (auto taken = take(std::string_view(buffer.data(), static_cast<size_t>(n))); !taken) return fail(taken.error());
    out.bytes += static_cast<std::uint64_t>(n);
  }
}

// project.json whole, within its limit. Measured first without keeping the
// bytes, so an oversized record costs no memory and a sound one exactly its size.
Result<std::string> read_record(zip_t* zip, zip_uint64_t index, const ArchiveLimits& limits) {
  const auto discard = [](std::string_view) -> Result<void> { return {}; };
  auto measured = stream_entry(zip, index, limits.project_json, discard);
  if (!measured) return fail(measured.error());
  if (measured->over) return fail(record_too_large_text());
  std::string bytes;
  bytes.reserve(measured->bytes);
  auto read = stream_entry(zip, index, limits.project_json, [&bytes](std::string_view piece) -> Result<void> {
    bytes.append(piece);
    return {};
  });
  if (!read) return fail(read.error());
  if (read->over) return fail(record_too_large_text());
  return bytes;
}

// What the files extracted so far leave of the limits on the sum and of the
// free disk space (unknown when the system could not say).
struct Budget {
  std::uint64_t total;
  std::optional<std::uint64_t> space;
};

std::string no_space_text(std::uint64_t needed, std::uint64_t available) {
  return "No hay espacio suficiente en el disco: el proyecto ocupa " + std::to_string(mib_rounded_up(needed)) +
         " MB y quedan " + std::to_string(available >> 20) + " MB libres";
}

std::string space_ran_out_text(std::uint64_t available) {
  return "No hay espacio suficiente en el disco: el proyecto ocupa más de los " + std::to_string(available >> 20) +
         " MB que quedan libres";
}

// Copies one entry to a new regular file, stopping at whichever limit comes
// first: the file's own, the sum's, the free space. The bytes copied.
Result<std::uint64_t> extract_entry(zip_t* zip, const PlannedEntry& entry, const Folder& target,
                                    const ArchiveLimits& limits, const Budget& budget, std::uint64_t available) {
  auto folder = target.open(entry.target.folder, Create::yes);
  if (!folder) return fail(folder.error().text);
  Fd output(
      ::openat(folder->fd(), entry.target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (output.fd < 0) return fail(errno_text(errno));

  const std::uint64_t limit = std::min({limits.file, budget.total, budget.space.value_or(limits.file)});
  auto copied =
      stream_entry(zip, entry.index, limit, [&output](std::string_view piece) { return write_all(output.fd, piece); });
  if (!copied) return fail(copied.error());
  if (copied->over) {
    if (limit == limits.file) return fail(file_too_large_text(entry.display_name, limits));
    if (limit == budget.total) return fail(total_too_large_text(limits));
    return fail(space_ran_out_text(available));
  }
  if (::fsync(output.fd) != 0) return fail(errno_text(errno));
  if (auto closed = output.close(); !closed) return fail(closed.error());
  return copied->bytes;
}

}  // namespace

Result<Json> import_project_archive(const fs::path& src, const Folder& root, const std::string& new_id,
                                    const ArchiveLimits& limits, const FreeSpace& free_space) {
  // O_NONBLOCK: a FIFO chosen as the archive must not hang the worker.
  const int fd = ::open(src.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("El archivo no es un proyecto válido");
  }
  int code = 0;
  ZipArchive zip(zip_fdopen(fd, ZIP_RDONLY, &code));
  if (!zip) {
    ::close(fd);
    return fail("El archivo no es un proyecto válido");
  }

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) return fail("El archivo no es un proyecto válido");
  if (static_cast<std::uint64_t>(count) > limits.entries) return fail(too_many_entries_text(count));

  const zip_int64_t record_index = zip_name_locate(zip.get(), kProjectFile, ZIP_FL_ENC_RAW);
  if (record_index < 0) return fail("El archivo no contiene project.json");
  auto record_bytes = read_record(zip.get(), static_cast<zip_uint64_t>(record_index), limits);
  if (!record_bytes) return fail(record_bytes.error());
  auto record = parse_project_bytes(*record_bytes);
  record_bytes = std::string();  // the value holds it now
  if (!record) return fail("project.json dañado: " + record.error());
  if (is_newer_schema(*record)) return fail(newer_schema_text());

  std::vector<PlannedEntry> plan;
  std::uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip.get(), i, ZIP_FL_ENC_RAW, &st) != 0) return fail(zip_strerror(zip.get()));
    if (!(st.valid & ZIP_STAT_NAME) || is_symlink_entry(zip.get(), i)) continue;
    auto entry_target = archive_target(st.name);
    if (!entry_target) continue;
    if (st.valid & ZIP_STAT_SIZE) declared += std::min<std::uint64_t>(st.size, UINT64_MAX - declared);
    plan.push_back({i, std::move(*entry_target), archive_display_name(st.name)});
  }

  // The declared sizes can only refuse early an archive that says it will
  // not fit; what is written is counted as it is written.
  const auto available = free_space(root.path());
  if (available && declared > *available) return fail(no_space_text(declared, *available));

  if (::mkdirat(root.fd(), new_id.c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail("Ya existe una carpeta con ese identificador");
    return fail(errno_text(errno));
  }
  RemoveOnFailure cleanup{root, new_id};
  auto target = root.open(new_id, Create::no);
  if (!target) return fail(target.error().text);
  if (::mkdirat(target->fd(), "images", 0777) != 0) return fail(errno_text(errno));

  Budget budget{limits.total, available ? std::optional<std::uint64_t>(*available) : std::nullopt};
  for (const auto& entry : plan) {
    auto copied = extract_entry(zip.get(), entry, *target, limits, budget, available.value_or(0));
    if (!copied) return fail(copied.error());
    budget.total -= *copied;
    if (budget.space) *budget.space -= *copied;
  }

  for (const char* part : {"images", "docs"}) {
    auto folder = target->open(part, Create::no);
    if (!folder && folder.error().error == ENOENT) continue;
    if (!folder) return fail(folder.error().text);
    if (auto synced = sync_folder(*folder); !synced) return fail(synced.error());
  }
  if (auto synced = sync_folder(*target); !synced) return fail(synced.error());
  if (auto synced = sync_folder(root); !synced) return fail(synced.error());
  cleanup.done = true;
  return record;
}

}  // namespace vireta::storage
