#include "oauth/oauth_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "account/standin_process.h"
#include "keys/command_harness.h"
#include "oauth/google_oauth.h"
#include "support/condition_budget.h"

namespace vireta {
namespace {

using namespace std::chrono_literals;
using testing::closed_port;
using testing::CommandHarness;
using testing::logged_header;
using testing::StandinProcess;

// Credentials passed to the start command; the secret may appear only in the token request body,
// never in the opened address, the answer or any error text.
constexpr const char* kClient = "test-client.apps.googleusercontent.com";
constexpr const char* kSecret = "test-client-secret";
// Used where the secret is blank, to see whether client_secret is sent at all.
constexpr const char* kPublicClient = "public-client.apps.googleusercontent.com";
const std::string kCancelled(oauth::kCancelled);
// The exact error expected when the callback's state is missing or differs from the one sent.
const std::string kStateRefused = "Respuesta de Google inválida (state)";

std::string query_of(const std::string& url) {
  const size_t q = url.find('?');
  return q == std::string::npos ? "" : url.substr(q + 1);
}

// True when something accepts connections on the loopback port.
bool listening(int port) {
  // Any HTTP answer, or a failure other than a connect failure such as a timeout, counts as
  // listening, so only a refused connection proves the port closed.
  auto res =
      platform::http_perform({.method = "GET", .url = "http://127.0.0.1:" + std::to_string(port) + "/", .timeout = 2s});
  return res || res.error().kind != platform::HttpFailure::connect;
}

class GoogleSignIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { google_ = new StandinProcess(VIRETA_GOOGLE_STANDIN); }
  static void TearDownTestSuite() {
    delete google_;
    google_ = nullptr;
  }

  void SetUp() override {
    // Clears the request log and any behaviour arranged by the previous test.
    google_->reset();
    for (const char* name :
         {"VIRETA_TEST_GOOGLE_AUTH_BASE", "VIRETA_TEST_GOOGLE_TOKEN_BASE", "VIRETA_TEST_GOOGLE_USERINFO_BASE"})
      ::setenv(name, google_->base().c_str(), 1);
    // The process id plus a counter that is never reset gives each test its own log file, so a
    // line left by an earlier test cannot be read as this test's address.
    static std::atomic<int> counter{0};
    opener_log_ = std::filesystem::temp_directory_path() /
                  ("vireta-oauth-opener-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".log");
    // Removing the file first means opened() waits until the sign-in really writes, and lets
    // BlankClientIdIsNotConfigured check that nothing was opened.
    std::filesystem::remove(opener_log_);
    ::setenv("VIRETA_TEST_OPENER_LOG", opener_log_.c_str(), 1);
    ::unsetenv("VIRETA_TEST_OAUTH_TIMEOUT_MS");
    // gtest builds a new fixture, and so a new harness, for every test, so the commands are
    // registered into an empty table each time.
    register_oauth_commands(h.table, h.app);
  }
  void TearDown() override { std::filesystem::remove(opener_log_); }

  // The future resolves only when the sign-in succeeds, fails or is cancelled; meanwhile the test
  // drives the browser side.
  std::future<Answer> start(const std::string& client_id = kClient, const std::string& secret = kSecret) {
    return h.start("google_oauth_start", {{"clientId", client_id}, {"clientSecret", secret}});
  }

  // A sign-in that never answers becomes an error with a "test:" text, so the kind assertion fails
  // with a reason instead of the test blocking.
  static Answer answer_of(std::future<Answer>& f) {
    if (f.wait_for(testing::kConditionBudget) != std::future_status::ready)
      return Answer::failure("test: no answer in time");
    return f.get();
  }

  // The address the sign-in opened in the "browser" (line `index` of the opener log).
  std::string opened(size_t index = 0) {
    // Polls every 5 ms until the budget runs out, reopening the file each time because the sign-in
    // writes it from another thread. The index counts lines from the start of the log, so when one
    // test starts twice, index 1 is the second address; loops over cases pass the case index for
    // this reason.
    for (auto deadline = std::chrono::steady_clock::now() + testing::kConditionBudget;
         std::chrono::steady_clock::now() < deadline;) {
      std::ifstream in(opener_log_);
      std::string line;
      for (size_t i = 0; std::getline(in, line); ++i) {
        if (i == index) return line;
      }
      std::this_thread::sleep_for(5ms);
    }
    // On time-out the test is marked failed but goes on with an empty address.
    ADD_FAILURE() << "nothing opened in the browser";
    return "";
  }

  static int listener_port(const std::string& address) {
    const auto redirect = oauth::query_param(query_of(address), "redirect_uri");
    EXPECT_TRUE(redirect && redirect->starts_with("http://127.0.0.1:")) << address;
    return redirect ? std::stoi(redirect->substr(17)) : 0;
  }

  // The browser's part: the consent page, then its redirect to the listener.
  static platform::HttpResponse browse(const std::string& address) {
    auto consent = platform::http_perform({.method = "GET", .url = address});
    EXPECT_TRUE(consent && consent->status == 302) << (consent ? consent->body : consent.error().text);
    if (!consent || consent->status != 302) return {};
    auto back = platform::http_perform({.method = "GET", .url = *consent->header("location")});
    EXPECT_TRUE(back) << back.error().text;
    return back ? *back : platform::HttpResponse{};
  }

  static platform::HttpResponse visit(int port, const std::string& target) {
    auto res = platform::http_perform({.method = "GET", .url = "http://127.0.0.1:" + std::to_string(port) + target});
    EXPECT_TRUE(res) << res.error().text;
    return res ? *res : platform::HttpResponse{};
  }

  // The listener shows this same 200 page whatever the outcome, including refused callbacks and
  // failed token or userinfo requests, as the tests below expect.
  static void expect_success_page(const platform::HttpResponse& page) {
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("Ya podés volver a Vireta y cerrar esta pestaña."), std::string::npos);
  }

