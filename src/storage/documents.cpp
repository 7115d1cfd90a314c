#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

Result<fs::path> checked_doc_path(StorageContext& ctx, std::string_view root, std::string_view project,
                                  std::string_view doc) {
  auto checked = ctx.roots.check(root);
  if (!checked) return fail(checked.error());
  return doc_path(*checked, project, doc);
}

Answer write_doc(StorageContext& ctx, const Request& req) {
  // Headers before the body, in this order: the first failure is the answer.
  auto root = required_header(req, "x-root");
  if (!root) return Answer::failure(root.error());
  auto project = required_header(req, "x-project");
  if (!project) return Answer::failure(project.error());
  auto doc = required_header(req, "x-doc");
  if (!doc) return Answer::failure(doc.error());
  auto bytes = body_view(req);
  if (!bytes) return Answer::failure(bytes.error());
  if (!bytes->starts_with("%PDF")) return Answer::failure("El archivo no es un PDF");

  auto file = checked_doc_path(ctx, *root, *project, *doc);
  if (!file) return Answer::failure(file.error());
  return answer_of(atomic_write(*file, *bytes));
}

Answer read_doc(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "doc");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, doc] = *args;
  auto file = checked_doc_path(ctx, root, project, doc);
  if (!file) return Answer::failure(file.error());

  auto bytes = read_whole_file(*file);
  if (!bytes) return Answer::failure("No se encontró el documento: " + bytes.error().text);
  return Answer::raw(Bytes(bytes->begin(), bytes->end()));
}

Answer delete_doc(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "doc");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, doc] = *args;
  auto file = checked_doc_path(ctx, root, project, doc);
  if (!file) return Answer::failure(file.error());
  return answer_of(remove_file_if_present(*file));
}

}  // namespace

void register_document_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  table.add("write_doc", [ctx](const Request& req) { return write_doc(*ctx, req); });
  table.add("read_doc", [ctx](const Request& req) { return read_doc(*ctx, req); });
  table.add("delete_doc", [ctx](const Request& req) { return delete_doc(*ctx, req); });
}

}  // namespace vireta::storage
