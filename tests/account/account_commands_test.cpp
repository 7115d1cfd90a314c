#include "account/account_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/standin_process.h"
#include "keys/command_harness.h"
#include "support/memory_credential_store.h"

namespace vireta {
namespace {

using platform::MemoryCredentialStore;
using testing::closed_port;
using testing::CommandHarness;
using testing::logged_header;
using testing::StandinProcess;

class AccountRequest : public ::testing::Test {
 protected:
  // All tests of the suite share this one server; SetUp resets it instead of starting a new one.
  static void SetUpTestSuite() { server_ = new StandinProcess(VIRETA_ACCOUNT_STANDIN); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    // The timeout variable is cleared because the environment is process-wide, and a short timeout
    // set by one test would otherwise carry into the next.
    server_->reset();
    ::unsetenv("VIRETA_TEST_ACCOUNT_TIMEOUT_MS");
    register_account_commands(h.table, h.app, store);
  }

  Answer request(const std::string& method, const std::string& path, Json body = nullptr, Json bearer = nullptr,
                 std::string base = "") {
    return h.call("account_request", {{"base", base.empty() ? server_->base() : base},
                                      {"method", method},
                                      {"path", path},
                                      {"body", body},
                                      {"bearer", bearer}});
  }

  inline static StandinProcess* server_ = nullptr;
  CommandHarness h;
  MemoryCredentialStore store;
};

TEST_F(AccountRequest, EveryStatusIsAnAnswerWithItsBody) {
  const std::string error_body =
      R"({"error": {"code": "INVALID_CREDENTIALS", "message": "Email o contraseña incorrectos"}})";
  // Error statuses are answers, not failures: the 401 comes back with the server's body as raw
  // text, not parsed JSON.
  Answer refused = request("POST", "/v1/auth/login", R"({"email":"ana@lab.org","password":"x"})");
  ASSERT_EQ(refused.kind, Answer::Kind::json) << refused.error;
  EXPECT_EQ(refused.value, Json({{"status", 401}, {"body", error_body}}));

  // The scripted 503 covers only the next /health request; the one after gets the server's usual
  // healthy reply.
  server_->script({{"path", "/health"}, {"responses", {{{"status", 503}, {"bodyText", "mantenimiento"}}}}});
  Answer down = request("GET", "/health");
  ASSERT_EQ(down.kind, Answer::Kind::json) << down.error;
  EXPECT_EQ(down.value, Json({{"status", 503}, {"body", "mantenimiento"}}));

  Answer up = request("GET", "/health");
  ASSERT_EQ(up.kind, Answer::Kind::json) << up.error;
  EXPECT_EQ(up.value["status"], 200);
  EXPECT_EQ(Json::parse(up.value["body"].get<std::string>()), Json({{"ok", true}}));
}

TEST_F(AccountRequest, SendsOnlyTheHeadersTheCallAsksFor) {
  const struct {
    const char* name;
    Json body;
    Json bearer;
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
    std::string sent;
  } cases[] = {
      {"nothing", nullptr, nullptr, std::nullopt, std::nullopt, ""},
      {"empty bearer", nullptr, "", std::nullopt, std::nullopt, ""},
      {"bearer", nullptr, "acc_123", "Bearer acc_123", std::nullopt, ""},
      {"empty body", "", nullptr, std::nullopt, "application/json", ""},
      {"body as given", R"({"refreshToken": "r 1"})", "t", "Bearer t", "application/json",
       R"({"refreshToken": "r 1"})"},
  };
  // Each case resets the server so its log holds exactly one request. A null bearer and an empty
  // one both send no Authorization header. An empty-string body still sends Content-Type with an
  // empty payload, and other bodies go out byte for byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->reset();
    Answer a = request("POST", "/v1/auth/logout", c.body, c.bearer);
    ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
    const Json log = server_->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(logged_header(log[0], "Authorization"), c.authorization);
    EXPECT_EQ(logged_header(log[0], "Content-Type"), c.content_type);
    EXPECT_EQ(logged_header(log[0], "User-Agent"), "Vireta/0.3.0");
    EXPECT_EQ(log[0]["body"], c.sent);
    EXPECT_EQ(log[0]["method"], "POST");
  }
}

TEST_F(AccountRequest, RefusesBeforeAnythingIsSent) {
  const struct {
    const char* method;
    const char* path;
    std::string base;
    const char* error;
  } cases[] = {
      {"get", "/health", "", "Método no permitido"},
      {"DELETE", "/v1/me", "", "Método no permitido"},
      {"GET", "/v2/health", "", "Ruta de API inválida"},
      {"GET", "/v1/../health", "", "Ruta de API inválida"},
      {"GET", "/health", "http://example.org", "El servidor de cuentas tiene que usar https://"},
      {"GET", "/health", "https://user@example.org", "La dirección del servidor no es válida"},
  };
  // Methods match case-sensitively against a fixed set. Paths must stay under the API prefix
  // without "..". The base must be https without user info; plain http is refused for a host like
  // example.org, though the loopback address used further down gets through.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Answer a = request(c.method, c.path, nullptr, nullptr, c.base);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, c.error);
  }
  // An empty log shows every refusal happened before any request reached the server.
  EXPECT_TRUE(server_->log().empty());
}