  static Json logged(const std::string& path) {
    Json out = Json::array();
    for (const auto& entry : google_->log()) {
      if (entry["path"].get<std::string>().starts_with(path)) out.push_back(entry);
    }
    return out;
  }

  inline static StandinProcess* google_ = nullptr;
  CommandHarness h;
  std::filesystem::path opener_log_;
};

TEST_F(GoogleSignIn, FullFlowAnswersTheUser) {
  auto pending = start();
  const std::string address = opened();
  const std::string query = query_of(address);
  // The opened address must carry the client id, the fixed scope, PKCE with S256, an account
  // chooser and a 22-character state, but never the secret.
  ASSERT_TRUE(address.starts_with(google_->base() + "/o/oauth2/v2/auth?client_id=")) << address;
  EXPECT_EQ(oauth::query_param(query, "scope"), "openid email profile");
  EXPECT_EQ(oauth::query_param(query, "code_challenge_method"), "S256");
  EXPECT_EQ(oauth::query_param(query, "prompt"), "select_account");
  EXPECT_EQ(oauth::query_param(query, "state")->size(), 22u);
  EXPECT_EQ(address.find(kSecret), std::string::npos);
  const int port = listener_port(address);

  expect_success_page(browse(address));
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value["email"], "ana.perez@gmail.com");
  EXPECT_EQ(a.value["name"], "Ana Pérez");
  EXPECT_EQ(a.value["picture"], "https://lh3.googleusercontent.com/a/ACg8ocStandin=s96-c");
  // Two dots means the id token has three dot-separated parts.
  const std::string id_token = a.value["id_token"];
  EXPECT_EQ(std::count(id_token.begin(), id_token.end(), '.'), 2);
  EXPECT_EQ(a.value.size(), 4u);
  EXPECT_EQ(a.value.dump().find("ya29."), std::string::npos);

