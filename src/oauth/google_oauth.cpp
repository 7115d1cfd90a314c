/*
 * Supplies the parts of a Google sign-in with PKCE. These are the endpoint addresses, random
 * URL-safe tokens for state and verifier, the S256 challenge, the consent-page URL and the token
 * request body. They also cover turning the browser's redirect request into an outcome plus the
 * reply to send, the result JSON, and masking secrets in text. Apart from random_url_token and the
 * test-build environment reads in origin, everything here is string work.
 */
#include "oauth/google_oauth.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "lib/test_seams.h"
#include "lib/text.h"

namespace vireta::oauth {

namespace {

constexpr std::string_view kAuthOrigin = "https://accounts.google.com";
constexpr std::string_view kTokenOrigin = "https://oauth2.googleapis.com";
constexpr std::string_view kUserinfoOrigin = "https://openidconnect.googleapis.com";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Test seams: read from the environment at each sign-in, never from the page.
Result<std::string> origin([[maybe_unused]] const char* variable, std::string_view fallback) {
#ifdef VIRETA_TEST_HOOKS
  // Only builds with VIRETA_TEST_HOOKS read the variable, and an unset or empty one falls back.
  // One trailing slash is dropped so the joined paths don't double it, and a value that
  // is_loopback_http_origin rejects is refused.
  if (const char* raw = std::getenv(variable); raw && *raw) {
    std::string_view base(raw);
    if (base.ends_with('/')) base.remove_suffix(1);
    if (!is_loopback_http_origin(base)) return fail(fmt::format("Dirección de prueba no admitida en {}", variable));
    return std::string(base);
  }
#endif
  return std::string(fallback);
}

struct UrlDeleter {
  void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};

std::string http_answer(std::string_view status_line, std::string_view content_type, std::string_view page) {
  std::string out = std::string(status_line) + "\r\n";
  // Connection: close is added only with a content type. The 404 reply is written by hand without
  // either.
  if (!content_type.empty()) out += "Content-Type: " + std::string(content_type) + "\r\n";
  out += fmt::format("Content-Length: {}\r\n", page.size());
  if (!content_type.empty()) out += "Connection: close\r\n";
  out += "\r\n";
  out += page;
  return out;
}

}  // namespace

std::string base64url(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact unpadded length, since no '=' padding is written: every 3 bytes give 4 characters,
  // and a tail of 1 or 2 bytes gives 2 or 3. Example: 32 bytes give 40 + 3 = 43 characters,
  // matching (128 + 2) / 3.
  out.reserve((size * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  if (size - i == 1) {
    const unsigned v = data[i] << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (size - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

Result<std::string> random_url_token(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  // n random bytes become about 4n/3 characters, so 32 bytes give 43. A failing generator is
  // reported as an error.
  if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) return fail("No se pudieron generar datos aleatorios");
  return base64url(bytes.data(), bytes.size());
}

std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // Matches code_challenge_method S256: the SHA-256 of the verifier's bytes in base64url, always
  // 43 characters.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest, sizeof digest);
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](std::string_view s) {
    std::string out;
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      // Letters, digits and * - . _ pass through, and a space becomes '+'. Every other byte, each
      // byte of a UTF-8 character on its own, becomes %XX in upper case. Example: "a b/é" encodes
      // as "a+b%2F%C3%A9".
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
          c == '.' || c == '_') {
        out.push_back(ch);
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out += fmt::format("%{:02X}", c);
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += encode(name) + "=" + encode(value);
  }
  return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pieces from "&&" or a trailing '&' are skipped.
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    if (form_decode(piece.substr(0, eq)) != name) continue;
    // The first piece whose decoded name matches wins, so later duplicates are not seen. A bare
    // name without '=' gives an empty string, which differs from the nullopt returned for an
    // absent name.
    return eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
  }
  return std::nullopt;
}

Result<GoogleEndpoints> google_endpoints() {
  auto auth = origin("VIRETA_TEST_GOOGLE_AUTH_BASE", kAuthOrigin);
  if (!auth) return fail(auth.error());
  auto token = origin("VIRETA_TEST_GOOGLE_TOKEN_BASE", kTokenOrigin);
  if (!token) return fail(token.error());
  auto userinfo = origin("VIRETA_TEST_GOOGLE_USERINFO_BASE", kUserinfoOrigin);
  if (!userinfo) return fail(userinfo.error());
  return GoogleEndpoints{*auth + "/o/oauth2/v2/auth", *token + "/token", *userinfo + "/v1/userinfo"};
}

std::string authorization_url(std::string_view auth_endpoint, std::string_view client_id, std::string_view redirect_uri,
                              std::string_view challenge, std::string_view state) {
  // The state comes back on the redirect and is checked in read_callback. The parameters keep this
  // order in the URL.
  return std::string(auth_endpoint) + "?" +
         form_encode({{"client_id", std::string(client_id)},
                      {"redirect_uri", std::string(redirect_uri)},
                      {"response_type", "code"},
                      {"scope", "openid email profile"},
                      {"code_challenge", std::string(challenge)},
                      {"code_challenge_method", "S256"},
                      {"state", std::string(state)},
                      {"prompt", "select_account"}});
}

std::string token_form(std::string_view code, std::string_view client_id, std::string_view verifier,
                       std::string_view redirect_uri, std::string_view client_secret) {
  std::vector<std::pair<std::string, std::string>> fields = {{"code", std::string(code)},
                                                             {"client_id", std::string(client_id)},
                                                             {"code_verifier", std::string(verifier)},
                                                             {"redirect_uri", std::string(redirect_uri)},
                                                             {"grant_type", "authorization_code"}};
  // An empty client_secret leaves the field out altogether.
  if (!client_secret.empty()) fields.emplace_back("client_secret", std::string(client_secret));
  return form_encode(fields);
}

std::string not_found_response() { return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"; }

std::string success_response() {
  static constexpr std::string_view kPage =
      "<!doctype html><meta charset=\"utf-8\"><title>Vireta</title>"
      "<body style=\"font-family:system-ui;background:#161616;color:#e8e8e8;display:grid;place-items:center;"
      "height:100vh;margin:0\"><div><h2 style=\"font-weight:600\">Listo</h2>"
      "<p>Ya podés volver a Vireta y cerrar esta pestaña.</p></div>";
  return http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", kPage);
}

CallbackOutcome read_callback(std::string_view request_bytes, std::string_view expected_state) {
  const std::string text = utf8_lossy(request_bytes);
  // The request line's target: the second run of non-blank characters.
  std::string target = "/";
  size_t i = 0;
  for (int run = 0; run < 2; ++run) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (run == 1 && i > start) target = text.substr(start, i - start);
  }

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return {CallbackOutcome::Kind::failure, "Sin memoria para leer la respuesta", not_found_response()};
  // Prefixing a host turns the target into a full URL that curl can split to get the query.
  const std::string address = "http://localhost" + target;
  // A target curl cannot parse ends the sign-in as a failure with curl's text, answered with a
  // 404.
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); rc != CURLUE_OK)
    return {CallbackOutcome::Kind::failure, curl_url_strerror(rc), not_found_response()};
  std::string query;
  char* raw_query = nullptr;
  if (curl_url_get(url.get(), CURLUPART_QUERY, &raw_query, 0) == CURLUE_OK && raw_query) query = raw_query;
  curl_free(raw_query);

