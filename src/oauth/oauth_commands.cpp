#include "oauth/oauth_commands.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "lib/json_depth.h"
#include "lib/test_seams.h"
#include "lib/text.h"
#include "oauth/callback_listener.h"
#include "oauth/google_oauth.h"
#include "platform/http_client.h"
#include "platform/opener.h"

namespace vireta {

namespace {

using std::chrono::milliseconds;

using oauth::CallbackListener;

constexpr milliseconds kWaitLimit{300000};
// Google answers in well under a second; the limit only keeps a stalled
// connection from holding a worker and the sign-in forever.
constexpr milliseconds kExchangeTimeout{60000};

milliseconds wait_limit() { return test_millis("VIRETA_TEST_OAUTH_TIMEOUT_MS").value_or(kWaitLimit); }

// The one-shot sender of a waiting sign-in: destroying it, whoever does,
// ends that sign-in with CANCELLED (a no-op once it has ended).
struct CancelHandle {
  CancelHandle(std::uint64_t s, std::weak_ptr<CallbackListener> l) : serial(s), listener(std::move(l)) {}
  CancelHandle(const CancelHandle&) = delete;
  CancelHandle& operator=(const CancelHandle&) = delete;
  std::uint64_t serial;
  std::weak_ptr<CallbackListener> listener;
  // Only allocation can throw here (the text, the posted task), and out of memory ends the
  // process whether or not a destructor lets it out.
  ~CancelHandle() {  // NOLINT(bugprone-exception-escape)
    if (auto l = listener.lock()) l->stop(std::string(oauth::kCancelled));
  }
};

struct OAuthState {
  std::atomic<std::uint64_t> next_serial{1};
  std::mutex mutex;
  std::unique_ptr<CancelHandle> pending_cancel;  // guarded by mutex
};

struct Exchange {
  oauth::GoogleEndpoints endpoints;
  std::string client_id;
  std::string client_secret;
  std::string verifier;
  std::string redirect_uri;
};

std::string read_failure(const platform::HttpError& error, bool offline_before_status) {
  if (offline_before_status && !error.head_received && error.kind != platform::HttpFailure::refused)
    return "OFFLINE: " + error.text;
  return error.text;
}

// Google's answer as JSON; its text never goes into a message (it may hold tokens).
Result<Json> json_answer(const std::string& body) {
  // Token answers are flat; deep nesting is refused before anything walks it.
  auto value = parse_json_bounded(utf8_lossy(body), 32);
  if (!value) return fail("La respuesta de Google no es JSON válido");
  return value;
}

Answer exchange_code(const Exchange& x, const std::string& code) {
  const std::vector<std::string> secrets = {x.client_secret, code, x.verifier};
  auto token_response = platform::http_perform({
      .method = "POST",
      .url = x.endpoints.token,
      .headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
      .body = oauth::token_form(code, x.client_id, x.verifier, x.redirect_uri, x.client_secret),
      .timeout = kExchangeTimeout,
      .follow_https_redirects = true,
  });
  if (!token_response) return Answer::failure(read_failure(token_response.error(), true));
  auto token = json_answer(token_response->body);
  if (!token) return Answer::failure(token.error());

  const auto access = token->is_object() ? token->find("access_token") : token->end();
  if (!token->is_object() || access == token->end() || !access->is_string()) {
    std::string description;
    if (token->is_object()) {
      const auto it = token->find("error_description");
      if (it != token->end() && it->is_string()) description = it->get<std::string>();
    }
    return Answer::failure(oauth::redact("Google no devolvió un token: " + description, secrets));
  }

  auto info_response = platform::http_perform({
      .method = "GET",
      .url = x.endpoints.userinfo,
      .headers = {{"Authorization", "Bearer " + access->get<std::string>()}, {"Accept", "application/json"}},
      .body = std::nullopt,
      .timeout = kExchangeTimeout,
      .follow_https_redirects = true,
  });
  if (!info_response) return Answer::failure(read_failure(info_response.error(), false));
  // A refused access token answers an error object; read as user information
  // it would become a signed-in user with no e-mail and no name.
  if (info_response->status < 200 || info_response->status > 299)
    return Answer::failure("Google no devolvió los datos de la cuenta (HTTP " + std::to_string(info_response->status) +
                           ")");
  auto info = json_answer(info_response->body);
  if (!info) return Answer::failure(info.error());
  return Answer::json(oauth::sign_in_result(*token, *info));
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes this sign-in's own handle out of the slot; a newer sign-in's handle stays.
void release_own_handle(OAuthState& state, std::uint64_t serial) {
  std::unique_ptr<CancelHandle> taken;
  std::lock_guard lock(state.mutex);
  if (state.pending_cancel && state.pending_cancel->serial == serial) taken = std::move(state.pending_cancel);
}

void google_oauth_start(AppContext& app, const std::shared_ptr<OAuthState>& state, Request req, Reply reply) {
  auto args = args_of<std::string, std::string>(req, "clientId", "clientSecret");
  if (!args) return reply(Answer::failure(args.error()));
  auto& [client_id, client_secret] = *args;
  if (trim(client_id).empty()) return reply(Answer::failure(std::string(oauth::kNotConfigured)));

  auto endpoints = oauth::google_endpoints();
  if (!endpoints) return reply(Answer::failure(endpoints.error()));
  auto verifier = oauth::random_url_token(48);
  auto expected_state = oauth::random_url_token(16);
  if (!verifier) return reply(Answer::failure(verifier.error()));
  if (!expected_state) return reply(Answer::failure(expected_state.error()));

  const std::uint64_t serial = state->next_serial++;
  auto exchange = std::make_shared<Exchange>(
      Exchange{std::move(*endpoints), client_id, std::move(client_secret), std::move(*verifier), {}});
  Runtime& runtime = app.runtime;
  auto listener = CallbackListener::open(
      runtime.io(), *expected_state, [&runtime, state, serial, exchange, reply](Result<std::string> code) {
        release_own_handle(*state, serial);
        if (!code) return reply(Answer::failure(code.error()));
        runtime.blocking([exchange, reply, code = std::move(*code)] { reply(exchange_code(*exchange, code)); });
      });
  if (!listener) return reply(Answer::failure(listener.error()));

  exchange->redirect_uri = "http://127.0.0.1:" + std::to_string((*listener)->port());
  std::string address = oauth::authorization_url(exchange->endpoints.auth, exchange->client_id, exchange->redirect_uri,
                                                 oauth::pkce_challenge(exchange->verifier), *expected_state);

  // A newer sign-in always ends the one that still waits.
  std::unique_ptr<CancelHandle> previous;
  {
    auto handle = std::make_unique<CancelHandle>(serial, *listener);
    std::lock_guard lock(state->mutex);
    previous = std::exchange(state->pending_cancel, std::move(handle));
  }
  previous.reset();

  // Launching a browser may take a moment: not on a task worker.
  runtime.blocking([listener = *listener, address = std::move(address)] {
    if (auto opened = open_uri(address); !opened)
      return listener->stop("No se pudo abrir el navegador: " + opened.error());
    listener->start(wait_limit());
  });
}

}  // namespace

void register_oauth_commands(CommandTable& table, AppContext& app) {
  auto state = std::make_shared<OAuthState>();

  table.add_async("google_oauth_start", [&app, state](Request req, Reply reply) {
    google_oauth_start(app, state, std::move(req), std::move(reply));
  });

  table.add_main("google_oauth_cancel", [state](const Request&) {
    std::unique_ptr<CancelHandle> taken;
    {
      std::lock_guard lock(state->mutex);
      taken = std::move(state->pending_cancel);
    }
    return Answer::null();
  });
}

}  // namespace vireta
