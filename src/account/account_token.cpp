#include "account/account_token.h"

namespace vireta::account {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::optional<std::string>> read_token(platform::CredentialStore& store, std::string_view service) {
  auto secret = store.get(service, kTokenUser);
  if (!secret) return fail("No se pudo leer el llavero: " + secret.error());
  return std::move(*secret);
}

Result<void> write_token(platform::CredentialStore& store, std::string_view service, std::string_view token) {
  const std::string_view trimmed = trim(token);
  if (trimmed.empty()) return fail("Token vacío");
  if (auto stored = store.set(service, kTokenUser, trimmed); !stored)
    return fail("No se pudo guardar en el llavero: " + stored.error());
  return {};
}

Result<void> delete_token(platform::CredentialStore& store, std::string_view service) {
  return store.remove(service, kTokenUser);
}

}  // namespace vireta::account
