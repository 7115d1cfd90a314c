/*
 * Builds the storage context shared by the storage commands and registers the project, archive,
 * image, document and local-file command groups on a command table. with_defaults fills each
 * StorageOptions hook left empty with the system clock, the XDG documents folder and
 * std::filesystem::space, so callers may supply only the hooks they want to replace. The helpers
 * here read one JSON argument by reference, turn paths into text and open an existing projects
 * folder without creating it.
 */
#include <cerrno>
#include <utility>

#include "lib/text.h"
#include "storage/internal/context.h"
#include "storage/internal/file_commands.h"
#include "storage/internal/project_folder.h"
#include "storage/internal/projects_dir.h"

namespace vireta {

namespace storage {

namespace {

StorageOptions with_defaults(StorageOptions options) {
  if (!options.now) options.now = [] { return std::chrono::system_clock::now(); };
  if (!options.documents_dir) options.documents_dir = [] { return xdg_documents_dir(); };
  if (!options.free_space) {
    // Reports the space available to an unprivileged process, and a failure becomes an error
    // result carrying the system message.
    options.free_space = [](const std::filesystem::path& p) -> Result<std::uint64_t> {
      std::error_code ec;
      const auto space = std::filesystem::space(p, ec);
      if (ec) return fail(ec.message());
      return space.available;
    };
  }
  return options;
}

}  // namespace

StorageContext::StorageContext(AppContext& app_context, StorageOptions storage_options)
    : app(app_context), options(with_defaults(std::move(storage_options))), roots(app.grants, app.data_dir, [this] {
        return default_folder_candidates(options.documents_dir(), app.data_dir);
      }) {}

Result<const Json*> json_arg_ref(const Request& req, std::string_view key) {
  const std::string name(key);
  // A raw bytes request carries no JSON arguments, so any keyed lookup on it is an argument error.
  if (req.raw) {
    return fail(argument_error(req.command, key,
                               "expected a value for key `" + name + "` but the call carried a bytes payload"));
  }
  // Args that are not an object are treated as missing every key; the returned pointer points into
  // req.args and is valid only while the request lives.
  const auto it = req.args.is_object() ? req.args.find(name) : req.args.end();
  if (it == req.args.end())
    return fail(argument_error(req.command, key, "command " + req.command + " missing required key " + name));
  return &*it;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

Result<Folder> open_projects_folder_to_fill(const ProjectsRoot& root) {
  auto folder = open_projects_folder(root, Create::no);
  if (folder) return std::move(*folder);
  // Only a missing folder gets the NO_FOLDER message, and any other open failure passes its own
  // text through. Create::no keeps a vanished folder from being recreated.
  if (folder.error().error != ENOENT) return fail(folder.error().text);
  return fail("NO_FOLDER: la carpeta de proyectos «" + path_text(root.path()) +
              "» no está (se movió, se borró o se desconectó su disco); no se creó nada en su lugar");
}

}  // namespace storage

void register_storage_commands(CommandTable& table, AppContext& app) {
  // This overload uses the default for every hook.
  register_storage_commands(table, app, StorageOptions{});
}

void register_storage_commands(CommandTable& table, AppContext& app, StorageOptions options) {
  // One shared context is passed to every command group, so all of them see the same roots and
  // options.
  auto ctx = std::make_shared<storage::StorageContext>(app, std::move(options));
  storage::register_project_commands(table, ctx);
  storage::register_archive_commands(table, ctx);
  storage::register_image_commands(table, ctx);
  storage::register_document_commands(table, ctx);
  storage::register_local_file_commands(table, ctx);
}

}  // namespace vireta
