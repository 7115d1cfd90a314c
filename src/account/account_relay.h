// The account relay's rules as plain functions: which server addresses and
// paths a request may name, the address it goes to, and how a request that
// got no answer becomes a failure text.
//
//   auto base = validate_account_base(" https://cuentas.lab.example/ ");
//   if (!base) return fail(base.error());
//   if (!validate_account_path(path)) return fail("Ruta de API inválida");
//   std::string url = account_target(*base, path);
#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"
#include "platform/http_client.h"

namespace vireta::account {

// A checked server address in normal form: lower-case scheme and host, no
// default port, a path that is at least "/".
struct AccountBase {
  std::string scheme;
  std::string host;  // IPv6 literals keep their brackets
  std::string port;  // empty for the scheme's default
  std::string path;

  [[nodiscard]] std::string href() const;
};

// https, or http to a loopback host (localhost, 127.0.0.1, [::1]); a user
// name, password, query or fragment is refused.
[[nodiscard]] Result<AccountBase> validate_account_base(std::string_view base);

// "/health", or "/v1/..." without "..", "?" or "#".
[[nodiscard]] bool validate_account_path(std::string_view path);

// The base without its trailing "/"s, then the path as given.
[[nodiscard]] std::string account_target(const AccountBase& base, std::string_view path);

// The text of a request that got no usable answer: TIMEOUT before the answer's
// head, OFFLINE for every other failure to reach the server or read its body.
// A request refused before sending (a header value that cannot be sent)
// keeps the client's own text: nothing was tried on the network.
[[nodiscard]] std::string transport_failure(const platform::HttpError& error);

}  // namespace vireta::account
