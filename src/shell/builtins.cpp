/*
 * Registers the shell's built-in commands: app details, opening addresses and revealing files,
 * relaunch, and either page-drawn or native dialogs. Each command goes through add, which wraps it
 * in guarded so the permission set is consulted on every call and a refusal answers 403; sync
 * adapts a function that returns its answer at once. Path text from the page is checked for NUL
 * bytes before use, and paths reported through dialog.choose are recorded in the grants.
 */
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/known_folders.h"
#include "platform/opener.h"
#include "platform/path_text.h"
#include "shell/shell.h"

namespace vireta {

namespace fs = std::filesystem;

namespace {

std::string file_uri(const fs::path& p) {
  // An empty string comes back when the path cannot be turned into a file URI.
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

Answer list_folder(const Request& req) {
  auto path = arg<std::optional<std::string>>(req, "path");
  if (!path) return Answer::failure(path.error());
  if (auto ok = check_path_text(path->value_or("")); !ok) return Answer::failure(ok.error());
  fs::path dir = path->value_or("");
  // No path or an empty one lists the home folder, or "/" when there is none.
  if (dir.empty()) dir = platform::home_dir().value_or("/");
  if (!dir.is_absolute()) return Answer::failure("La ruta debe ser absoluta: " + dir.string());
  std::error_code ec;
  dir = fs::weakly_canonical(dir, ec);
  Json entries = Json::array();
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    const bool is_dir = it->is_directory(sec);
    // Folders and anything that is not a regular file report size 0, as does an entry whose last
    // query failed.
    const auto size = !is_dir && it->is_regular_file(sec) ? it->file_size(sec) : 0;
    entries.push_back({{"name", it->path().filename().string()}, {"dir", is_dir}, {"size", sec ? 0 : size}});
  }
  if (ec) return Answer::failure("No se pudo leer la carpeta " + dir.string() + ": " + ec.message());
  // Folders first, then names in ascending order within each group.
  std::sort(entries.begin(), entries.end(),
            [](const Json& a, const Json& b) { return std::tie(b["dir"], a["name"]) < std::tie(a["dir"], b["name"]); });
  // For "/" the parent is "/" itself.
  return Answer::json({{"path", dir.string()}, {"parent", dir.parent_path().string()}, {"entries", entries}});
}

}  // namespace

void register_builtin_commands(CommandTable& table, const AppConfig& config, PathGrants& grants, Shell& shell,
                               BuiltinHooks hooks) {
  // Every built-in operation is checked against the permission set when it is
  // called; `process.exit` exists only to be refused: the page ends the
  // application through `app_exit`.
  auto guarded = [&config](std::string name, std::function<void(Request, Reply)> fn) {
    // `config` is held by reference, so it must outlive the table.
    return [&config, name, fn = std::move(fn)](Request req, Reply reply) {
      if (!config.permits(name)) return reply(Answer::failure(name + " not allowed by the permission set", 403));
      fn(std::move(req), std::move(reply));
    };
  };
  auto sync = [](std::function<Answer(const Request&)> fn) {
    return [fn = std::move(fn)](Request req, Reply reply) { reply(fn(req)); };
  };
  auto add = [&](std::string name, std::function<void(Request, Reply)> fn) {
    table.add_async(name, guarded(name, std::move(fn)));
  };

  // Answers the version as a bare JSON value.
  add("app.version", sync([&config](const Request&) { return Answer::json(config.version); }));
  add("app.info", sync([&config](const Request&) {
        return Answer::json(
            {{"name", config.product_name}, {"version", config.version}, {"identifier", config.identifier}});
      }));

  add("opener.open_url", sync([](const Request& req) {
        auto url = arg<std::string>(req, "url");
        if (!url) return Answer::failure(url.error());
        // Only schemes that opener_allows accepts reach the system handler.
        if (!opener_allows(*url)) return Answer::failure("Solo se abren direcciones http, https, mailto y tel");
        return answer_of(open_uri(*url));
      }));
  add("opener.reveal", sync([](const Request& req) {
        auto path = arg<std::string>(req, "path");
        if (!path) return Answer::failure(path.error());
        if (auto ok = check_path_text(*path); !ok) return Answer::failure(ok.error());
        const fs::path p(*path);
        std::error_code ec;
        if (!p.is_absolute() || !fs::exists(p, ec)) return Answer::failure("No existe: " + *path);
        // A folder is opened itself; a file opens its containing folder.
        return answer_of(open_uri(file_uri(fs::is_directory(p, ec) ? p : p.parent_path())));
      }));

  add("process.relaunch", sync([&shell](const Request&) {
        // The flag is set before the exit is requested, so it is already in place when the shell
        // ends.
        shell.relaunch_requested = true;
        shell.request_exit(0);
        return Answer::null();
      }));
  // Always fails; registered so a call to it still passes the permission check and then gets a
  // refusal.
  add("process.exit", sync([](const Request&) { return Answer::failure("unreachable"); }));

  // With page dialogs the page browses with dialog.list and reports its choice through
  // dialog.choose; otherwise the native hooks serve open, save and message.
  if (hooks.page_dialogs) {
    add("dialog.list", sync(list_folder));
    add("dialog.choose", sync([&grants](const Request& req) {
          auto paths = arg<std::vector<std::string>>(req, "paths");
          if (!paths) return Answer::failure(paths.error());
          // All checked before any is recorded: a refused answer grants nothing.
          for (const auto& p : *paths) {
            if (auto ok = check_path_text(p); !ok) return Answer::failure(ok.error());
          }
          Json chosen = Json::array();
          for (const auto& p : *paths) {
            if (!fs::path(p).is_absolute()) return Answer::failure("La ruta debe ser absoluta: " + p);
            // The normalised form is what is recorded and answered: "/a/./b/../c" becomes "/a/c".
            const auto normal = fs::path(p).lexically_normal();
            grants.record(normal);
            chosen.push_back(normal.string());
          }
          return Answer::json(chosen);
        }));
  } else {
    add("dialog.open", hooks.open_dialog);
    add("dialog.save", hooks.save_dialog);
    add("dialog.message", hooks.message_dialog);
  }
}

}  // namespace vireta
