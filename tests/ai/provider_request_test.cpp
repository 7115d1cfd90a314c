#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "ai/ai_commands.h"
#include "ai/standin.h"
#include "keys/api_keys.h"
#include "keys/command_harness.h"
#include "support/condition_budget.h"
#include "support/memory_credential_store.h"
#include "support/ports.h"

namespace vireta {
namespace {

using vireta::testing::closed_port;

using namespace std::chrono_literals;
using platform::MemoryCredentialStore;
using testing::CommandHarness;
using testing::has_logged_header;
using testing::logged_header;
using testing::StandIn;

constexpr const char* kGeminiKey = "test-gemini-key";
constexpr const char* kOpenaiKey = "sk-test-openai-key";
constexpr const char* kAnthropicKey = "sk-ant-test-anthropic-key";
constexpr const char* kProviders[] = {"gemini", "openai", "anthropic"};

bool is_coded(const std::string& text) { return std::regex_search(text, std::regex("^[A-Z_]+: ")); }

class ProviderRequest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new StandIn(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }

  void SetUp() override {
    standin_->reset();
    point_each_provider_at_its_own_address();
    ::setenv("VIRETA_TEST_RETRY_UNIT_MS", "10", 1);
    // Long enough for any loaded machine; the tests of hanging answers set their own.
    ::setenv("VIRETA_TEST_PROVIDER_TIMEOUT_MS", "300000", 1);
    ASSERT_TRUE(store.set(h.config.identifier, "gemini", kGeminiKey));
    ASSERT_TRUE(store.set(h.config.identifier, "openai", kOpenaiKey));
    ASSERT_TRUE(store.set(h.config.identifier, "anthropic", kAnthropicKey));
    register_ai_commands(h.table, h.app, store);
  }

  static const char* base_variable(std::string_view provider) {
    return provider == "gemini"   ? "VIRETA_TEST_GEMINI_BASE"
           : provider == "openai" ? "VIRETA_TEST_OPENAI_BASE"
                                  : "VIRETA_TEST_ANTHROPIC_BASE";
  }

  static void point_providers_at(const std::string& base) {
    for (const char* provider : kProviders) ::setenv(base_variable(provider), base.c_str(), 1);
  }

  static void point_each_provider_at_its_own_address() {
    for (const char* provider : kProviders) ::setenv(base_variable(provider), standin_->base(provider).c_str(), 1);
  }

  Answer request(const std::string& provider, const std::string& method, const std::string& path, Json body = nullptr,
                 Json key_override = nullptr) {
    Answer a = h.call(
        "provider_request",
        {{"provider", provider}, {"method", method}, {"path", path}, {"body", body}, {"keyOverride", key_override}});
    if (a.kind == Answer::Kind::error) {
      for (const char* key : {kGeminiKey, kOpenaiKey, kAnthropicKey, "sk-wrong-override-1234"})
        EXPECT_EQ(a.error.find(key), std::string::npos) << "key in: " << a.error;
    }
    return a;
  }

  // The answer to an OpenAI chat call that the stand-in answers with `step`.
  Answer chat_answered_with(const Json& step) {
    standin_->reset();
    standin_->script({{"path", "/v1/chat/completions"}, {"responses", {step}}});
    return request("openai", "POST", "/v1/chat/completions", Json::object());
  }

  static void expect_answer(const Answer& a, const Answer& expected) {
    if (expected.kind == Answer::Kind::json) {
      ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
      EXPECT_EQ(a.value, expected.value);
    } else {
      EXPECT_EQ(a.error, expected.error);
    }
  }

  // The stand-in answers with the error body of the provider whose address was asked.
  static Json busy(int status, Json headers = Json::object()) {
    return {{"status", status}, {"headers", headers}, {"error", "Overloaded"}};
  }

