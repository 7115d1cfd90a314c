/*
 * Carries one provider call from the interface's arguments to a reply. provider_request checks the
 * arguments and the path on the calling thread. On the blocking pool it then resolves the key, the
 * base address and the method, builds an HttpRequest and hands a shared Call to attempt. attempt
 * runs one transfer; on a retryable status it waits on an asio timer and runs itself again, while
 * the shared_ptr keeps the Call alive between attempts.
 */
#include "ai/provider_request.h"

#include <fmt/format.h>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "ai/relay.h"
#include "keys/api_keys.h"
#include "lib/test_seams.h"
#include "lib/text.h"
#include "platform/http_client.h"

namespace vireta::ai {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTimeout{180000};
constexpr milliseconds kRetryUnit{1000};

milliseconds attempt_timeout() {
#ifdef VIRETA_TEST_HOOKS
  if (auto ms = test_millis("VIRETA_TEST_PROVIDER_TIMEOUT_MS")) return *ms;
#endif
  return kTimeout;
}

milliseconds retry_unit() {
#ifdef VIRETA_TEST_HOOKS
  if (auto ms = test_millis("VIRETA_TEST_RETRY_UNIT_MS")) return *ms;
#endif
  return kRetryUnit;
}

Result<std::string> base_address(std::string_view provider) {
#ifdef VIRETA_TEST_HOOKS
  const char* name = provider == "gemini"   ? "VIRETA_TEST_GEMINI_BASE"
                     : provider == "openai" ? "VIRETA_TEST_OPENAI_BASE"
                                            : "VIRETA_TEST_ANTHROPIC_BASE";
  // In test builds a non-empty variable points the provider at a local server. One trailing "/" is
  // dropped because paths begin with "/", and only a loopback http origin is accepted.
  if (const char* raw = std::getenv(name); raw && *raw) {
    std::string_view base(raw);
    if (base.ends_with('/')) base.remove_suffix(1);
    if (!is_loopback_http_origin(base)) return fail(fmt::format("Dirección de prueba no admitida en {}", name));
    return std::string(base);
  }
#endif
  return std::string(*provider_base_url(provider));
}

struct Call {
  Runtime& runtime;
  platform::HttpRequest request;
  std::string key;  // only to keep it out of the provider's answers
  milliseconds unit;
  Reply reply;
  // Counts the retries already made; it picks the back-off and turns off body skipping once it
  // reaches kMaxRetries.
  int retry = 0;
};

std::string transport_failure(const platform::HttpError& error, milliseconds timeout) {
  // Only a time-out before the head gets TIMEOUT, with the limit in whole seconds (180000 ms reads
  // "180 s"); a connect failure becomes OFFLINE and anything else keeps the client's text.
  if (error.kind == platform::HttpFailure::timeout && !error.head_received)
    return fmt::format("TIMEOUT: El proveedor tardó más de {} s en responder",
                       std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
  if (error.kind == platform::HttpFailure::connect)
    return "OFFLINE: No hay conexión con el proveedor (" + error.text + ")";
  return error.text;
}

void attempt(const std::shared_ptr<Call>& call) {
  Call& c = *call;
  // Set again on each attempt with that attempt's count. A retryable status drops the body while
  // retries remain; after kMaxRetries the body is read, so the last refusal reaches error_text.
  c.request.skip_body = [retry = c.retry](int status) { return retry < kMaxRetries && is_retryable(status); };
  auto response = platform::http_perform(c.request);
  if (!response) return c.reply(Answer::failure(transport_failure(response.error(), c.request.timeout)));

  if (response->body_skipped) {
    // 429 carries retry-after; obeying it over our back-off keeps the key from being blocked.
    const auto seconds = retry_wait(c.retry, response->header("retry-after"));
    ++c.retry;
    // The wait is a number of seconds times the retry unit. With no usable retry-after, retry 0
    // waits 2 units (2 s at the default 1000 ms), then 4, 8 and 16.
    auto timer = std::make_shared<asio::steady_timer>(c.runtime.io(), c.unit * static_cast<long>(seconds));
    // The timer captures its own shared_ptr, so it lives until it fires; the next attempt goes
    // back to the blocking pool because the transfer blocks.
    timer->async_wait([call, timer](const asio::error_code&) { call->runtime.blocking([call] { attempt(call); }); });
    return;
  }

  const std::string text = utf8_lossy(response->body);
  if (response->status >= 200 && response->status <= 299) {
    auto value = success_value(text, c.key);
    return c.reply(value ? Answer::json(std::move(*value)) : Answer::failure(value.error()));
  }
  c.reply(Answer::failure(error_text(response->status, text, c.key)));
}

}  // namespace

void provider_request(AppContext& app, platform::CredentialStore& store, Request req, Reply reply) {
  auto args = args_of<std::string, std::string, std::string>(req, "provider", "method", "path");
  if (!args) return reply(Answer::failure(args.error()));
  std::optional<Json> body;
  // A missing or null body means no body is sent and no Content-Type header is added.
  if (auto it = req.args.find("body"); it != req.args.end() && !it->is_null()) body = *it;
  auto key_override = arg<std::optional<std::string>>(req, "keyOverride");
  if (!key_override) return reply(Answer::failure(key_override.error()));
  auto [provider, method, path] = std::move(*args);

  // Nothing leaves the machine before these checks.
  if (!keys::is_provider(provider)) return reply(Answer::failure(keys::unknown_provider(provider)));
  if (!is_valid_path(path)) return reply(Answer::failure("Ruta inválida"));

  // The override is trimmed before the blocking task starts; one that trims to empty falls back to
  // the stored key, just like an absent one.
  std::string given = *key_override ? std::string(keys::trim_key(**key_override)) : std::string();
  app.runtime.blocking([&app, &store, provider = std::move(provider), method = std::move(method),
                        path = std::move(path), body = std::move(body), given = std::move(given),
                        reply = std::move(reply)]() mutable {
    std::string key = std::move(given);
    if (key.empty()) {
      auto stored = keys::read_api_key(store, app.config.identifier, provider);
      if (!stored) return reply(Answer::failure(stored.error()));
      if (!*stored) return reply(Answer::failure("NO_KEY: No hay API key cargada para este proveedor"));
      key = std::move(**stored);
    }
    // A line break or other control byte in a key would split the header.
    if (!keys::is_usable_key(key))
      return reply(Answer::failure("INVALID_KEY: La API key contiene caracteres no permitidos"));

    auto base = base_address(provider);
    if (!base) return reply(Answer::failure(base.error()));
    if (method != "GET" && method != "POST") return reply(Answer::failure("Método no permitido"));

    platform::HttpRequest request{
        .method = method,
        .url = *base + path,
        .headers = auth_headers(provider, key),
        .body = std::nullopt,
        .timeout = attempt_timeout(),
    };
    if (body) {
      // The replace handler substitutes invalid UTF-8 in strings instead of throwing, so a body
      // with bad text is still sent.
      request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
      request.headers.emplace_back("Content-Type", "application/json");
    }
    auto call =
        std::make_shared<Call>(Call{app.runtime, std::move(request), std::move(key), retry_unit(), std::move(reply)});
    attempt(call);
  });
}

}  // namespace vireta::ai
