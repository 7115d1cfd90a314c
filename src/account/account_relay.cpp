/*
 * Checks an account-server address with libcurl's URL parser and turns it into an AccountBase in
 * normal form, checks API paths, joins the two into a target URL, and turns transport errors into
 * failure texts. validate_account_base parses the text once into a CURLU handle that Url frees,
 * then reads each part back through url_part. account_target expects a base that passed that check
 * and a path that passed validate_account_path.
 */
#include "account/account_relay.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "lib/handle.h"
#include "lib/text.h"

namespace vireta::account {

namespace {

constexpr std::string_view kInvalid = "La dirección del servidor no es válida";
constexpr std::string_view kHttpsOnly = "El servidor de cuentas tiene que usar https://";

using Url = Handle<CURLU, curl_url_cleanup>;

// nullopt when the part is absent (an empty user name counts as present).
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, CURLU_NO_DEFAULT_PORT) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool is_local_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

// Plain http only on the loopback: a lab may run its account server on this computer.
bool scheme_allowed(std::string_view scheme, std::string_view host) {
  return scheme == "https" || (scheme == "http" && is_local_host(host));
}

}  // namespace

std::string AccountBase::href() const {
  std::string out = scheme + "://" + host;
  if (!port.empty()) out += ":" + port;
  return out + path;
}

Result<AccountBase> validate_account_base(std::string_view raw) {
  const std::string text(trim_space(raw));
  Url url(curl_url());
  if (!url) return fail(std::string(kInvalid));
  // CURLU_NON_SUPPORT_SCHEME lets a scheme that curl cannot fetch still parse, so it reaches
  // scheme_allowed and gets the https message rather than kInvalid.
  if (text.empty() || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return fail(std::string(kInvalid));

  AccountBase base;
  base.scheme = lower(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
  base.host = lower(url_part(url.get(), CURLUPART_HOST).value_or(""));
  if (base.host.empty()) return fail(std::string(kInvalid));
  if (!scheme_allowed(base.scheme, base.host)) return fail(std::string(kHttpsOnly));

  // A bare "?" or "#" still marks a query or fragment the parser may drop.
  if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD) ||
      text.find_first_of("?#") != std::string::npos)
    return fail(std::string(kInvalid));

  base.port = url_part(url.get(), CURLUPART_PORT).value_or("");
  base.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  if (base.path.empty()) base.path = "/";
  return base;
}

bool validate_account_path(std::string_view path) {
  if (path == "/health") return true;
  return path.starts_with("/v1/") && path.find("..") == std::string_view::npos &&
         path.find_first_of("?#") == std::string_view::npos;
}

std::string account_target(const AccountBase& base, std::string_view path) {
  std::string href = base.href();
  while (href.ends_with('/')) href.pop_back();
  return href + std::string(path);
}

std::string transport_failure(const platform::HttpError& error) {
  if (error.kind == platform::HttpFailure::refused) return error.text;
  // This check comes before the timeout one, so a time-out while the body is being read is coded
  // OFFLINE, not TIMEOUT.
  if (error.head_received) return "OFFLINE: " + error.text;
  if (error.kind == platform::HttpFailure::timeout)
    return "TIMEOUT: El servidor de cuentas no respondió (" + error.text + ")";
  return "OFFLINE: No se pudo conectar con el servidor de cuentas (" + error.text + ")";
}

}  // namespace vireta::account