  inline static StandIn* standin_ = nullptr;
  CommandHarness h;
  MemoryCredentialStore store;
};

TEST_F(ProviderRequest, SendsEachProvidersOwnHeaders) {
  const Json body = {{"contents", Json::array({{{"role", "user"}, {"parts", {{{"text", "hola"}}}}}})}};
  const struct {
    const char* provider;
    const char* list_path;
    const char* post_path;
    Json post_body;
    std::vector<std::pair<std::string, std::string>> auth;
    std::vector<std::string> absent;
  } cases[] = {
      {"gemini",
       "/v1beta/models?pageSize=200",
       "/v1beta/models/gemini-3.8-flash:generateContent",
       body,
       {{"x-goog-api-key", kGeminiKey}},
       {"authorization", "x-api-key", "anthropic-version"}},
      {"openai",
       "/v1/models",
       "/v1/chat/completions",
       {{"model", "gpt-5"}, {"messages", Json::array({{{"role", "user"}, {"content", "hola"}}})}},
       {{"authorization", std::string("Bearer ") + kOpenaiKey}},
       {"x-goog-api-key", "x-api-key"}},
      {"anthropic",
       "/v1/models",
       "/v1/messages",
       {{"model", "claude-sonnet-5-5"}, {"max_tokens", 16000}, {"messages", Json::array()}},
       {{"x-api-key", kAnthropicKey}, {"anthropic-version", "2023-06-01"}},
       {"authorization", "x-goog-api-key"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    standin_->reset();
    Answer listed = request(c.provider, "GET", c.list_path);
    ASSERT_EQ(listed.kind, Answer::Kind::json) << listed.error;
    Answer made = request(c.provider, "POST", c.post_path, c.post_body);
    ASSERT_EQ(made.kind, Answer::Kind::json) << made.error;

    const Json log = standin_->log();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& entry : log) {
      EXPECT_EQ(entry["provider"], c.provider);
      for (const auto& [name, value] : c.auth) EXPECT_EQ(logged_header(entry, name), value) << name;
      for (const auto& name : c.absent) EXPECT_FALSE(has_logged_header(entry, name)) << name;
      EXPECT_FALSE(has_logged_header(entry, "user-agent"));
      EXPECT_FALSE(has_logged_header(entry, "expect"));
    }
    EXPECT_EQ(log[0]["path"], c.list_path);
    EXPECT_FALSE(has_logged_header(log[0], "content-type"));
    EXPECT_EQ(log[1]["method"], "POST");
    EXPECT_EQ(logged_header(log[1], "content-type"), "application/json");
    EXPECT_EQ(Json::parse(log[1]["body"].get<std::string>()), c.post_body);
  }
}

TEST_F(ProviderRequest, ChecksInOrderBeforeSendingAnything) {
  store.fail(MemoryCredentialStore::Op::get, "com.morvantis.app", "unused");
  ASSERT_TRUE(store.remove(h.config.identifier, "openai"));
  const struct {
    const char* name;
    std::string provider, method, path;
    Json key_override;
    std::string error;
  } cases[] = {
      {"provider first", "OpenAI", "DELETE", "bad", nullptr, "Proveedor desconocido: OpenAI"},
      {"then the path", "openai", "DELETE", "v1/models", nullptr, "Ruta inválida"},
      {"then the key", "openai", "DELETE", "/v1/models", nullptr, "NO_KEY: No hay API key cargada para este proveedor"},
      {"blank override is no key", "openai", "GET", "/v1/models", "   ",
       "NO_KEY: No hay API key cargada para este proveedor"},
      {"method after the key", "openai", "DELETE", "/v1/models", "sk-x", "Método no permitido"},
      {"lower-case method", "gemini", "get", "/v1beta/models", nullptr, "Método no permitido"},
      {"override with a line break", "gemini", "GET", "/v1beta/models", "abc\ndef",
       "INVALID_KEY: La API key contiene caracteres no permitidos"},
      {"override with non-ASCII", "gemini", "GET", "/v1beta/models", "clav\xC3\xA9",
       "INVALID_KEY: La API key contiene caracteres no permitidos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = request(c.provider, c.method, c.path, nullptr, c.key_override);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, c.error);
  }
  EXPECT_TRUE(standin_->log().empty());
}

TEST_F(ProviderRequest, StoreFailuresAndStoredKeysThatCannotBeSent) {
  store.fail(MemoryCredentialStore::Op::get, h.config.identifier, "Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(request("gemini", "GET", "/v1beta/models").error,
            "No se pudo leer el llavero: Cannot autolaunch D-Bus without X11 $DISPLAY");
  store.clear_failures();
  ASSERT_TRUE(store.set(h.config.identifier, "gemini", "abc\r\nx-evil: 1"));
  EXPECT_EQ(request("gemini", "GET", "/v1beta/models").error,
            "INVALID_KEY: La API key contiene caracteres no permitidos");
  EXPECT_TRUE(standin_->log().empty());
}

TEST_F(ProviderRequest, KeyOverrideAndMovedKeys) {
  ASSERT_TRUE(request("anthropic", "GET", "/v1/models", nullptr, "  " + std::string(kAnthropicKey) + "\t").kind ==
              Answer::Kind::json);
  ASSERT_TRUE(store.remove(h.config.identifier, "openai"));
  ASSERT_TRUE(store.set("com.morvantis.app", "openai", std::string(" ") + kOpenaiKey));
  ASSERT_EQ(request("openai", "GET", "/v1/models", nullptr, " ").kind, Answer::Kind::json);
  EXPECT_EQ(store.peek(h.config.identifier, "openai"), kOpenaiKey);
  EXPECT_EQ(store.peek("com.morvantis.app", "openai"), std::nullopt);

  const Json log = standin_->log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(logged_header(log[0], "x-api-key"), kAnthropicKey);
  EXPECT_EQ(logged_header(log[1], "authorization"), std::string("Bearer ") + kOpenaiKey);
}

TEST_F(ProviderRequest, RefusedKeysBecomeInvalidKey) {
  const struct {
    const char* provider;
    const char* path;
    std::string error;
  } cases[] = {
      {"anthropic", "/v1/models", "INVALID_KEY: invalid x-api-key"},
      {"gemini", "/v1beta/models", "INVALID_KEY: API key not valid. Please pass a valid API key."},
      {"openai", "/v1/models", "INVALID_KEY: Incorrect API key provided: sk-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    Answer a = request(c.provider, "GET", c.path, nullptr, "sk-wrong-override-1234");
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error.substr(0, c.error.size()), c.error);
  }
  EXPECT_EQ(standin_->log().size(), 3u);
}

TEST_F(ProviderRequest, RetriesBusyProviders) {
  const struct {
    const char* name;
    Json responses;
    size_t requests;
    std::string error;  // empty: success
  } cases[] = {
      {"503 five times", Json::array({busy(503), busy(503), busy(503), busy(503), busy(503)}), 5,
       "PROVIDER_DOWN: Overloaded"},
      {"503, 503, then the answer", Json::array({busy(503), busy(503)}), 3, ""},
      {"429 beyond the retries", Json::array({busy(429), busy(429), busy(429), busy(429), busy(429)}), 5,
       "RATE_LIMIT: Overloaded"},
      {"529 then 500 then 502 then 504 then the answer", Json::array({busy(529), busy(500), busy(502), busy(504)}), 5,
       ""},
      {"501 is not retried", Json::array({busy(501)}), 1, "PROVIDER_DOWN: Overloaded"},
      {"408 is not retried", Json::array({busy(408)}), 1, "PROVIDER_ERROR: Overloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin_->reset();
    standin_->script({{"path", "/v1/messages"}, {"responses", c.responses}});
    Answer a = request("anthropic", "POST", "/v1/messages",
                       {{"model", "claude-sonnet-5-5"}, {"max_tokens", 10}, {"messages", Json::array()}});
    if (c.error.empty()) {
      ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
      EXPECT_EQ(a.value["type"], "message");
    } else {
      EXPECT_EQ(a.error, c.error);
    }
    EXPECT_EQ(standin_->log().size(), c.requests);
  }
}

TEST_F(ProviderRequest, ReadsEachProvidersOwnErrorBody) {
  const Json gemini_body = {{"contents", Json::array({{{"role", "user"}, {"parts", {{{"text", "hola"}}}}}})}};
  const Json openai_body = {{"model", "gpt-5"}, {"messages", Json::array()}};
  const Json anthropic_body = {{"model", "claude-sonnet-5-5"}, {"max_tokens", 10}, {"messages", Json::array()}};
  const struct {
    const char* provider;
    const char* path;
    Json body;
    Json step;
    size_t requests;
    std::string error;
  } cases[] = {
      {"gemini",
       "/v1beta/models/gemini-3.8-flash:generateContent",
       gemini_body,
       {{"status", 400}, {"error", "El campo «contents» no es válido"}},
       1,
       "PROVIDER_ERROR: El campo «contents» no es válido"},
      {"openai",
       "/v1/chat/completions",
       openai_body,
       {{"status", 400}, {"error", "Imagen «rara» no admitida"}},
       1,
       "PROVIDER_ERROR: Imagen «rara» no admitida"},
      {"anthropic",
       "/v1/messages",
       anthropic_body,
       {{"status", 400}, {"error", "Contenido «vacío»"}},
       1,
       "PROVIDER_ERROR: Contenido «vacío»"},
      // Each provider's own busy answer, with its usual message, to the last retry.
      {"gemini",
       "/v1beta/models/gemini-3.8-flash:generateContent",
       gemini_body,
       {{"status", 503}, {"error", true}},
       5,
       "PROVIDER_DOWN: The model is overloaded. Please try again later."},
      {"openai",
       "/v1/chat/completions",
       openai_body,
       {{"status", 429}, {"error", true}},
       5,
       "RATE_LIMIT: Rate limit reached for requests. Please try again in 1s."},
      {"anthropic", "/v1/messages", anthropic_body, {{"status", 529}, {"error", true}}, 5, "PROVIDER_DOWN: Overloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    standin_->reset();
    standin_->script({{"provider", c.provider}, {"responses", Json::array({c.step, c.step, c.step, c.step, c.step})}});
    EXPECT_EQ(request(c.provider, "POST", c.path, c.body).error, c.error);
    EXPECT_EQ(standin_->log().size(), c.requests);
  }
}

TEST_F(ProviderRequest, RequestsAtAnotherProvidersAddressAreRefusedThere) {
  const struct {
    const char* provider;
    const char* address_of;
    const char* method;
    const char* path;
    std::string error_start;
  } cases[] = {
      {"gemini", "openai", "GET", "/v1beta/models?pageSize=200",
       "MODEL_NOT_FOUND: Invalid URL (GET /v1beta/models?pageSize=200)"},
      {"openai", "anthropic", "GET", "/v1/models", "INVALID_KEY: x-api-key header is required"},
      {"anthropic", "openai", "GET", "/v1/models", "INVALID_KEY: You didn't provide an API key."},
      {"anthropic", "gemini", "POST", "/v1/messages", "MODEL_NOT_FOUND: <!DOCTYPE html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " at " + c.address_of);
    standin_->reset();
    point_each_provider_at_its_own_address();
    ::setenv(base_variable(c.provider), standin_->base(c.address_of).c_str(), 1);
    const Answer a = request(c.provider, c.method, c.path, std::string(c.method) == "POST" ? Json::object() : Json());
    EXPECT_EQ(a.error.substr(0, c.error_start.size()), c.error_start);
    const Json log = standin_->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["provider"], c.address_of);
  }
}

TEST_F(ProviderRequest, WaitsAsToldByRetryAfter) {
  // Waits are counted in retry units. A timer never fires early, so each gap is at
  // least the wait that was chosen; the exact arithmetic is retry_wait's own test.
  constexpr double kUnit = 0.05;
  ::setenv("VIRETA_TEST_RETRY_UNIT_MS", "50", 1);
  standin_->script({{"path", "/v1/chat/completions"},
                    {"responses",
                     {busy(429, {{"retry-after", "2"}}), busy(429, {{"retry-after", "7"}}),
                      busy(503, {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}})}}});
  Answer a = request("openai", "POST", "/v1/chat/completions",
                     {{"model", "gpt-5"}, {"messages", Json::array({{{"role", "user"}, {"content", "x"}}})}});
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  const Json log = standin_->log();
  ASSERT_EQ(log.size(), 4u);
  const auto gap = [&log](size_t i) { return log[i]["time"].get<double>() - log[i - 1]["time"].get<double>(); };
  EXPECT_GE(gap(1), 2 * kUnit);
  EXPECT_GE(gap(2), 7 * kUnit);  // the header, not the back-off's 4
  EXPECT_GE(gap(3), 8 * kUnit);  // a date falls back to the third back-off step, not the first
}

TEST_F(ProviderRequest, TransportFailures) {
  ::setenv("VIRETA_TEST_PROVIDER_TIMEOUT_MS", "1000", 1);
  standin_->script({{"path", "/v1beta/models"}, {"responses", {{{"hang", true}}}}});
  Answer timeout = request("gemini", "GET", "/v1beta/models?pageSize=200");
  EXPECT_EQ(timeout.error, "TIMEOUT: El proveedor tardó más de 1 s en responder");
  EXPECT_EQ(standin_->log().size(), 1u);  // not retried
  ::setenv("VIRETA_TEST_PROVIDER_TIMEOUT_MS", "300000", 1);

  standin_->script({{"path", "/v1/messages"},
                    {"responses", {{{"status", 200}, {"cut", true}, {"body", {{"content", std::string(400, 'x')}}}}}}});
  Answer cut = request("anthropic", "POST", "/v1/messages", {{"model", "m"}});
  ASSERT_EQ(cut.kind, Answer::Kind::error);
  EXPECT_FALSE(is_coded(cut.error)) << cut.error;
  EXPECT_FALSE(cut.error.empty());

  point_providers_at("http://127.0.0.1:" + std::to_string(closed_port()));
  Answer offline = request("openai", "GET", "/v1/models");
  EXPECT_EQ(offline.error.rfind("OFFLINE: No hay conexión con el proveedor (", 0), 0u) << offline.error;
  EXPECT_EQ(offline.error.back(), ')');

  point_providers_at("http://example.com");
  EXPECT_EQ(request("openai", "GET", "/v1/models").error, "Dirección de prueba no admitida en VIRETA_TEST_OPENAI_BASE");
}

TEST_F(ProviderRequest, FollowsNoRedirect) {
  standin_->script({{"path", "/v1/models"},
                    {"responses",
                     {{{"status", 302},
                       {"headers", {{"Location", standin_->base("openai") + "/v1/moved"}}},
                       {"bodyText", "Found"}}}}});
  EXPECT_EQ(request("openai", "GET", "/v1/models").error, "PROVIDER_ERROR: Found");
  EXPECT_EQ(standin_->log().size(), 1u);
}

TEST_F(ProviderRequest, AnswersThatAreNotJson) {
  const struct {
    const char* name;
    Json step;
    Answer expected;
  } cases[] = {
      {"plain text", {{"status", 200}, {"bodyText", "hola"}}, Answer::json("hola")},
      {"empty", {{"status", 200}, {"bodyText", ""}}, Answer::json("")},
      {"HTML error page",
       {{"status", 505}, {"bodyText", "<html>bad gateway</html>"}},
       Answer::failure("PROVIDER_DOWN: <html>bad gateway</html>")},
      {"unknown model",
       {{"status", 404}, {"body", {{"error", {{"message", "model: x"}}}}}},
       Answer::failure("MODEL_NOT_FOUND: model: x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = chat_answered_with(c.step);
    expect_answer(a, c.expected);
  }
}

TEST_F(ProviderRequest, AnswersOfEveryStatusLeaveTheKeyOut) {
  const std::string straddling = std::string(295, 'x') + kOpenaiKey + " end";
  const struct {
    const char* name;
    Json step;
    Answer expected;
  } cases[] = {
      {"2xx echoing the key",
       {{"status", 200}, {"body", {{"echo", kOpenaiKey}, {"n", 1}}}},
       Answer::json({{"echo", "***"}, {"n", 1}})},
      {"2xx text echoing the key",
       {{"status", 201}, {"bodyText", std::string("key=") + kOpenaiKey}},
       Answer::json("key=***")},
      {"error text with the key across the cut",
       {{"status", 505}, {"bodyText", straddling}},
       Answer::failure("PROVIDER_DOWN: " + std::string(295, 'x') + "*** e")},  // 300 characters after redaction
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = chat_answered_with(c.step);
    expect_answer(a, c.expected);
    EXPECT_EQ(a.value.dump().find("sk-test"), std::string::npos);
    EXPECT_EQ(a.error.find("sk-test"), std::string::npos);
  }
}

TEST_F(ProviderRequest, HangingRequestsLeaveOtherCommandsAnswering) {
  // The hanging calls must outlast the other call's answer on a loaded machine.
  ::setenv("VIRETA_TEST_PROVIDER_TIMEOUT_MS", "30000", 1);
  standin_->script({{"path", "/v1/messages"},
                    {"responses", {{{"hang", true}}, {{"hang", true}}, {{"hang", true}}, {{"hang", true}}}}});
  std::vector<std::future<Answer>> hanging;
  for (int i = 0; i < 4; ++i)
    hanging.push_back(
        h.start("provider_request",
                {{"provider", "anthropic"}, {"method", "POST"}, {"path", "/v1/messages"}, {"body", {{"model", "m"}}}}));
  for (auto deadline = std::chrono::steady_clock::now() + testing::kConditionBudget;
       standin_->log().size() < 4 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(standin_->log().size(), 4u);

  // Order, not speed: the other request is answered while all four still hang.
  auto other = h.start("provider_request", {{"provider", "gemini"}, {"method", "GET"}, {"path", "/v1beta/models"}});
  ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
  for (auto& f : hanging) EXPECT_NE(f.wait_for(0ms), std::future_status::ready);
  const Answer answered = other.get();
  EXPECT_EQ(answered.kind, Answer::Kind::json) << answered.error;
  for (auto& f : hanging) {
    ASSERT_EQ(f.wait_for(120s), std::future_status::ready);
    EXPECT_EQ(f.get().error, "TIMEOUT: El proveedor tardó más de 30 s en responder");
  }
}

TEST_F(ProviderRequest, ArgumentErrorsComeFromTheChannel) {
  Answer a = h.call("provider_request",
                    {{"provider", "gemini"}, {"method", "GET"}, {"path", "/v1beta/models"}, {"keyOverride", 5}});
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_EQ(a.error.rfind("invalid args `keyOverride` for command `provider_request`", 0), 0u) << a.error;
  Answer b = h.call("provider_request", {{"provider", "gemini"}, {"method", "GET"}});
  EXPECT_EQ(b.error.rfind("invalid args `path`", 0), 0u) << b.error;
  EXPECT_TRUE(standin_->log().empty());
}

}  // namespace
}  // namespace vireta