  const auto code = query_param(query, "code");
  const auto error = query_param(query, "error");
  // Requests with neither code nor error, such as a site icon, are ignored and get a 404, so the
  // wait goes on.
  if (!code && !error) return {CallbackOutcome::Kind::ignored, {}, not_found_response()};
  // An error wins even when a code is also present, and it ends the sign-in before state is looked
  // at.
  if (error)
    return {CallbackOutcome::Kind::failure, "Google rechazó el inicio de sesión: " + *error, success_response()};
  const auto state = query_param(query, "state");
  // A missing state fails the same way as a wrong one.
  if (state && constant_time_equal(*state, expected_state))
    return {CallbackOutcome::Kind::code, *code, success_response()};
  // Every outcome that ends the wait, failures included, gets the 200 page.
  return {CallbackOutcome::Kind::failure, "Respuesta de Google inválida (state)", success_response()};
}

Json sign_in_result(const Json& token_answer, const Json& user_info) {
  // A field counts only when the value is an object holding a string under that key. Anything else
  // falls back.
  auto text_of = [](const Json& object, const char* key) -> const Json* {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
  };
  const Json* email = text_of(user_info, "email");
  const Json* name = text_of(user_info, "name");
  const Json* picture = text_of(user_info, "picture");
  const Json* id_token = text_of(token_answer, "id_token");
  // A missing email or name becomes an empty string, and a missing picture or id_token becomes
  // JSON null.
  return {{"email", email ? *email : Json("")},
          {"name", name ? *name : Json("")},
          {"picture", picture ? *picture : Json()},
          {"id_token", id_token ? *id_token : Json()}};
}

std::string redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    // The search resumes just past the inserted "***", so a replacement is never rescanned.
    // Example: "a=XY b=XY" with secret "XY" gives "a=*** b=***". Empty secrets are skipped above
    // because they would match at every position.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

}  // namespace vireta::oauth