  // Exactly one token exchange: its form carries the secret, the listener address without a path
  // as redirect_uri, and a 64-character code verifier.
  const Json token = logged("/token");
  ASSERT_EQ(token.size(), 1u);
  const std::string form = token[0]["body"];
  EXPECT_EQ(oauth::query_param(form, "client_secret"), kSecret);
  EXPECT_EQ(oauth::query_param(form, "redirect_uri"), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(oauth::query_param(form, "code_verifier")->size(), 64u);
  EXPECT_EQ(logged_header(token[0], "content-type"), "application/x-www-form-urlencoded");
  const Json info = logged("/v1/userinfo");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_TRUE(logged_header(info[0], "authorization")->starts_with("Bearer ya29."));

  // The listener is closed once the answer is given.
  EXPECT_FALSE(listening(port));
}

TEST_F(GoogleSignIn, SecretIsSentOnlyWhenNotEmpty) {
  const struct {
    const char* secret;
    std::optional<std::string> sent;
  } cases[] = {{"", std::nullopt}, {"  ", "  "}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    google_->reset();
    auto pending = start(kPublicClient, cases[i].secret);
    expect_success_page(browse(opened(i)));
    Answer a = answer_of(pending);
    ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
    const Json token = logged("/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(oauth::query_param(token[0]["body"].get<std::string>(), "client_secret"), cases[i].sent);
  }
}

TEST_F(GoogleSignIn, BlankClientIdIsNotConfigured) {
  for (const char* id : {"", "   "}) {
    SCOPED_TRACE(id);
    // Empty and whitespace-only ids both fail before any browser open or request, which the two
    // checks after the loop confirm.
    auto pending = start(id, kSecret);
    Answer a = answer_of(pending);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, oauth::kNotConfigured);
  }
  EXPECT_FALSE(std::filesystem::exists(opener_log_));
  EXPECT_TRUE(google_->log().empty());
}

TEST_F(GoogleSignIn, CancelEndsTheWaitAndClosesTheListener) {
  // Cancelling with nothing in progress still answers null.
  Answer idle = h.call("google_oauth_cancel");
  ASSERT_EQ(idle.kind, Answer::Kind::json);
  EXPECT_TRUE(idle.value.is_null());

  auto pending = start();
  const int port = listener_port(opened());
  // Cancel answers null at once; the waiting start then resolves with the cancelled error and its
  // listener is gone.
  Answer cancel = h.call("google_oauth_cancel");
  ASSERT_EQ(cancel.kind, Answer::Kind::json);
  EXPECT_TRUE(cancel.value.is_null());
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_EQ(a.error, kCancelled);
  EXPECT_FALSE(listening(port));
  EXPECT_TRUE(h.call("google_oauth_cancel").value.is_null());
}

TEST_F(GoogleSignIn, NewerStartEndsTheWaitingOne) {
  auto first = start();
  const std::string first_address = opened(0);
  // A second start ends the first with the cancelled error; each start gets its own listener port,
  // and the second completes normally.
  auto second = start();
  const std::string second_address = opened(1);
  Answer a = answer_of(first);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_EQ(a.error, kCancelled);
  EXPECT_NE(listener_port(first_address), listener_port(second_address));
  EXPECT_FALSE(listening(listener_port(first_address)));

  expect_success_page(browse(second_address));
  Answer b = answer_of(second);
  ASSERT_EQ(b.kind, Answer::Kind::json) << b.error;
  EXPECT_EQ(b.value["email"], "ana.perez@gmail.com");
}

TEST_F(GoogleSignIn, StrayRequestsGetNotFoundAndTheWaitGoesOn) {
  auto pending = start();
  const std::string address = opened();
  const int port = listener_port(address);

  // A browser's spare connection that never sends a request.
  int idle = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // This connection stays open through the whole flow, and the sign-in still succeeds, so the
  // listener is not held up by one silent connection.
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  // None of these targets carries a code or an error; each gets an empty 404 and the wait goes on,
  // as the 50 ms check after the loop shows.
  for (const char* target : {"/favicon.ico", "/?state=x", "/"}) {
    SCOPED_TRACE(target);
    const auto stray = visit(port, target);
    EXPECT_EQ(stray.status, 404);
    EXPECT_EQ(stray.header("content-length"), "0");
  }
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);

  expect_success_page(browse(address));
  Answer a = answer_of(pending);
  ::close(idle);
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_FALSE(listening(port));
}

TEST_F(GoogleSignIn, RefusedCallbacksStillShowThePage) {
  const struct {
    const char* name;
    Json consent;
    std::string error;
  } cases[] = {
      {"user said no", {{"error", "access_denied"}}, "Google rechazó el inicio de sesión: access_denied"},
      {"other state", {{"state", "forged-state"}}, kStateRefused},
      {"no state", {{"dropState", true}}, kStateRefused},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Arranges the consent redirect to carry an error, a different state, or no state. Each case
    // still shows the success page, ends with an error and closes the listener, and none reaches
    // the token endpoint.
    google_->control("/__standin/authorize", cases[i].consent);
    auto pending = start();
    const std::string address = opened(i);
    expect_success_page(browse(address));
    Answer a = answer_of(pending);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, cases[i].error);
    EXPECT_FALSE(listening(listener_port(address)));
  }
  EXPECT_TRUE(logged("/token").empty());
}

TEST_F(GoogleSignIn, GoogleErrorWinsOverACode) {
  auto pending = start();
  const std::string address = opened();
  const std::string state = *oauth::query_param(query_of(address), "state");
  // The state is copied from the opened address so the state check passes; with both a code and an
  // error present, the error decides the answer.
  expect_success_page(visit(listener_port(address), "/?code=4%2F0Ab&error=server_error&state=" + state));
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_EQ(a.error, "Google rechazó el inicio de sesión: server_error");
}

