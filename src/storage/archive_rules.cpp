/*
 * Decides which archive entry names may be extracted and where they go, and builds the Spanish
 * messages an import shows when it refuses. archive_target normalizes a raw name through
 * archive_display_name and splits it at the first slash. It accepts the name only when the folder
 * is images with an identifier plus .png, or docs with an identifier plus .pdf. is_newer_schema
 * reads schemaVersion from a parsed record and reports whether it is an integer of 2 or more.
 */
#include "storage/internal/archive_rules.h"

#include <algorithm>

#include "lib/text.h"

namespace vireta::storage {

namespace {

// Strips the extension and requires the rest to pass is_valid_id; "a1.png" with ".png" gives the
// stem "a1", kept only if is_valid_id accepts it.
std::optional<std::string_view> stem_with(std::string_view file, std::string_view extension) {
  if (!file.ends_with(extension)) return std::nullopt;
  const std::string_view stem = file.substr(0, file.size() - extension.size());
  if (!is_valid_id(stem)) return std::nullopt;
  return stem;
}

}  // namespace

std::string archive_display_name(std::string_view raw_name) {
  std::string name = utf8_lossy(raw_name);
  // Backslashes become slashes, so names written with Windows separators split at the same folder
  // boundary: "images\x.png" becomes "images/x.png".
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool is_archive_file_name(std::string_view folder, std::string_view file) {
  if (folder == "images") return stem_with(file, ".png").has_value();
  if (folder == "docs") return stem_with(file, ".pdf").has_value();
  return false;
}

std::optional<ArchiveTarget> archive_target(std::string_view raw_name) {
  // An embedded NUL refuses the name outright, before any conversion.
  if (raw_name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name = archive_display_name(raw_name);
  // Only the first slash splits; a name without one, such as project.json itself, is never an
  // extraction target.
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view folder = std::string_view(name).substr(0, slash);
  const std::string_view file = std::string_view(name).substr(slash + 1);
  // The identifier rule admits no "/" or ".", so "..", further folders and
  // absolute names all fail here.
  if (!is_archive_file_name(folder, file)) return std::nullopt;
  return ArchiveTarget{std::string(folder), std::string(file)};
}

std::string too_many_entries_text(std::uint64_t count) {
  return "El archivo tiene demasiadas entradas (" + std::to_string(count) + "); no parece un proyecto de Vireta";
}

std::string record_too_large_text() { return "project.json es demasiado grande"; }

std::string file_too_large_text(std::string_view display_name, const ArchiveLimits& limits) {
  // The shift shows the limit in whole MiB, rounded down.
  return "«" + std::string(display_name) + "» es demasiado grande (más de " + std::to_string(limits.file >> 20) +
         " MB)";
}

std::string total_too_large_text(const ArchiveLimits& limits) {
  // The shift shows whole GiB rounded down, so a total limit under 1 GiB prints as 0.
  return "El proyecto descomprimido ocupa más de " + std::to_string(limits.total >> 30) + " GB; no se importó";
}

std::string newer_schema_text() {
  return "Este proyecto se creó con una versión más nueva de Vireta. Actualizá la app para importarlo.";
}

bool is_newer_schema(const Json& project) {
  // A record that is not an object, or has no schemaVersion, counts as not newer.
  if (!project.is_object()) return false;
  const auto it = project.find("schemaVersion");
  if (it == project.end()) return false;
  // The reader keeps a number written without fraction or exponent as an
  // integer; 2.0 and 2e0 are floats and pass, as do negatives.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() >= 2;
  if (it->is_number_integer()) return it->get<std::int64_t>() >= 2;
  return false;
}

}  // namespace vireta::storage
