// The Google sign-in flow's rules as plain functions: PKCE values, the
// authorisation address, the token form, the loopback callback's reading and
// answers, and the sign-in result.
//
//   auto verifier = random_url_token(48);              // 64 characters
//   std::string challenge = pkce_challenge(*verifier);  // 43 characters
//   std::string url = authorization_url(endpoints.auth, client_id, redirect, challenge, state);
//   CallbackOutcome seen = read_callback(request_bytes, state);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"

namespace vireta::oauth {

inline constexpr std::string_view kCancelled = "CANCELLED: Inicio de sesión cancelado";
inline constexpr std::string_view kNotConfigured = "NOT_CONFIGURED: Falta configurar el cliente OAuth de Google";
inline constexpr std::string_view kTimedOut = "Se agotó el tiempo de espera";

// URL-safe base64 without padding.
[[nodiscard]] std::string base64url(const unsigned char* data, std::size_t size);
// `n` bytes from OpenSSL's generator, as URL-safe base64 without padding.
[[nodiscard]] Result<std::string> random_url_token(std::size_t n);
// SHA-256 of the verifier's characters, as URL-safe base64 without padding.
[[nodiscard]] std::string pkce_challenge(std::string_view verifier);

// application/x-www-form-urlencoded: blanks as "+", every byte but
// A-Z a-z 0-9 * - . _ as %XX.
[[nodiscard]] std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);
// The first parameter `name` of a query (without "?"), form-decoded; invalid
// UTF-8 becomes U+FFFD.
[[nodiscard]] std::optional<std::string> query_param(std::string_view query, std::string_view name);

// Google's three endpoints (full addresses). The test build reads loopback
// origins from VIRETA_TEST_GOOGLE_AUTH_BASE, VIRETA_TEST_GOOGLE_TOKEN_BASE and
// VIRETA_TEST_GOOGLE_USERINFO_BASE.
struct GoogleEndpoints {
  std::string auth;      // .../o/oauth2/v2/auth
  std::string token;     // .../token
  std::string userinfo;  // .../v1/userinfo
};
[[nodiscard]] Result<GoogleEndpoints> google_endpoints();

[[nodiscard]] std::string authorization_url(std::string_view auth_endpoint, std::string_view client_id,
                                            std::string_view redirect_uri, std::string_view challenge,
                                            std::string_view state);
// client_secret is sent only when not empty.
[[nodiscard]] std::string token_form(std::string_view code, std::string_view client_id, std::string_view verifier,
                                     std::string_view redirect_uri, std::string_view client_secret);

// What one request on the loopback listener means for the sign-in.
struct CallbackOutcome {
  enum class Kind {
    ignored,  // neither code nor error: answer 404 and keep waiting
    code,     // the authorisation code, state matched
    failure,  // the sign-in ends with `value` as its failure text
  };
  Kind kind;
  std::string value;
  // What to send back before closing the connection.
  std::string response;
};
[[nodiscard]] CallbackOutcome read_callback(std::string_view request_bytes, std::string_view expected_state);

// The HTTP answers of the listener.
[[nodiscard]] std::string not_found_response();
[[nodiscard]] std::string success_response();

// {email, name, picture, id_token} from the token answer and the user
// information (both parsed JSON, any shape).
[[nodiscard]] Json sign_in_result(const Json& token_answer, const Json& user_info);

// `text` with every occurrence of each secret replaced by "***".
[[nodiscard]] std::string redact(std::string text, const std::vector<std::string>& secrets);

}  // namespace vireta::oauth
