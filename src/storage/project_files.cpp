#include "storage/internal/project_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "storage/internal/archive_rules.h"
#include "storage/internal/files.h"
#include "storage/internal/json_text.h"
#include "storage/storage.h"

namespace vireta {

namespace fs = std::filesystem;

namespace storage {

namespace {

// Enough for every damaged copy of one second; more would mean a loop.
constexpr int kDamagedCopyAttempts = 100;

bool is_regular_file_no_follow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool backup_is_fresh(Clock::time_point modified, Clock::time_point now) {
  const auto age = now - modified;
  return age >= Clock::duration::zero() && age <= kBackupMaxAge;
}

void backup_project_file(const fs::path& folder, Clock::time_point now) {
  std::error_code ec;
  const auto modified = fs::last_write_time(folder / kBackupFile, ec);
  if (!ec && backup_is_fresh(std::chrono::file_clock::to_sys(modified), now)) return;
  const auto bytes = read_whole_file(folder / kProjectFile);
  if (!bytes) return;
  // A damaged file never replaces a good backup.
  if (!is_json_text(*bytes)) return;
  (void)atomic_write(folder / kBackupFile, *bytes);
}

Result<Json> parse_project_bytes(std::string_view bytes) {
  auto value = parse_json_text(bytes);
  if (!value) return value;
  if (!value->is_object()) return fail("el contenido no es un objeto JSON");
  return value;
}

Result<ProjectRead> read_project_folder(const fs::path& folder) {
  ProjectRead read;
  std::string first_error;
  if (auto bytes = read_whole_file(folder / kProjectFile)) {
    auto value = parse_project_bytes(*bytes);
    if (value) {
      read.value = std::move(*value);
      return read;
    }
    first_error = value.error();
    read.damaged = std::move(*bytes);
  } else if (bytes.error().error == ENOENT) {
    first_error = bytes.error().text;
  } else {
    // Unreadable is not damaged: answering the older backup here would let
    // the next save overwrite a sound file.
    return fail("No se pudo leer " + std::string(kProjectFile) + ": " + bytes.error().text);
  }

  if (auto bytes = read_whole_file(folder / kBackupFile)) {
    if (auto value = parse_project_bytes(*bytes)) {
      read.value = std::move(*value);
      read.value["_recovered"] = true;
      read.recovered = true;
      return read;
    }
  }
  return fail("project.json dañado (" + first_error + ") y sin copia de respaldo");
}

std::string damaged_copy_name(Clock::time_point now) {
  const std::time_t t = Clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(kProjectFile) + ".corrupto-" + stamp;
}

Result<fs::path> keep_damaged_copy(const fs::path& folder, std::string_view bytes, Clock::time_point now) {
  const std::string base = damaged_copy_name(now);
  for (int n = 1; n <= kDamagedCopyAttempts; ++n) {
    const fs::path target = folder / (n == 1 ? base : base + "-" + std::to_string(n));
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (auto written = atomic_write(target, bytes); !written) return fail(written.error());
    return target;
  }
  return fail("demasiadas copias dañadas de project.json en la carpeta");
}

bool is_removable_project_folder(const fs::path& folder) {
  if (is_regular_file_no_follow(folder / kProjectFile) || is_regular_file_no_follow(folder / kBackupFile))
    return true;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name == kContextFile && is_regular_file_no_follow(it->path())) continue;
    if ((name != "images" && name != "docs") || it->is_symlink(ec) || !it->is_directory(ec)) return false;
    for (fs::directory_iterator f(it->path(), ec); !ec && f != end; f.increment(ec)) {
      if (!is_regular_file_no_follow(f->path()) || !is_archive_file_name(name, f->path().filename().native()))
        return false;
    }
    if (ec) return false;
  }
  return !ec;
}

}  // namespace storage

Result<Json> read_project_file(const fs::path& folder) {
  auto read = storage::read_project_folder(folder);
  if (!read) return fail(read.error());
  return std::move(read->value);
}

}  // namespace vireta
