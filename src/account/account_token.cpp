/*
 * Reads, writes and removes the session token in the credential store under the fixed user
 * kTokenUser. Store failures get a Spanish prefix and carry only the store's text.
 */
#include "account/account_token.h"

#include "lib/text.h"

namespace vireta::account {

Result<std::optional<std::string>> read_token(platform::CredentialStore& store, std::string_view service) {
  auto secret = store.get(service, kTokenUser);
  if (!secret) return fail("No se pudo leer el llavero: " + secret.error());
  return std::move(*secret);
}

Result<void> write_token(platform::CredentialStore& store, std::string_view service, std::string_view token) {
  const std::string_view trimmed = trim_space(token);
  if (trimmed.empty()) return fail("Token vacío");
  // The trimmed text is what gets stored, so read_token returns it without the surrounding white
  // space.
  if (auto stored = store.set(service, kTokenUser, trimmed); !stored)
    return fail("No se pudo guardar en el llavero: " + stored.error());
  return {};
}

Result<void> delete_token(platform::CredentialStore& store, std::string_view service) {
  return store.remove(service, kTokenUser);
}

}  // namespace vireta::account
