#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

#include "lib/text.h"
#include "storage/internal/context.h"
#include "storage/internal/files.h"
#include "storage/internal/json_spans.h"
#include "storage/internal/json_text.h"
#include "storage/internal/leftovers.h"
#include "storage/internal/project_files.h"
#include "storage/internal/project_folder.h"
#include "storage/internal/projects_dir.h"

namespace vireta::storage {

namespace {

constexpr std::string_view kBadFolderName =
    "el nombre de la carpeta no sirve para un proyecto (solo letras sin tilde, números, \"-\" y \"_\", sin "
    "espacios): cambiale el nombre para abrirlo";

// Coded so the interface stops saving on its own until the project shrinks.
std::string project_too_large_text(std::uint64_t limit) {
  return "TOO_LARGE: el proyecto ocuparía más de " + std::to_string(limit >> 20) + " MB en project.json";
}

// Coded so the page keeps its own version and asks the user instead of saving again.
constexpr std::string_view kNewerVersionText =
    "CONFLICT: otra pestaña o ventana de Vireta guardó este proyecto después de la versión que tiene esta; no se "
    "reemplazó";
// Coded so the page keeps the change and tries again, as after any failed save.
constexpr std::string_view kBusyText =
    "BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto; se puede volver a "
    "intentar en un momento";
// What a save refused as gone did not do (gone_text): the page keeps its version, says the
// project is gone, and creates nothing in its place.
constexpr std::string_view kNotSaved = "no se guardó";
// Coded so the page holds its version as after a refusal: no save can succeed over a record
// nobody can read, and the damaged file may be all that is left of the work on disk.
constexpr std::string_view kDamagedText =
    "DAMAGED: el project.json que está en el disco no se puede leer (está dañado y no tiene una copia de respaldo "
    "que se pueda leer); no se guardó y el archivo quedó como estaba";

// The times are milliseconds: whole numbers well within a double's exact range.
bool same_time(const Json& stored, double expected) { return stored.is_number() && stored.get<double>() == expected; }

struct CheckedProject {
  ProjectsRoot root;
  std::string id;
};

// The `root` and `id` arguments, both checked.
Result<CheckedProject> checked_project(StorageContext& ctx, const std::string& root_text, const std::string& id) {
  auto root = ctx.roots.check(root_text);
  if (!root) return fail(root.error());
  if (auto ok = valid_id(id); !ok) return fail(ok.error());
  return CheckedProject{std::move(*root), id};
}

Answer default_projects_dir_command(StorageContext& ctx) {
  auto dir = default_projects_dir(ctx.options.documents_dir(), ctx.app.data_dir);
  if (!dir) return Answer::failure(dir.error());
  ctx.roots.remember(*dir);
  return Answer::json(path_text(*dir));
}

Answer list_projects(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string>(req, "root");
  if (!args) return Answer::failure(args.error());
  auto root = ctx.roots.check(std::get<0>(*args));
  if (!root) return Answer::failure(root.error());

  auto dir = open_projects_folder_to_fill(*root);
  if (!dir) return Answer::failure(dir.error());
  auto names = list_names(*dir);
  if (!names) return Answer::failure(names.error().text);
  Json projects = Json::array();
  const ProcessStart started = system_process_start();
  for (const auto& name : *names) {
    // Only a folder itself, never a link to one.
    auto folder = dir->open(name, Create::no);
    if (!folder) continue;
    // A folder renamed by hand ("Mi proyecto") can be neither opened nor
    // deleted under that name: it is shown, unread, so the user knows where
    // the project went and what to do about it.
    if (!is_valid_id(name)) {
      if (stat_at(*folder, kProjectFile) || stat_at(*folder, kBackupFile))
        projects.push_back(Json{{"id", utf8_lossy(name)}, {"_broken", std::string(kBadFolderName)}});
      continue;
    }
    // A first save that was killed leaves a folder with nothing but its
    // temporary file: once that is gone the folder goes too (only if empty).
    if (remove_project_leftovers(*folder, PartsToo::no, started) > 0 &&
        ::unlinkat(dir->fd(), name.c_str(), AT_REMOVEDIR) == 0)
      continue;
    if (!stat_at(*folder, kProjectFile) && !stat_at(*folder, kBackupFile)) continue;
    auto read = read_project_folder(*folder);
    if (!read) {
      projects.push_back(Json{{"id", name}, {"_broken", read.error()}});
      continue;
    }
    read->value["id"] = name;
    projects.push_back(std::move(read->value));
  }
  return Answer::json(std::move(projects));
}

// Only the version on disk, read without keeping the record: {"gone": true} when the
// project (or the projects folder) is no longer there, else {"updatedAt": its value or null}.
// A damaged record is no version and not gone either: it answers as a save over it would.
Answer read_version(const CheckedProject& project) {
  auto folder = open_project(project.root, project.id, Create::no);
  if (!folder && folder.error().error == ENOENT) return Answer::json(Json{{"gone", true}});
  if (!folder) return Answer::failure("No se pudo abrir el proyecto: " + folder.error().text);
  auto stored = stored_updated_at(*folder);
  if (!stored) return Answer::failure("No se pudo abrir el proyecto: " + stored.error());
  switch (stored->state) {
    case StoredVersion::State::none: return Answer::json(Json{{"gone", true}});
    case StoredVersion::State::damaged: return Answer::failure(std::string(kDamagedText));
    case StoredVersion::State::found: break;
  }
  return Answer::json(Json{{"updatedAt", std::move(stored->updated_at)}});
}

Answer read_project(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string>(req, "root", "id");
  if (!args) return Answer::failure(args.error());
  const auto& [root, id] = *args;
  auto project = checked_project(ctx, root, id);
  if (!project) return Answer::failure(project.error());

  auto version_only = arg<std::optional<bool>>(req, "versionOnly");
  if (!version_only) return Answer::failure(version_only.error());
  if (version_only->value_or(false)) return read_version(*project);

  auto folder = open_project(project->root, id, Create::no);
  if (!folder) {
    // A missing folder reads like a missing project.json.
    const std::string text = folder.error().error == ENOENT ? damaged_text(folder.error().text) : folder.error().text;
    return Answer::failure("No se pudo abrir el proyecto: " + text);
  }
  remove_project_leftovers(*folder, PartsToo::yes, system_process_start());
  auto read = read_project_folder(*folder);
  if (!read) return Answer::failure("No se pudo abrir el proyecto: " + read.error());
  if (read->recovered && read->damaged) {
    // The interface saves a recovered project at once: keep the damaged
    // bytes first, they may hold the only copy of the latest work.
    auto kept = keep_damaged_copy(*folder, *read->damaged, ctx.options.now());
    if (!kept)
      return Answer::failure("No se pudo abrir el proyecto: project.json está dañado y no se pudo guardar una copia (" +
                             kept.error() + ")");
    // So the page can say where the damaged file went.
    read->value["_damagedCopy"] = utf8_lossy(kept->filename().native());
  }
  read->value["id"] = id;
  return Answer::json(std::move(read->value));
}

// The checks after the arguments, then the write, for either reading of them.
// With `expected`, the write replaces only the version whose `updatedAt` that
// is (the one the page last read or wrote): under the folder's lock, so a
// second Vireta on the same projects folder cannot slip its save in between.
// nullopt while another writer holds the folder: nothing was written.
std::optional<Answer> save_project(StorageContext& ctx, const std::string& root_text, const std::string& id,
                                   bool data_is_object, std::optional<double> expected, const Producer& print) {
  auto project = checked_project(ctx, root_text, id);
  if (!project) return Answer::failure(project.error());

  // A value that is not an object could not be read back as a project.
  if (!data_is_object) return Answer::failure("Los datos del proyecto no son un objeto JSON");
  // A save made on a version read from disk never makes the folders it was read from: a
  // projects folder moved or unmounted, or a project deleted, is said, not made again empty.
  auto root = expected ? open_projects_folder(project->root, Create::no).map_error([](const SysError& e) {
    return e.error == ENOENT ? gone_text(Gone::projects_folder, kNotSaved) : e.text;
  })
                       : open_projects_folder_to_fill(project->root);
  if (!root) return Answer::failure(root.error());
  const bool existed = stat_at(*root, id).has_value();
  if (expected && !existed) return Answer::failure(gone_text(Gone::project, kNotSaved));
  auto folder = root->open(id, Create::yes);
  if (!folder) return Answer::failure(folder.error().text);
  const FolderLock lock(*folder);
  if (lock.busy()) return std::nullopt;
  // The file as this program prints it answers a matching save from its last bytes; any
  // other answer is confirmed by reading the version the way read_project does.
  if (expected && printed_updated_at(*folder) != *expected) {
    auto stored = stored_updated_at(*folder);
    std::optional<std::string> refusal;
    if (!stored) {
      refusal = stored.error();
    } else if (stored->state == StoredVersion::State::none) {
      refusal = gone_text(Gone::project, kNotSaved);
    } else if (stored->state == StoredVersion::State::damaged) {
      refusal = std::string(kDamagedText);
    } else if (!same_time(stored->updated_at, *expected)) {
      refusal = std::string(kNewerVersionText);
    }
    if (refusal) {
      if (!existed) ::unlinkat(root->fd(), id.c_str(), AT_REMOVEDIR);  // only if still empty
      return Answer::failure(std::move(*refusal));
    }
  }
  backup_project_file(*folder, ctx.options.now());
  // Printed straight into the temporary file: a value that cannot be printed
  // (nested too deep) or that grows past the limit abandons the write and
  // leaves project.json as it was.
  const std::uint64_t limit = ctx.options.limits.project_json;
  auto written = atomic_write_at(*folder, kProjectFile, [&](const ChunkWriter& write) {
    std::uint64_t printed = 0;
    return print([&](std::string_view piece) -> Result<void> {
      printed += piece.size();
      if (printed > limit) return fail(project_too_large_text(limit));
      return write(piece);
    });
  });
  if (!written && !existed) ::unlinkat(root->fd(), id.c_str(), AT_REMOVEDIR);  // only if still empty
  return answer_of(written);
}

// One write_project call, from its first try to its answer.
struct SaveCall {
  SaveCall(std::shared_ptr<StorageContext> c, Request r, Reply rp)
      : ctx(std::move(c)),
        req(std::move(r)),
        reply(std::move(rp)),
        deadline(std::chrono::steady_clock::now() + ctx->options.lock_wait),
        timer(ctx->app.runtime.io()) {}

