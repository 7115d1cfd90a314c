#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

// The image file named by a checked projects folder and two ids.
Result<fs::path> checked_image_path(StorageContext& ctx, std::string_view root, std::string_view project,
                                    std::string_view image) {
  auto checked = ctx.roots.check(root);
  if (!checked) return fail(checked.error());
  return image_path(*checked, project, image);
}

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

  auto file = checked_image_path(ctx, *root, *project, *image);
  if (!file) return Answer::failure(file.error());
  return answer_of(atomic_write(*file, *bytes));
}

Answer read_image(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "image");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, image] = *args;
  auto file = checked_image_path(ctx, root, project, image);
  if (!file) return Answer::failure(file.error());

  auto bytes = read_whole_file(*file);
  if (!bytes) return Answer::failure("No se encontró la imagen: " + bytes.error().text);
  return Answer::raw(Bytes(bytes->begin(), bytes->end()));
}

Answer delete_image(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "image");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, image] = *args;
  auto file = checked_image_path(ctx, root, project, image);
  if (!file) return Answer::failure(file.error());
  return answer_of(remove_file_if_present(*file));
}

Answer copy_image(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string, std::string, std::string>(
      req, "root", "fromProject", "fromImage", "toProject", "toImage");
  if (!args) return Answer::failure(args.error());
  const auto& [root_text, from_project, from_image, to_project, to_image] = *args;
  auto root = ctx.roots.check(root_text);
  if (!root) return Answer::failure(root.error());
  auto from = image_path(*root, from_project, from_image);
  if (!from) return Answer::failure(from.error());
  auto to = image_path(*root, to_project, to_image);
  if (!to) return Answer::failure(to.error());
  // Through a temporary file, not in place: a failed copy onto an existing
  // image (or of an image onto itself) must not leave it cut short.
  return answer_of(copy_file_safely(*from, *to));
}

}  // namespace

void register_image_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  table.add("write_image", [ctx](const Request& req) { return write_image(*ctx, req); });
  table.add("read_image", [ctx](const Request& req) { return read_image(*ctx, req); });
  table.add("delete_image", [ctx](const Request& req) { return delete_image(*ctx, req); });
  table.add("copy_image", [ctx](const Request& req) { return copy_image(*ctx, req); });
}

}  // namespace vireta::storage
