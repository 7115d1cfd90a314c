/*
 * Checks Google sign-in with PKCE through small functions called directly on fixed inputs. It
 * covers how verifier tokens, their S256 challenges and base64url text are formed; how forms and
 * queries are encoded and decoded; and the authorization address and token form built from them.
 * It also checks which endpoints are used, how a request to the loopback callback is read and
 * answered, and what the sign-in result and redaction keep. Only the endpoint test touches process
 * state: it sets environment variables and unsets them again, so later tests see Google's own
 * addresses.
 */
#include "oauth/google_oauth.h"

#include <gtest/gtest.h>

#include <regex>

namespace vireta::oauth {
namespace {

TEST(Pkce, ChallengeOfTheStandardsExample) {
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTokensHaveTheirLengthsAndAlphabet) {
  const std::regex url_safe("^[A-Za-z0-9_-]+$");
  const struct {
    std::size_t bytes;
    std::size_t chars;
  } cases[] = {{48, 64}, {16, 22}, {32, 43}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto a = random_url_token(c.bytes);
    auto b = random_url_token(c.bytes);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), c.chars);
    EXPECT_TRUE(std::regex_match(*a, url_safe)) << *a;
    // Two successive draws of the same length must differ.
    EXPECT_NE(*a, *b);
  }
  // The challenge is a SHA-256 digest of 32 bytes, which is 43 unpadded characters whatever the
  // verifier's length.
  EXPECT_EQ(pkce_challenge(*random_url_token(48)).size(), 43u);
}

TEST(Pkce, Base64UrlWithoutPadding) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(base64url(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size()), c.out);
  }
}

TEST(Form, EncodesLikeABrowserForm) {
  // A space becomes '+', '*' stays as it is, '~' is escaped, and ñ becomes its two UTF-8 bytes; an
  // empty value still keeps its '='.
  EXPECT_EQ(form_encode({{"a b", "x/y+z*ñ~&="}, {"empty", ""}}), "a+b=x%2Fy%2Bz*%C3%B1%7E%26%3D&empty=");
}

TEST(Form, QueryParameterIsTheFirstOfItsNameDecoded) {
  const struct {
    const char* query;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"code=a%2Bb%20c", "code", "a+b c"},
      {"code=a+b", "code", "a b"},
      {"x=1&code=first&code=second", "code", "first"},
      {"code", "code", ""},
      {"&&code=&", "code", ""},
      {"codex=1&xcode=2", "code", std::nullopt},
      {"%63ode=1", "code", "1"},
      {"code=%C3%B1", "code", "ñ"},
      {"code=%FF", "code", "\xEF\xBF\xBD"},
      {"code=%zz%4", "code", "%zz%4"},
      {"", "code", std::nullopt},
  };
  // Names must match whole and are decoded like values, so '%63ode' is 'code'. '+' decodes to a
  // space, and a bare name gives an empty value. Invalid UTF-8 becomes U+FFFD, while broken
  // escapes are kept as written. No match, or an empty query, gives nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(query_param(c.query, c.name), c.value);
  }
}

TEST(Addresses, AuthorizationAddressAndTokenForm) {
  // The parameters come in a fixed order, each form-encoded, so the scope's spaces become '+' and
  // the redirect's ':' and '/' are escaped.
  EXPECT_EQ(
      authorization_url("https://accounts.google.com/o/oauth2/v2/auth", "id 1.apps", "http://127.0.0.1:4711",
                        "CHALLENGE", "STATE"),
      "https://accounts.google.com/o/oauth2/v2/auth?client_id=id+1.apps&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711"
      "&response_type=code&scope=openid+email+profile&code_challenge=CHALLENGE&code_challenge_method=S256"
      "&state=STATE&prompt=select_account");
  // An empty client secret leaves client_secret out altogether.
  EXPECT_EQ(token_form("4/0A", "id", "VER", "http://127.0.0.1:1", ""),
            "code=4%2F0A&client_id=id&code_verifier=VER&redirect_uri=http%3A%2F%2F127.0.0.1%3A1"
            "&grant_type=authorization_code");
  // Any non-empty secret, even a single space, is appended last and encoded as '+'.
  EXPECT_EQ(token_form("c", "id", "v", "r", " "),
            "code=c&client_id=id&code_verifier=v&redirect_uri=r&grant_type=authorization_code&client_secret=+");
}