TEST_F(AccountRequest, TargetFollowsTheBasePath) {
  Answer a = request("GET", "/health", nullptr, nullptr, "  " + server_->base() + "/cuentas/  ");
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value["status"], 404);
  EXPECT_EQ(server_->log()[0]["path"], "/cuentas/health");
}

TEST_F(AccountRequest, NoAnswerIsOfflineOrTimeout) {
  // Nothing listens on closed_port, so the connection fails and the error ends with the cause in
  // parentheses.
  Answer closed = request("GET", "/health", nullptr, nullptr, "http://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_EQ(closed.kind, Answer::Kind::error);
  EXPECT_TRUE(closed.error.starts_with("OFFLINE: No se pudo conectar con el servidor de cuentas (")) << closed.error;
  EXPECT_TRUE(closed.error.ends_with(")"));

  ::setenv("VIRETA_TEST_ACCOUNT_TIMEOUT_MS", "300", 1);
  // A 300 ms limit against a hanging response keeps the timeout case quick.
  server_->script({{"path", "/health"}, {"responses", {{{"hang", true}}}}});
  Answer slow = request("GET", "/health");
  ASSERT_EQ(slow.kind, Answer::Kind::error);
  EXPECT_TRUE(slow.error.starts_with("TIMEOUT: El servidor de cuentas no respondió (")) << slow.error;

  // A response cut off mid-body is OFFLINE too, but without the could-not-connect wording, since a
  // connection had been made.
  server_->script(
      {{"path", "/health"}, {"responses", {{{"status", 200}, {"bodyText", "{\"ok\": true}"}, {"cut", true}}}}});
  Answer cut = request("GET", "/health");
  ASSERT_EQ(cut.kind, Answer::Kind::error);
  EXPECT_TRUE(cut.error.starts_with("OFFLINE: ")) << cut.error;
  EXPECT_EQ(cut.error.find("No se pudo conectar"), std::string::npos) << cut.error;
}

TEST_F(AccountRequest, FollowsNoRedirectAwayFromHttps) {
  server_->script({{"path", "/health"}, {"responses", {{{"redirect", server_->base() + "/v1/me"}}}}});
  Answer a = request("GET", "/health");
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_TRUE(a.error.starts_with("OFFLINE: ")) << a.error;
  EXPECT_EQ(server_->log().size(), 1u);
}

TEST_F(AccountRequest, BodyIsReadAsLossyUtf8) {
  // Bytes that are not valid UTF-8 come back replaced in the body rather than failing the call,
  // and the valid bytes around them are kept.
  server_->script({{"path", "/health"}, {"responses", {{{"status", 200}, {"bodyBase64", "b2v/IMOx"}}}}});
  Answer a = request("GET", "/health");
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value["body"], "ok\xEF\xBF\xBD \xC3\xB1");
}

