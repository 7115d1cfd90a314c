/*
 * Registers the three key commands as async commands. Each one reads its arguments on the task
 * worker and answers argument errors at once. It then runs the store call on the runtime's
 * blocking pool and replies from there with null, a boolean or the failure text.
 */
#include "keys/keys_commands.h"

#include "keys/api_keys.h"

namespace vireta {

namespace {

// The store may wait for the user to unlock it: keep such waits off the task
// workers that answer every other command.
void on_blocking_pool(AppContext& app, Reply reply, std::function<Answer()> work) {
  // reply is moved into the blocking job, which calls it once with work's answer.
  app.runtime.blocking([reply = std::move(reply), work = std::move(work)] { reply(work()); });
}

}  // namespace

void register_keys_commands(CommandTable& table, AppContext& app, platform::CredentialStore& store) {
  table.add_async("has_api_key", [&app, &store](Request req, Reply reply) {
    auto provider = arg<std::string>(req, "provider");
    if (!provider) return reply(Answer::failure(provider.error()));
    // The provider string is moved into the job because req is gone once this lambda returns; app
    // and store are held by reference.
    on_blocking_pool(app, std::move(reply), [&app, &store, provider = std::move(*provider)] {
      return answer_of(keys::has_api_key(store, app.config.identifier, provider));
    });
  });

  table.add_async("set_api_key", [&app, &store](Request req, Reply reply) {
    auto args = args_of<std::string, std::string>(req, "provider", "key");
    if (!args) return reply(Answer::failure(args.error()));
    on_blocking_pool(app, std::move(reply), [&app, &store, args = std::move(*args)] {
      const auto& [provider, key] = args;
      return answer_of(keys::set_api_key(store, app.config.identifier, provider, key));
    });
  });

  table.add_async("delete_api_key", [&app, &store](Request req, Reply reply) {
    auto provider = arg<std::string>(req, "provider");
    if (!provider) return reply(Answer::failure(provider.error()));
    on_blocking_pool(app, std::move(reply), [&app, &store, provider = std::move(*provider)] {
      return answer_of(keys::delete_api_key(store, app.config.identifier, provider));
    });
  });
}

void register_keys_commands(CommandTable& table, AppContext& app) {
  register_keys_commands(table, app, platform::system_credential_store());
}

}  // namespace vireta
