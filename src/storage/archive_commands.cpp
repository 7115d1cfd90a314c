/*
 * Registers two storage commands that move a project into and out of a zip archive. Each handler
 * reads its string arguments from the request and checks the named root and identifier before it
 * touches anything. It also refuses any outside file path that the context's grants do not already
 * allow. The archive work itself goes to export_project_archive and import_project_archive, and
 * every failure comes back as Answer::failure text. Both handlers share the StorageContext held by
 * the command table's closures.
 */
#include <algorithm>
#include <utility>

#include "lib/text.h"
#include "platform/path_text.h"
#include "storage/internal/archive.h"
#include "storage/internal/context.h"
#include "storage/internal/project_folder.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

// True when `inner` is `outer` or lies below it; both already resolved.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  // This compares whole path components, not characters. With outer /p/a and inner /p/a/out.zip,
  // all of outer is consumed, so the result is true. With inner /p/ab, the components "ab" and "a"
  // differ, so the result is false.
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

Answer export_project(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "id", "dest");
  if (!args) return Answer::failure(args.error());
  const auto& [root_text, id, dest_text] = *args;
  auto root = ctx.roots.check(root_text);
  if (!root) return Answer::failure(root.error());
  if (auto ok = valid_id(id); !ok) return Answer::failure(ok.error());

  if (auto ok = check_path_text(dest_text); !ok) return Answer::failure(ok.error());
  const fs::path dest{dest_text};
  if (!ctx.app.grants.allows(dest))
    return Answer::failure("Destino de exportación no autorizado: " + utf8_lossy(dest_text) +
                           " (elegilo con el diálogo de guardar)");
  // Checked and written through the same resolved path: a lexical ".." after
  // a link would otherwise name one place and write another.
  std::error_code ec;
  const fs::path real_dest = fs::weakly_canonical(dest, ec);
  if (ec) return Answer::failure(ec.message());
  // If the project folder cannot be resolved, ec is set and the inside-check is skipped;
  // open_project then reports the missing project.
  const fs::path real_project = fs::canonical(root->path() / id, ec);
  if (!ec && lies_within(real_dest, real_project))
    return Answer::failure("No se puede exportar el proyecto dentro de su propia carpeta");
  auto project = open_project(*root, id, Create::no);
  if (!project) return Answer::failure(project.error().text);
  // The archive is written through real_dest, the same resolved path that was checked above.
  return answer_of(export_project_archive(*project, real_dest));
}

Answer import_project(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "src", "newId");
  if (!args) return Answer::failure(args.error());
  const auto& [root_text, src_text, new_id] = *args;
  auto root = ctx.roots.check(root_text);
  if (!root) return Answer::failure(root.error());
  if (auto ok = valid_id(new_id); !ok) return Answer::failure(ok.error());
  auto folder = open_projects_folder(*root, Create::no);
  // An existing identifier is refused before the source is checked; with no projects folder there
  // is nothing to clash with.
  if (folder && stat_at(*folder, new_id)) return Answer::failure("Ya existe una carpeta con ese identificador");

  if (auto ok = check_path_text(src_text); !ok) return Answer::failure(ok.error());
  const fs::path src{src_text};
  if (!ctx.app.grants.allows(src))
    return Answer::failure("Archivo de importación no autorizado: " + utf8_lossy(src_text) +
                           " (elegilo con el diálogo de abrir)");
  // The folder opened for the clash check is reused; only when it was missing is one opened for
  // filling.
  Result<Folder> into = folder ? Result<Folder>(std::move(*folder)) : open_projects_folder_to_fill(*root);
  if (!into) return Answer::failure(into.error());
  auto record = import_project_archive(src, *into, new_id, ctx.options.limits, ctx.options.free_space);
  if (!record) return Answer::failure(record.error());
  return Answer::json(std::move(*record));
}

}  // namespace

void register_archive_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  // Each closure holds the shared context, keeping it alive as long as the table keeps the
  // command.
  table.add("export_project", [ctx](const Request& req) { return export_project(*ctx, req); });
  table.add("import_project", [ctx](const Request& req) { return import_project(*ctx, req); });
}

}  // namespace vireta::storage