class AccountToken : public ::testing::Test {
 protected:
  void SetUp() override { register_account_commands(h.table, h.app, store); }

  // Reads the store directly, under the application's identifier and the account-session entry, to
  // see what the commands really wrote.
  [[nodiscard]] std::optional<std::string> stored() const { return store.peek(h.config.identifier, "account-session"); }

  CommandHarness h;
  MemoryCredentialStore store;
};

TEST_F(AccountToken, RoundTripUnderTheApplicationService) {
  Answer none = h.call("account_token_get");
  ASSERT_EQ(none.kind, Answer::Kind::json) << none.error;
  EXPECT_TRUE(none.value.is_null());

  // Surrounding spaces, tabs and newlines are trimmed before the token is stored.
  ASSERT_EQ(h.call("account_token_set", {{"token", " \tref_abc\n "}}).kind, Answer::Kind::json);
  EXPECT_EQ(stored(), "ref_abc");
  EXPECT_EQ(h.call("account_token_get").value, "ref_abc");

  ASSERT_EQ(h.call("account_token_set", {{"token", "ref_def"}}).kind, Answer::Kind::json);
  EXPECT_EQ(h.call("account_token_get").value, "ref_def");

  for (int i = 0; i < 2; ++i) {  // a second delete finds nothing and still succeeds
    Answer deleted = h.call("account_token_delete");
    ASSERT_EQ(deleted.kind, Answer::Kind::json) << deleted.error;
    EXPECT_TRUE(deleted.value.is_null());
  }
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(h.call("account_token_get").value.is_null());
}

TEST_F(AccountToken, BlankTokenNeverReachesTheStore) {
  // Empty and whitespace-only tokens get the same refusal, and the store's set is never called for
  // any of them.
  for (const char* blank : {"", "   ", "\t\n"}) {
    SCOPED_TRACE(blank);
    Answer a = h.call("account_token_set", {{"token", blank}});
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, "Token vacío");
  }
  EXPECT_EQ(store.calls(MemoryCredentialStore::Op::set), 0);
  // With no token argument at all, the error names the missing field.
  Answer missing = h.call("account_token_set");
  ASSERT_EQ(missing.kind, Answer::Kind::error);
  EXPECT_NE(missing.error.find("token"), std::string::npos);
}

TEST_F(AccountToken, StoreFailuresKeepTheStoresText) {
  const std::string service = h.config.identifier;
  ASSERT_TRUE(store.set(service, "account-session", "ref_secret"));
  // From here on, every store operation for this service fails with its own text, while the token
  // stored just before stays.
  store.fail(MemoryCredentialStore::Op::get, service, "Cannot autolaunch D-Bus");
  store.fail(MemoryCredentialStore::Op::set, service, "Cannot create an item in a locked collection");
  store.fail(MemoryCredentialStore::Op::remove, service, "Could not connect");

  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"account_token_get", Json::object(), "No se pudo leer el llavero: Cannot autolaunch D-Bus"},
      {"account_token_set",
       {{"token", "ref_new"}},
       "No se pudo guardar en el llavero: Cannot create an item in a locked collection"},
      {"account_token_delete", Json::object(), "Could not connect"},
  };
  // get and set prefix the store's text with what was being attempted, delete passes it through
  // unchanged, and no message contains the stored token.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Answer a = h.call(c.command, c.args);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(a.error.find("ref_"), std::string::npos);
  }
  EXPECT_EQ(stored(), "ref_secret");
}

TEST_F(AccountToken, ApiKeysOfTheSameServiceAreUntouched) {
  // A different entry under the same service must survive both setting and deleting the session
  // token.
  ASSERT_TRUE(store.set(h.config.identifier, "gemini", "gemini-key"));
  ASSERT_EQ(h.call("account_token_set", {{"token", "ref_abc"}}).kind, Answer::Kind::json);
  ASSERT_EQ(h.call("account_token_delete").kind, Answer::Kind::json);
  EXPECT_EQ(store.peek(h.config.identifier, "gemini"), "gemini-key");
}

}  // namespace
}  // namespace vireta
