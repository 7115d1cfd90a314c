/*
 * Checks identifiers (1 to 64 bytes of ASCII letters, digits, '-' and '_') and turns them into
 * project file locations and opened folders. project_file checks both ids before it builds a
 * ProjectFile. open_project and open_file_folder go from the projects folder to the project to its
 * subfolder, passing the same Create value to each step. open_existing_project never creates
 * anything and turns ENOENT at either level into a GONE text.
 */
#include <cerrno>

#include "lib/text.h"
#include "storage/internal/project_folder.h"
#include "storage/storage.h"

namespace vireta {

namespace {

// The limit counts bytes.
constexpr size_t kMaxIdBytes = 64;

bool id_char(char c) {
  // ASCII only: any byte of a multi-byte UTF-8 character fails. Without '.' or '/', a valid id is
  // never ".", ".." or a path.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

Result<storage::ProjectFile> project_file(std::string_view project, std::string_view file_id, const char* folder,
                                          const char* extension) {
  // The file id is checked before the project id, and the first failure's text is returned.
  if (auto ok = valid_id(file_id); !ok) return fail(ok.error());
  if (auto ok = valid_id(project); !ok) return fail(ok.error());
  // For project "p1", images and id "img_1" this gives {"p1", "images", "img_1.png"}.
  return storage::ProjectFile{std::string(project), folder, std::string(file_id) + extension};
}

}  // namespace

bool is_valid_id(std::string_view id) noexcept {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  for (const char c : id) {
    if (!id_char(c)) return false;
  }
  return true;
}

Result<void> valid_id(std::string_view id) {
  if (is_valid_id(id)) return {};
  // The rejected id is shown with unreadable bytes replaced.
  return fail("Identificador inválido: " + utf8_lossy(id));
}

namespace storage {

Result<ProjectFile> image_file(std::string_view project, std::string_view image) {
  return project_file(project, image, "images", ".png");
}

Result<ProjectFile> doc_file(std::string_view project, std::string_view doc) {
  return project_file(project, doc, "docs", ".pdf");
}

SysResult<Folder> open_projects_folder(const ProjectsRoot& root, Create create) {
  return Folder::open_root(root.path(), create);
}

SysResult<Folder> open_project(const ProjectsRoot& root, std::string_view id, Create create) {
  auto folder = open_projects_folder(root, create);
  if (!folder) return folder;
  // The id is not checked here; only Folder::open's plain-name check applies.
  return folder->open(id, create);
}

SysResult<Folder> open_file_folder(const ProjectsRoot& root, const ProjectFile& file, Create create) {
  auto project = open_project(root, file.project, create);
  if (!project) return project;
  // With Create::yes, a missing projects folder, project and subfolder are all made, in that
  // order.
  return project->open(file.folder, create);
}

std::string gone_text(Gone which, std::string_view outcome) {
  const std::string_view what =
      which == Gone::project
          ? "el proyecto ya no está en la carpeta de proyectos (se borró o se movió desde otra pestaña o ventana)"
          : "la carpeta de proyectos ya no está donde estaba (se movió, se borró o se desconectó su disco)";
  return "GONE: " + std::string(what) + "; " + std::string(outcome);
}

Result<Folder> open_existing_project(const ProjectsRoot& root, std::string_view id, std::string_view outcome) {
  auto projects = open_projects_folder(root, Create::no);
  // Only ENOENT becomes a GONE text; any other error passes on with its own text.
  if (!projects && projects.error().error == ENOENT) return fail(gone_text(Gone::projects_folder, outcome));
  if (!projects) return fail(projects.error().text);
  auto project = projects->open(id, Create::no);
  if (!project && project.error().error == ENOENT) return fail(gone_text(Gone::project, outcome));
  if (!project) return fail(project.error().text);
  return std::move(*project);
}

}  // namespace storage

}  // namespace vireta