TEST_F(GoogleSignIn, TokenAndUserInformationFailures) {
  const struct {
    const char* name;
    const char* path;
    Json step;
    std::string error;  // a trailing "*" matches any rest
  } cases[] = {
      {"refused code",
       "/token",
       {{"status", 400}, {"body", {{"error", "invalid_grant"}, {"error_description", "Bad Request"}}}},
       "Google no devolvió un token: Bad Request"},
      {"no description",
       "/token",
       {{"status", 200}, {"body", {{"token_type", "Bearer"}}}},
       "Google no devolvió un token: "},
      {"secret quoted back",
       "/token",
       {{"status", 401}, {"body", {{"error", "invalid_client"}, {"error_description", std::string("bad ") + kSecret}}}},
       "Google no devolvió un token: bad ***"},
      {"not JSON",
       "/token",
       {{"status", 502}, {"bodyText", "<html>Bad Gateway</html>"}},
       "La respuesta de Google no es JSON válido"},
      {"token connection dropped", "/token", {{"close", true}}, "OFFLINE: *"},
      {"userinfo not JSON",
       "/v1/userinfo",
       {{"status", 200}, {"bodyText", "nope"}},
       "La respuesta de Google no es JSON válido"},
      {"userinfo refused",
       "/v1/userinfo",
       {{"status", 401}, {"body", {{"error", "invalid_request"}, {"error_description", "Invalid Credentials"}}}},
       "Google no devolvió los datos de la cuenta (HTTP 401)"},
      {"userinfo server error",
       "/v1/userinfo",
       {{"status", 503}, {"bodyText", "<html>Unavailable</html>"}},
       "Google no devolvió los datos de la cuenta (HTTP 503)"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    google_->script({{"path", c.path}, {"responses", {c.step}}});
    auto pending = start();
    expect_success_page(browse(opened(i)));
    Answer a = answer_of(pending);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    // A trailing "*" makes the expected text a prefix, for the dropped-connection case whose error
    // text varies.
    if (c.error.ends_with('*')) {
      EXPECT_TRUE(a.error.starts_with(c.error.substr(0, c.error.size() - 1))) << a.error;
    } else {
      EXPECT_EQ(a.error, c.error);
    }
    // Even when Google quotes the secret back, it is masked: "bad test-client-secret" becomes "bad
    // ***".
    EXPECT_EQ(a.error.find(kSecret), std::string::npos);
  }
}

TEST_F(GoogleSignIn, UserInformationFailureBeforeAnswerHasNoCode) {
  // A dropped userinfo connection, unlike a dropped token connection, must not be reported as
  // OFFLINE; only a non-empty error is required.
  google_->script({{"path", "/v1/userinfo"}, {"responses", {{{"close", true}}}}});
  auto pending = start();
  expect_success_page(browse(opened()));
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_FALSE(a.error.starts_with("OFFLINE")) << a.error;
  EXPECT_FALSE(a.error.empty());
}

TEST_F(GoogleSignIn, MissingFieldsAreEmptyOrNull) {
  // Without name, picture and id token, the answer still has four keys: an empty name and null
  // picture and id_token.
  google_->control("/__standin/user", {{"picture", nullptr}, {"name", nullptr}});
  google_->control("/__standin/options", {{"idToken", false}});
  auto pending = start();
  expect_success_page(browse(opened()));
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value,
            Json({{"email", "ana.perez@gmail.com"}, {"name", ""}, {"picture", nullptr}, {"id_token", nullptr}}));
}

TEST_F(GoogleSignIn, WaitEndsAfterTheTimeLimit) {
  ::setenv("VIRETA_TEST_OAUTH_TIMEOUT_MS", "200", 1);
  auto pending = start();
  const int port = listener_port(opened());
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_EQ(a.error, "Se agotó el tiempo de espera");
  EXPECT_FALSE(listening(port));
  EXPECT_TRUE(h.call("google_oauth_cancel").value.is_null());
}

TEST_F(GoogleSignIn, BrowserThatCannotOpenEndsTheSignIn) {
  ::setenv("VIRETA_TEST_OPENER_LOG", "/nonexistent-vireta-dir/opener.log", 1);
  auto pending = start();
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_EQ(a.error, "No se pudo abrir el navegador: No such file or directory");
}

TEST_F(GoogleSignIn, UnreachableTokenEndpointIsOffline) {
  // Nothing listens on this port, so the token request cannot connect and the answer starts with
  // "OFFLINE: ".
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  ::setenv("VIRETA_TEST_GOOGLE_TOKEN_BASE", closed.c_str(), 1);
  auto pending = start();
  expect_success_page(browse(opened()));
  Answer a = answer_of(pending);
  ASSERT_EQ(a.kind, Answer::Kind::error);
  EXPECT_TRUE(a.error.starts_with("OFFLINE: ")) << a.error;
}

}  // namespace
}  // namespace vireta
