#include "lib/text.h"
#include "storage/storage.h"

namespace vireta {

namespace {

constexpr size_t kMaxIdBytes = 64;

bool id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

Result<std::filesystem::path> project_file_path(const ProjectsRoot& root, std::string_view project,
                                                std::string_view file_id, const char* folder, const char* extension) {
  if (auto ok = valid_id(file_id); !ok) return fail(ok.error());
  if (auto ok = valid_id(project); !ok) return fail(ok.error());
  return root.path() / std::string(project) / folder / (std::string(file_id) + extension);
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
  return fail("Identificador inválido: " + utf8_lossy(id));
}

Result<std::filesystem::path> image_path(const ProjectsRoot& root, std::string_view project, std::string_view image) {
  return project_file_path(root, project, image, "images", ".png");
}

Result<std::filesystem::path> doc_path(const ProjectsRoot& root, std::string_view project, std::string_view doc) {
  return project_file_path(root, project, doc, "docs", ".pdf");
}

}  // namespace vireta