TEST(Addresses, GoogleEndpointsAndLoopbackOnlySeams) {
  ::unsetenv("VIRETA_TEST_GOOGLE_AUTH_BASE");
  ::unsetenv("VIRETA_TEST_GOOGLE_TOKEN_BASE");
  ::unsetenv("VIRETA_TEST_GOOGLE_USERINFO_BASE");
  // With no override in the environment, the endpoints are Google's own.
  auto google = google_endpoints();
  ASSERT_TRUE(google);
  EXPECT_EQ(google->auth, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_EQ(google->token, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(google->userinfo, "https://openidconnect.googleapis.com/v1/userinfo");

  ::setenv("VIRETA_TEST_GOOGLE_TOKEN_BASE", "http://127.0.0.1:9/", 1);
  // The trailing slash of a loopback base is joined to the endpoint's name without being doubled.
  EXPECT_EQ(google_endpoints()->token, "http://127.0.0.1:9/token");
  for (const char* outside : {"http://example.org", "https://127.0.0.1.example.org", "http://127.0.0.1:9/x"}) {
    SCOPED_TRACE(outside);
    ::setenv("VIRETA_TEST_GOOGLE_TOKEN_BASE", outside, 1);
    auto refused = google_endpoints();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Dirección de prueba no admitida en VIRETA_TEST_GOOGLE_TOKEN_BASE");
  }
  ::unsetenv("VIRETA_TEST_GOOGLE_TOKEN_BASE");
}

TEST(Callback, WhatEachRequestMeans) {
  using Kind = CallbackOutcome::Kind;
  const struct {
    const char* name;
    std::string request;
    Kind kind;
    std::string value;
  } cases[] = {
      {"callback", "GET /?state=S1&code=4%2F0Ab&scope=email HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Kind::code, "4/0Ab"},
      {"site icon", "GET /favicon.ico HTTP/1.1\r\n\r\n", Kind::ignored, ""},
      {"other parameters", "GET /?state=S1&authuser=0 HTTP/1.1\r\n\r\n", Kind::ignored, ""},
      {"nothing sent", "", Kind::ignored, ""},
      {"request line without target", "GET", Kind::ignored, ""},
      {"error before code", "GET /?code=c&error=access_denied&state=S1 HTTP/1.1\r\n\r\n", Kind::failure,
       "Google rechazó el inicio de sesión: access_denied"},
      {"error without state", "GET /?error=access+denied HTTP/1.1\r\n\r\n", Kind::failure,
       "Google rechazó el inicio de sesión: access denied"},
      {"wrong state", "GET /?code=c&state=S2 HTTP/1.1\r\n\r\n", Kind::failure, "Respuesta de Google inválida (state)"},
      {"state cut short", "GET /?code=c&state=S HTTP/1.1\r\n\r\n", Kind::failure,
       "Respuesta de Google inválida (state)"},
      {"no state", "GET /?code=c HTTP/1.1\r\n\r\n", Kind::failure, "Respuesta de Google inválida (state)"},
      {"unusable target", "GET *?code=c&state=S1 HTTP/1.1\r\n\r\n", Kind::failure, "Bad hostname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the state the callback must carry. "S" fails against "S1", so the
    // state must match whole. An error parameter wins even when a code comes before it, and its
    // value is form-decoded.
    const CallbackOutcome seen = read_callback(c.request, "S1");
    EXPECT_EQ(seen.kind, c.kind);
    EXPECT_EQ(seen.value, c.value);
    // A request that carries a code, or a failure reported by Google, gets the page that tells the
    // user to go back. Ignored requests, such as the site icon, and the unusable target get the
    // empty 404.
    const bool page = c.kind == Kind::code || (c.kind == Kind::failure && c.value != "Bad hostname");
    EXPECT_EQ(seen.response, page ? success_response() : not_found_response());
  }
}

TEST(Callback, Answers) {
  EXPECT_EQ(not_found_response(), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  const std::string ok = success_response();
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  ASSERT_TRUE(ok.starts_with(head));
  const size_t end = ok.find("\r\nConnection: close\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // 23 is the length of "\r\nConnection: close\r\n\r\n", so the body starts right after it.
  const std::string page = ok.substr(end + 23);
  // Content-Length counts bytes, so each é or ñ in the page counts as two.
  EXPECT_EQ(std::stoul(ok.substr(head.size(), end - head.size())), page.size());
  EXPECT_TRUE(page.starts_with("<!doctype html>"));
  for (const char* part :
       {"<meta charset=\"utf-8\">", "<title>Vireta</title>", "<h2 style=\"font-weight:600\">Listo</h2>",
        "<p>Ya podés volver a Vireta y cerrar esta pestaña.</p>",
        "font-family:system-ui;background:#161616;color:#e8e8e8;display:grid;place-items:center;"
        "height:100vh;margin:0"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST(Result, FieldsOfTheTokenAnswerAndUserInformation) {
  const Json token = {{"access_token", "ya29.x"}, {"id_token", "a.b.c"}};
  const Json info = {{"email", "ana@gmail.com"}, {"name", "Ana"}, {"picture", "https://lh3/p"}};
  // The access token is dropped. Email, name and picture come from the user information, and
  // id_token comes from the token answer.
  EXPECT_EQ(sign_in_result(token, info),
            Json({{"email", "ana@gmail.com"}, {"name", "Ana"}, {"picture", "https://lh3/p"}, {"id_token", "a.b.c"}}));
  // A field that is not a string falls back to "" for email and name, and to null for picture and
  // id_token. Inputs that are not objects at all give the same defaults.
  EXPECT_EQ(sign_in_result({{"access_token", "ya29.x"}, {"id_token", 7}}, {{"email", nullptr}, {"name", 3}}),
            Json({{"email", ""}, {"name", ""}, {"picture", nullptr}, {"id_token", nullptr}}));
  EXPECT_EQ(sign_in_result(Json::array(), "text"),
            Json({{"email", ""}, {"name", ""}, {"picture", nullptr}, {"id_token", nullptr}}));
}

TEST(Result, RedactsEverySecret) {
  // Every occurrence of each secret becomes ***; the empty entry changes nothing.
  EXPECT_EQ(redact("bad secret s3cr3t and code c0de, s3cr3t again", {"s3cr3t", "c0de", ""}),
            "bad secret *** and code ***, *** again");
}

}  // namespace
}  // namespace vireta::oauth
