/*
 * Keeps the projects folders accepted as root: the defaults, folders the grants allow, and folders
 * remembered in projects-folders.json under data_dir. State is loaded lazily under mutex_ by the
 * first check or remember; each newly accepted folder is appended and the whole list rewritten,
 * the oldest dropped past 64. Folders are compared by folder_key, so "/a/b/" and "/a/./b" match.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "lib/text.h"
#include "platform/path_text.h"
#include "storage/internal/files.h"
#include "storage/internal/json_text.h"
#include "storage/storage.h"

namespace vireta {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRememberedFile = "projects-folders.json";
// Enough for every folder a person switches between; the oldest go first.
constexpr size_t kMaxRemembered = 64;

// The lexical form used for comparisons: "." and ".." resolved, no trailing "/".
std::string folder_key(const fs::path& p) {
  std::string s = p.lexically_normal().native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

ProjectRoots::ProjectRoots(const PathGrants& grants, fs::path data_dir, std::function<std::vector<fs::path>()> defaults)
    : grants_(grants), data_dir_(std::move(data_dir)), defaults_fn_(std::move(defaults)) {}

// Lookup order is remembered, defaults, then grants, tried with both the given and the normalized
// path; a granted folder is remembered for later runs. The root returned holds the normalized key,
// not the given text.
Result<ProjectsRoot> ProjectRoots::check(std::string_view root) {
  if (root.empty()) return fail("Falta la carpeta de proyectos");
  if (auto ok = check_path_text(root); !ok) return fail(ok.error());
  const fs::path given{std::string(root)};
  if (!given.is_absolute()) return fail("La carpeta de proyectos debe ser una ruta absoluta: " + utf8_lossy(root));
  const std::string key = folder_key(given);

  std::lock_guard lock(mutex_);
  load_locked();
  if (std::find(remembered_.begin(), remembered_.end(), key) != remembered_.end()) return ProjectsRoot(key);
  if (defaults_locked().count(key)) return ProjectsRoot(key);
  if (grants_.allows(given) || grants_.allows(key)) {
    remembered_.push_back(key);
    save_locked();
    return ProjectsRoot(key);
  }
  return fail("Carpeta de proyectos desconocida: " + utf8_lossy(root) + " (elegila de nuevo en Configuración)");
}

void ProjectRoots::remember(const fs::path& folder) {
  if (!folder.is_absolute()) return;
  const std::string key = folder_key(folder);
  std::lock_guard lock(mutex_);
  load_locked();
  if (std::find(remembered_.begin(), remembered_.end(), key) != remembered_.end()) return;
  remembered_.push_back(key);
  save_locked();
}

const std::set<std::string>& ProjectRoots::defaults_locked() {
  if (!defaults_) {
    defaults_.emplace();
    // Called once; an empty list is cached too, so it is not asked again.
    for (const auto& folder : defaults_fn_()) defaults_->insert(folder_key(folder));
  }
  return *defaults_;
}

void ProjectRoots::load_locked() {
  if (loaded_) return;
  loaded_ = true;
  // Without data_dir the list lives in memory for this run only.
  if (data_dir_.empty()) return;
  const fs::path file = data_dir_ / kRememberedFile;
  auto bytes = storage::read_whole_file(file);
  if (!bytes) {
    if (bytes.error().error != ENOENT)
      std::fprintf(stderr, "vireta: %s: %s\n", file.c_str(), bytes.error().text.c_str());
    return;
  }
  auto value = storage::parse_json_text(*bytes);
  // An unreadable list is ignored, and the next save overwrites it with the folders accepted in
  // this run.
  if (!value || !value->is_object() || !value->contains("folders") || !(*value)["folders"].is_array()) {
    std::fprintf(stderr, "vireta: %s no se pudo leer; se ignora\n", file.c_str());
    return;
  }
  for (const auto& entry : (*value)["folders"]) {
    // Relative and non-string entries are dropped silently.
    if (entry.is_string() && fs::path(entry.get<std::string>()).is_absolute())
      remembered_.push_back(folder_key(entry.get<std::string>()));
  }
}

void ProjectRoots::save_locked() {
  // Example: with 65 entries the first, oldest, is erased before writing.
  if (remembered_.size() > kMaxRemembered) remembered_.erase(remembered_.begin(), remembered_.end() - kMaxRemembered);
  if (data_dir_.empty()) return;
  Json folders = Json::array();
  // JSON holds text: a folder name that is not UTF-8 is accepted for this run only.
  for (const auto& key : remembered_) folders.push_back(utf8_lossy(key));
  const auto text = storage::print_project_json(Json{{"folders", std::move(folders)}});
  const fs::path file = data_dir_ / kRememberedFile;
  // A print failure is turned into a write failure so both are reported on one path.
  auto written = text ? atomic_write(file, *text) : Result<void>(fail(text.error()));
  if (!written) std::fprintf(stderr, "vireta: %s: %s\n", file.c_str(), written.error().c_str());
}

}  // namespace vireta