  std::shared_ptr<StorageContext> ctx;
  Request req;  // the body the slices point into: read once, kept for every try
  Reply reply;
  std::optional<ProjectWriteBody> body;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds pause{10};
  asio::steady_timer timer;
};

std::optional<Answer> write_project_once(SaveCall& call) {
  StorageContext& ctx = *call.ctx;
  Request& req = call.req;
  if (call.body) {
    const ProjectWriteBody& body = *call.body;
    return save_project(ctx, body.root, body.id, true, body.expected_updated_at,
                        [&](const ChunkWriter& write) { return body.spans.print_to(body.data, write); });
  }
  auto args = args_of<std::string, std::string>(req, "root", "id");
  if (!args) return Answer::failure(args.error());
  auto data = json_arg_ref(req, "data");
  if (!data) return Answer::failure(data.error());
  auto expected = arg<std::optional<double>>(req, "expectedUpdatedAt");
  if (!expected) return Answer::failure(expected.error());
  const auto& [root, id] = *args;
  return save_project(ctx, root, id, (*data)->is_object(), *expected,
                      [&](const ChunkWriter& write) { return print_project_json_to(**data, write); });
}

// A save that finds its folder held by another writer waits on a timer,
// holding no worker, so saves stuck behind a lock never stop other commands.
void try_save(const std::shared_ptr<SaveCall>& call) {
  if (auto answer = write_project_once(*call)) return call->reply(std::move(*answer));
  const auto now = std::chrono::steady_clock::now();
  if (now >= call->deadline) return call->reply(Answer::failure(std::string(kBusyText)));
  call->timer.expires_after(std::min<std::chrono::steady_clock::duration>(call->pause, call->deadline - now));
  call->pause = std::min(call->pause * 2, std::chrono::milliseconds(100));
  call->timer.async_wait([call](const asio::error_code&) {
    // Past the dispatcher's guard: a failure here must still answer the page.
    try {
      try_save(call);
    } catch (const std::exception& e) {
      call->reply(Answer::failure(e.what()));
    } catch (...) {
      call->reply(Answer::failure("error interno"));
    }
  });
}

// Takes its body unparsed: a large project printed from slices of the body
// costs a fraction of nlohmann's DOM (a node and an allocation per key and
// value, built, printed and freed). Any body the slices do not fit exactly
// goes through the DOM as before, with the same answers.
void write_project(const std::shared_ptr<StorageContext>& ctx, Request req, Reply reply) {
  auto call = std::make_shared<SaveCall>(ctx, std::move(req), std::move(reply));
  Request& r = call->req;
  if (!r.raw && !r.text.empty()) {
    call->body = read_project_write_body(r.text);
    // As the dispatcher answers a body that does not parse.
    if (!call->body) {
      if (auto parsed = parse_json_args(r); !parsed) return call->reply(Answer::failure(parsed.error(), 400));
    }
  }
  try_save(call);
}

Answer write_context(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string, std::string>(req, "root", "id", "text");
  if (!args) return Answer::failure(args.error());
  const auto& [root, id, text] = *args;
  auto project = checked_project(ctx, root, id);
  if (!project) return Answer::failure(project.error());
  // Written after the record, into the project's folder only: never the first thing made there.
  auto folder = open_existing_project(project->root, id, "no se escribió CONTEXTO.md");
  if (!folder) return Answer::failure(folder.error());
  if (auto written = atomic_write_at(*folder, kContextFile, text); !written) return Answer::failure(written.error());
  return Answer::json(path_text(folder->path() / kContextFile));
}

Answer delete_project(StorageContext& ctx, const Request& req) {
  auto args = args_of<std::string, std::string>(req, "root", "id");
  if (!args) return Answer::failure(args.error());
  const auto& [root_text, id] = *args;
  auto project = checked_project(ctx, root_text, id);
  if (!project) return Answer::failure(project.error());

  auto root = open_projects_folder(project->root, Create::no);
  if (!root) return root.error().error == ENOENT ? Answer::null() : Answer::failure(root.error().text);
  if (!stat_at(*root, id)) {
    if (errno == ENOENT) return Answer::null();
    return Answer::failure(errno_text(errno));
  }
  // The identifier rule alone lets "Documents" or "images" through; a link
  // in the project's place is not a project either.
  auto folder = root->open(id, Create::no);
  if (!folder || !is_removable_project_folder(*folder))
    return Answer::failure("La carpeta «" + id +
                           "» no es un proyecto de Vireta (no tiene project.json); no se borró nada");
  return answer_of(remove_tree_at(*root, id));
}

}  // namespace

void register_project_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx) {
  table.add("default_projects_dir", [ctx](const Request&) { return default_projects_dir_command(*ctx); });
  table.add("list_projects", [ctx](const Request& req) { return list_projects(*ctx, req); });
  table.add("read_project", [ctx](const Request& req) { return read_project(*ctx, req); });
  // The largest record with its root and id around it.
  constexpr std::size_t kProjectBodyLimit = ArchiveLimits{}.project_json + (std::size_t{1} << 20);
  table.add_text_async("write_project", kProjectBodyLimit,
                       [ctx](Request req, Reply reply) { write_project(ctx, std::move(req), std::move(reply)); });
  // The notes file is drawn from the record, so any record that saves has a notes file that does.
  table.add(
      "write_context", [ctx](const Request& req) { return write_context(*ctx, req); }, kProjectBodyLimit);
  table.add("delete_project", [ctx](const Request& req) { return delete_project(*ctx, req); });
}

}  // namespace vireta::storage
