#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"
#include "storage/internal/project_folder.h"

namespace vireta::storage {

namespace {

// A picture is written in pieces this large, asking between them whether the caller is still there.
constexpr std::size_t kWritePiece = std::size_t{4} << 20;

constexpr std::string_view kImageNotSaved = "no se guardó la imagen";

Answer write_image(StorageContext& ctx, const Request& req) {
  // Headers before the body, in this order: the first failure is the answer.
  auto root = required_header(req, "x-root");
  if (!root) return Answer::failure(root.error());
  auto project = required_header(req, "x-project");
  if (!project) return Answer::failure(project.error());
  auto image = required_header(req, "x-image");
  if (!image) return Answer::failure(image.error());
  auto bytes = body_view(req);
  if (!bytes) return Answer::failure(bytes.error());

  auto target = checked_file(ctx, *root, *project, *image, image_file);
  if (!target) return Answer::failure(target.error());
  auto folder = open_folder_to_write(*target, kImageNotSaved);
  if (!folder) return Answer::failure(folder.error());
  // A caller that went away (a page reloaded mid-import) will record no image:
  // its picture stops before the rename, so no file is left that no record names.
  const std::string_view all = *bytes;
  return answer_of(atomic_write_at(*folder, target->file.file, [&](const ChunkWriter& write) -> Result<void> {
    for (std::size_t at = 0; at < all.size(); at += kWritePiece) {
      if (is_abandoned(req)) return fail("Cancelado");
      if (auto written = write(all.substr(at, kWritePiece)); !written) return written;
    }
    if (is_abandoned(req)) return fail("Cancelado");
    return {};
  }));
}

Answer read_image(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "image");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, image] = *args;
  auto source = checked_file(ctx, root, project, image, image_file);
  if (!source) return Answer::failure(source.error());
  return read_file_answer(*source, "No se encontró la imagen: ");
}

Answer delete_image(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "image");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, image] = *args;
  auto target = checked_file(ctx, root, project, image, image_file);
  if (!target) return Answer::failure(target.error());
  return delete_file_answer(*target);
}

Answer copy_image(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string, std::string, std::string>(
      req, "root", "fromProject", "fromImage", "toProject", "toImage");
  if (!args) return Answer::failure(args.error());
  const auto& [root_text, from_project, from_image, to_project, to_image] = *args;
  auto root = ctx.roots.check(root_text);
  if (!root) return Answer::failure(root.error());
  auto from = image_file(from_project, from_image);
  if (!from) return Answer::failure(from.error());
  auto to = image_file(to_project, to_image);
  if (!to) return Answer::failure(to.error());

  // Both projects through the one projects folder opened here: one that went
  // away meanwhile is never made again at its old place.
  auto projects = open_projects_folder(*root, Create::no);
  if (!projects && projects.error().error == ENOENT)
    return Answer::failure(gone_text(Gone::projects_folder, kImageNotSaved));
  if (!projects) return Answer::failure(projects.error().text);
  // The source first: a missing one must not leave a new project folder behind.
  auto from_dir = projects->open(from->project, Create::no);
  if (!from_dir && from_dir.error().error == ENOENT && to->project == from->project)
    return Answer::failure(gone_text(Gone::project, kImageNotSaved));
  auto from_folder = from_dir ? from_dir->open(from->folder, Create::no) : std::move(from_dir);
  auto source = from_folder ? open_file_at(*from_folder, from->file) : tl::unexpected(from_folder.error());
  if (!source) return Answer::failure(source.error().text);
  // Another project is the copy of a duplicate, made here for the first time.
  auto to_dir = projects->open(to->project, to->project == from->project ? Create::no : Create::yes);
  auto to_folder = to_dir ? to_dir->open(to->folder, Create::yes) : std::move(to_dir);
  if (!to_folder) return Answer::failure(to_folder.error().text);
  // Through a temporary file, not in place: a failed copy onto an existing
  // image (or of an image onto itself) must not leave it cut short.
  return answer_of(
      atomic_write_at(*to_folder, to->file, [&source](const ChunkWriter& write) { return copy_rest(*source, write); }));
}

// The ids of the files of one kind that are there, as regular files under names the
// commands could have written; a folder not made yet holds none.
Result<Json> file_ids(const Folder& project, std::string_view folder_name, std::string_view extension) {
  Json ids = Json::array();
  auto folder = project.open(folder_name, Create::no);
  if (!folder && folder.error().error == ENOENT) return ids;
  if (!folder) return fail(folder.error().text);
  auto names = list_names(*folder);
  if (!names) return fail(names.error().text);
  for (const auto& name : *names) {
    if (name.size() <= extension.size() || !name.ends_with(extension)) continue;
    const std::string_view id = std::string_view(name).substr(0, name.size() - extension.size());
    if (!is_valid_id(id)) continue;
    auto st = stat_at(*folder, name);
    if (st && S_ISREG(st->st_mode)) ids.push_back(std::string(id));
  }
  return ids;
}

// Which picture and document files of a project are there: {"images": [ids], "docs": [ids]}.
// A record about to be written over another version is checked against it, so it never
// names a file that another writer removed in silence.
Answer list_project_files(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string>(req, "root", "id");
  if (!args) return Answer::failure(args.error());
  const auto& [root_text, id] = *args;
  auto root = ctx.roots.check(root_text);
  if (!root) return Answer::failure(root.error());
  if (auto ok = valid_id(id); !ok) return Answer::failure(ok.error());
  auto project = open_existing_project(*root, id, "no se guardó");
  if (!project) return Answer::failure(project.error());
  auto images = file_ids(*project, "images", ".png");
  if (!images) return Answer::failure(images.error());
  auto docs = file_ids(*project, "docs", ".pdf");
  if (!docs) return Answer::failure(docs.error());
  return Answer::json(Json{{"images", std::move(*images)}, {"docs", std::move(*docs)}});
}

}  // namespace

void register_image_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  table.add_raw("write_image", kFileBodyLimit, [ctx](const Request& req) { return write_image(*ctx, req); });
  table.add("read_image", [ctx](const Request& req) { return read_image(*ctx, req); });
  table.add("delete_image", [ctx](const Request& req) { return delete_image(*ctx, req); });
  table.add("copy_image", [ctx](const Request& req) { return copy_image(*ctx, req); });
  table.add("list_project_files", [ctx](const Request& req) { return list_project_files(*ctx, req); });
}

}  // namespace vireta::storage
