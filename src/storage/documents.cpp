/*
 * Handles the write_doc, read_doc and delete_doc commands for a project's PDF documents. Each
 * handler validates its inputs and resolves the root and the file through checked_file, with
 * doc_file as the namer. It then hands off to the shared write, read or delete answer helper.
 * write_doc takes its identifiers from request headers and the PDF from a raw body capped at
 * kFileBodyLimit, while the other two take JSON arguments.
 */
#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"

namespace vireta::storage {

namespace {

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
  // Only the %PDF signature is checked; an empty body fails here as well.
  if (!bytes->starts_with("%PDF")) return Answer::failure("El archivo no es un PDF");

  auto target = checked_file(ctx, *root, *project, *doc, doc_file);
  if (!target) return Answer::failure(target.error());
  return write_file_answer(*target, *bytes, "no se guardó el documento");
}

Answer read_doc(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "doc");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, doc] = *args;
  auto source = checked_file(ctx, root, project, doc, doc_file);
  if (!source) return Answer::failure(source.error());
  // The prefix is joined with the underlying error text to form the failure.
  return read_file_answer(*source, "No se encontró el documento: ");
}

Answer delete_doc(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "project", "doc");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, doc] = *args;
  auto target = checked_file(ctx, root, project, doc, doc_file);
  if (!target) return Answer::failure(target.error());
  // A document whose folder is absent answers null rather than failing.
  return delete_file_answer(*target);
}

}  // namespace

void register_document_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  // Registered raw so the body arrives as bytes, capped at kFileBodyLimit.
  table.add_raw("write_doc", kFileBodyLimit, [ctx](const Request& req) { return write_doc(*ctx, req); });
  table.add("read_doc", [ctx](const Request& req) { return read_doc(*ctx, req); });
  table.add("delete_doc", [ctx](const Request& req) { return delete_doc(*ctx, req); });
}

}  // namespace vireta::storage
