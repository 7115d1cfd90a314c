/*
 * Reads, writes and deletes the AI providers' API keys in a CredentialStore, one entry per
 * provider id under a service name. Each public call checks the provider against the fixed list of
 * three ids. Reads go through migrate_legacy_key, which returns the key under the current service
 * or moves a usable one over from kFormerService. Keys are trimmed of white space, and writes
 * refuse keys with anything outside visible ASCII, so a stored key can go into a request header.
 */
#include "keys/api_keys.h"

#include <algorithm>
#include <array>

namespace vireta::keys {

namespace {

constexpr std::array<std::string_view, 3> kProviders = {"gemini", "openai", "anthropic"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool is_provider(std::string_view id) {
  return std::find(kProviders.begin(), kProviders.end(), id) != kProviders.end();
}

std::string unknown_provider(std::string_view id) { return "Proveedor desconocido: " + std::string(id); }

std::string_view trim_key(std::string_view key) {
  while (!key.empty() && is_space(key.front())) key.remove_prefix(1);
  while (!key.empty() && is_space(key.back())) key.remove_suffix(1);
  return key;
}

bool is_usable_key(std::string_view key) {
  // Only bytes 33 to 126 pass: blanks, control bytes and every byte of a multi-byte character
  // fail, so "sk-1 2" is refused.
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c > 32 && c < 127;
  });
}

Result<std::optional<std::string>> load_api_key(platform::CredentialStore& store, std::string_view service,
                                                std::string_view user) {
  auto secret = store.get(service, user);
  if (!secret) return fail("No se pudo leer el llavero: " + secret.error());
  return std::move(*secret);
}

Result<void> store_api_key(platform::CredentialStore& store, std::string_view service, std::string_view user,
                           std::string_view key) {
  return store.set(service, user, key);
}

Result<void> remove_api_key(platform::CredentialStore& store, std::string_view service, std::string_view user) {
  return store.remove(service, user);
}

Result<std::optional<std::string>> migrate_legacy_key(platform::CredentialStore& store, std::string_view current,
                                                      std::string_view former, std::string_view user) {
  auto key = load_api_key(store, current, user);
  if (!key) return key;
  // A key already under current is returned trimmed but is not rewritten.
  if (*key) return std::optional<std::string>{std::string(trim_key(**key))};

  auto old = load_api_key(store, former, user);
  // A failed read of the former service counts as no key, so a broken former entry never blocks
  // reading.
  if (!old || !*old) return std::optional<std::string>{};
  // The former product kept keys as typed; one that could never go into a
  // header is left where it is rather than copied.
  const std::string trimmed(trim_key(**old));
  if (!is_usable_key(trimmed)) return std::optional<std::string>{};
  // The former entry is removed only after the copy succeeded, and a failed removal is ignored;
  // the next read then finds the copy under current first.
  if (store_api_key(store, current, user, trimmed)) {
    (void)remove_api_key(store, former, user);
  }
  return std::optional<std::string>{trimmed};
}

Result<std::optional<std::string>> read_api_key(platform::CredentialStore& store, std::string_view service,
                                                std::string_view provider) {
  if (!is_provider(provider)) return fail(unknown_provider(provider));
  return migrate_legacy_key(store, service, kFormerService, provider);
}

Result<bool> has_api_key(platform::CredentialStore& store, std::string_view service, std::string_view provider) {
  auto key = read_api_key(store, service, provider);
  if (!key) return fail(key.error());
  return key->has_value();
}

Result<void> set_api_key(platform::CredentialStore& store, std::string_view service, std::string_view provider,
                         std::string_view key) {
  const std::string_view trimmed = trim_key(key);
  if (trimmed.empty()) return fail("La clave está vacía");
  if (!is_usable_key(trimmed)) return fail("La clave contiene caracteres no permitidos");
  if (!is_provider(provider)) return fail(unknown_provider(provider));
  if (auto stored = store_api_key(store, service, provider, trimmed); !stored)
    return fail("No se pudo guardar en el llavero: " + stored.error());
  return {};
}

Result<void> delete_api_key(platform::CredentialStore& store, std::string_view service, std::string_view provider) {
  if (!is_provider(provider)) return fail(unknown_provider(provider));
  // The former service's entry goes first, so the next read cannot move it back once the current
  // one is gone; a failure there stops before the current entry is touched.
  if (auto r = remove_api_key(store, kFormerService, provider); !r) return r;
  return remove_api_key(store, service, provider);
}

}  // namespace vireta::keys
