/*
 * Fills one CommandTable with every command the process answers: the shell's built-in set, the two
 * exit commands, the test-only commands when VIRETA_TEST_HOOKS is defined, then each module whose
 * VIRETA_HAS_* flag is set. The table stores each command by name with assignment, so a later
 * registration of a name replaces an earlier one, and the order of calls here decides which one
 * wins.
 */
#include "app/commands.h"

#include <cstddef>
#include <cstdio>
#include <utility>

#if VIRETA_HAS_STORAGE
#include "storage/storage_commands.h"
#endif
#if VIRETA_HAS_KEYS
#include "keys/keys_commands.h"
#endif
#if VIRETA_HAS_AI
#include "ai/ai_commands.h"
#endif
#if VIRETA_HAS_MEDIA
#include "media/media_commands.h"
#endif
#if VIRETA_HAS_ACCOUNT
#include "account/account_commands.h"
#endif
#if VIRETA_HAS_OAUTH
#include "oauth/oauth_commands.h"
#endif
#if VIRETA_HAS_UPDATER
#include "updater/updater.h"
#endif

namespace vireta {

void register_commands(CommandTable& table, CommandSources sources) {
  AppContext& app = sources.app;
  // The hooks are moved into the built-in set and are not used again here.
  register_builtin_commands(table, app.config, app.grants, sources.shell, std::move(sources.hooks));
  // exit is a reference member, so the capture binds the ExitHandshake itself, not the by-value
  // sources, and stays valid as long as that object outlives the table.
  table.add_main("app_exit", [&exit = sources.exit](const Request&) {
    exit.app_exit();
    return Answer::null();
  });
  table.add_main("app_close_hold", [&exit = sources.exit](const Request&) {
    exit.hold();
    return Answer::null();
  });
#ifdef VIRETA_TEST_HOOKS
  // Echoes a raw body: the channel's throughput benchmark and tests. The body
  // moves into the answer, so only the transports' own work is measured.
  table.add_raw_async("test_echo", kFileBodyLimit, [](Request req, Reply reply) {
    // The view check refuses a JSON call with its failure text before the body is moved out.
    if (auto body = raw_body_view(req); !body) return reply(Answer::failure(body.error()));
    reply(Answer::raw(std::move(req.body)));
  });
  table.add("test_json", [](const Request& req) {
    auto args = args_of<std::string, std::optional<std::string>>(req, "root", "id");
    if (!args) return Answer::failure(args.error());
    // An absent or null id comes back as JSON null.
    return Answer::json(
        {{"root", std::get<0>(*args)}, {"id", std::get<1>(*args) ? Json(*std::get<1>(*args)) : Json()}});
  });
  table.add("test_log", [](const Request& req) {
    auto text = arg<std::string>(req, "text");
    if (!text) return Answer::failure(text.error());
    std::printf("vireta-test: %s\n", text->c_str());
    // Flushed at once, so a reader of stdout sees the line before the command answers.
    std::fflush(stdout);
    return Answer::null();
  });
  table.add("test_header", [](const Request& req) {
    auto name = optional_header(req, "x-name");
    auto path = required_header(req, "x-path");
    if (!path) return Answer::failure(path.error());
    return Answer::json({{"path", *path}, {"name", name ? Json(*name) : Json()}});
  });
#endif
#if VIRETA_HAS_STORAGE
  register_storage_commands(table, app);
#endif
#if VIRETA_HAS_KEYS
  register_keys_commands(table, app);
#endif
#if VIRETA_HAS_AI
  register_ai_commands(table, app);
#endif
#if VIRETA_HAS_MEDIA
  // The shell is held by reference, so media events reach the interface through the same shell
  // that outlives the table.
  register_media_commands(table, app, [&shell = sources.shell](std::string_view event, const Json& payload) {
    shell.emit(event, payload);
  });
#endif
#if VIRETA_HAS_ACCOUNT
  register_account_commands(table, app);
#endif
#if VIRETA_HAS_OAUTH
  register_oauth_commands(table, app);
#endif
#if VIRETA_HAS_UPDATER
  updater::register_updater_commands(
      table, app.config, app.runtime,
      [&shell = sources.shell](std::string_view event, const Json& payload) { shell.emit(event, payload); });
#endif
}

}  // namespace vireta
