/*
 * Registers the page commands for the account service: one HTTP request passthrough and get, set
 * and delete of a stored account token. Each handler parses its arguments first and replies at
 * once with a failure if they are bad. Otherwise it hands the work to the runtime's blocking pool,
 * where `reply` receives the work's Answer. account_request validates base, path and method before
 * any network traffic. The token commands key the credential store by the app's configured
 * identifier.
 */
#include "account/account_commands.h"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "account/account_relay.h"
#include "account/account_token.h"
#include "lib/test_seams.h"
#include "lib/text.h"
#include "platform/http_client.h"

namespace vireta {

namespace {

using std::chrono::milliseconds;

// Twenty seconds by default; the test seam variable replaces it with a millisecond value.
constexpr milliseconds kTimeout{20000};

milliseconds request_timeout() { return test_millis("VIRETA_TEST_ACCOUNT_TIMEOUT_MS").value_or(kTimeout); }

// The store may wait for the user to unlock it, and the transfer for the
// network: keep both off the task workers that answer every other command.
void on_blocking_pool(AppContext& app, Reply reply, std::function<Answer()> work) {
  // Both callables are moved into the task, and `reply` runs on the pool thread with whatever
  // `work` returns.
  app.runtime.blocking([reply = std::move(reply), work = std::move(work)] { reply(work()); });
}

Answer account_request(const AppConfig& config, const std::string& base_text, const std::string& method,
                       const std::string& path, const std::optional<std::string>& body,
                       const std::optional<std::string>& bearer) {
  // Each check returns a failure before a request is built, so a bad base, a bad path or any
  // method besides GET and POST never reaches the network.
  auto base = account::validate_account_base(base_text);
  if (!base) return Answer::failure(base.error());
  if (!account::validate_account_path(path)) return Answer::failure("Ruta de API inválida");
  if (method != "GET" && method != "POST") return Answer::failure("Método no permitido");

  // The User-Agent is product_name + "/" + version from the config; only HTTPS redirects are
  // followed.
  platform::HttpRequest request{
      .method = method,
      .url = account::account_target(*base, path),
      .headers = {{"User-Agent", config.product_name + "/" + config.version}},
      .body = body,
      .timeout = request_timeout(),
      .follow_https_redirects = true,
  };
  // An empty bearer counts as absent. Content-Type is only added when there is a body.
  if (bearer && !bearer->empty()) request.headers.emplace_back("Authorization", "Bearer " + *bearer);
  if (body) request.headers.emplace_back("Content-Type", "application/json");

  auto response = platform::http_perform(request);
  // Only transport errors become failures. Any HTTP status, 4xx and 5xx included, comes back as a
  // success carrying status and body, with the body converted to UTF-8 lossily so the JSON can
  // hold it.
  if (!response) return Answer::failure(account::transport_failure(response.error()));
  return Answer::json({{"status", response->status}, {"body", utf8_lossy(response->body)}});
}

}  // namespace

void register_account_commands(CommandTable& table, AppContext& app, platform::CredentialStore& store) {
  // `app` and `store` are captured by reference, so both must outlive the table's handlers.
  table.add_async("account_request", [&app](Request req, Reply reply) {
    auto args = args_of<std::string, std::string, std::string, std::optional<std::string>, std::optional<std::string>>(
        req, "base", "method", "path", "body", "bearer");
    if (!args) return reply(Answer::failure(args.error()));
    // The parsed arguments are moved into the task, so it owns them after `req` is gone.
    on_blocking_pool(app, std::move(reply), [&app, args = std::move(*args)] {
      const auto& [base, method, path, body, bearer] = args;
      return account_request(app.config, base, method, path, body, bearer);
    });
  });

  table.add_async("account_token_get", [&app, &store](Request, Reply reply) {
    on_blocking_pool(app, std::move(reply), [&app, &store] {
      auto token = account::read_token(store, app.config.identifier);
      if (!token) return Answer::failure(token.error());
      // Three outcomes: a store error gives a failure, no stored token gives null, and a token
      // gives its JSON string.
      return *token ? Answer::json(**token) : Answer::null();
    });
  });

  table.add_async("account_token_set", [&app, &store](Request req, Reply reply) {
    auto token = arg<std::string>(req, "token");
    if (!token) return reply(Answer::failure(token.error()));
    on_blocking_pool(app, std::move(reply), [&app, &store, token = std::move(*token)] {
      return answer_of(account::write_token(store, app.config.identifier, token));
    });
  });

  table.add_async("account_token_delete", [&app, &store](Request, Reply reply) {
    on_blocking_pool(app, std::move(reply),
                     [&app, &store] { return answer_of(account::delete_token(store, app.config.identifier)); });
  });
}

// Uses the platform's system store; the three-argument overload lets another store be supplied.
void register_account_commands(CommandTable& table, AppContext& app) {
  register_account_commands(table, app, platform::system_credential_store());
}

}  // namespace vireta
