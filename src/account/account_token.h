// The account session's long-lived token in the credential store: service =
// the application identifier, user "account-session", the secret trimmed and
// never empty.
//
//   auto token = account::read_token(store, app.config.identifier);  // nullopt: none
//   if (auto r = account::write_token(store, service, " abc "); !r) return fail(r.error());
//
// The token never appears in a failure text. Calls block on the store: run
// them on the runtime's blocking pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "platform/credential_store.h"

namespace vireta::account {

inline constexpr std::string_view kTokenUser = "account-session";

// nullopt when nothing is stored; "No se pudo leer el llavero: " and the
// store's text on failure.
[[nodiscard]] Result<std::optional<std::string>> read_token(platform::CredentialStore& store, std::string_view service);
// "Token vacío" for a token of white space only (the store is not touched);
// "No se pudo guardar en el llavero: " and the store's text on failure.
[[nodiscard]] Result<void> write_token(platform::CredentialStore& store, std::string_view service,
                                       std::string_view token);
// A missing entry is no failure; other failures carry the store's own text.
[[nodiscard]] Result<void> delete_token(platform::CredentialStore& store, std::string_view service);

}  // namespace vireta::account
