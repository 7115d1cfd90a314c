#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

constexpr size_t kCopyBuffer = 256 * 1024;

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

// Reads at most `limit` + 1 bytes of an entry.
Result<std::string> read_entry(zip_t* zip, zip_uint64_t index, std::uint64_t limit) {
  ZipFile file(zip_fopen_index(zip, index, 0));
  if (!file) return fail(zip_strerror(zip));
  std::string bytes;
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    const std::uint64_t room = limit + 1 - bytes.size();
    if (room == 0) break;
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), std::min<std::uint64_t>(buffer.size(), room));
    if (n < 0) return fail(zip_file_strerror(file.get()));
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<size_t>(n));
  }
  return bytes;
}

// Copies one entry to a new regular file; the bytes copied.
Result<std::uint64_t> extract_entry(zip_t* zip, const PlannedEntry& entry, const Folder& target,
                                    const ArchiveLimits& limits) {
  auto folder = target.open(entry.target.folder, Create::yes);
  if (!folder) return fail(folder.error().text);

  ZipFile file(zip_fopen_index(zip, entry.index, 0));
  if (!file) return fail(zip_strerror(zip));
  Fd output(::openat(folder->fd(), entry.target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                     0666));
  if (output.fd < 0) return fail(errno_text(errno));
  const int out = output.fd;

  std::vector<char> buffer(kCopyBuffer);
  std::uint64_t copied = 0;
  for (;;) {
    // Counting what comes out, not what the archive declares.
    const std::uint64_t room = limits.file + 1 - copied;
    if (room == 0) return fail(file_too_large_text(entry.display_name, limits));
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), std::min<std::uint64_t>(buffer.size(), room));
    if (n < 0) return fail(zip_file_strerror(file.get()));
    if (n == 0) break;
    if (auto w = write_all(out, std::string_view(buffer.data(), static_cast<size_t>(n))); !w) return fail(w.error());
    copied += static_cast<std::uint64_t>(n);
  }
  if (copied > limits.file) return fail(file_too_large_text(entry.display_name, limits));
  if (::fsync(out) != 0) return fail(errno_text(errno));
  return copied;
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
  auto record_bytes = read_entry(zip.get(), static_cast<zip_uint64_t>(record_index), limits.project_json);
  if (!record_bytes) return fail(record_bytes.error());
  if (record_bytes->size() > limits.project_json) return fail("project.json es demasiado grande");
  auto record = parse_project_bytes(*record_bytes);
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
    if (st.valid & ZIP_STAT_SIZE) declared += st.size;
    plan.push_back({i, std::move(*entry_target), archive_display_name(st.name)});
  }

  if (auto available = free_space(root.path()); available && declared > *available) {
    return fail("No hay espacio suficiente en el disco: el proyecto ocupa " + std::to_string(mib_rounded_up(declared)) +
                " MB y quedan " + std::to_string(*available >> 20) + " MB libres");
  }

  if (::mkdirat(root.fd(), new_id.c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail("Ya existe una carpeta con ese identificador");
    return fail(errno_text(errno));
  }
  RemoveOnFailure cleanup{root, new_id};
  auto target = root.open(new_id, Create::no);
  if (!target) return fail(target.error().text);
  if (::mkdirat(target->fd(), "images", 0777) != 0) return fail(errno_text(errno));

  std::uint64_t total = 0;
  for (const auto& entry : plan) {
    auto copied = extract_entry(zip.get(), entry, *target, limits);
    if (!copied) return fail(copied.error());
    total += *copied;
    if (total > limits.total) return fail(total_too_large_text(limits));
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
