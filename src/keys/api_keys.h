// API keys of the three AI providers in the credential store: one entry per
// provider under the application's service, the provider id as the user.
// Keys left under the former product's service are moved on first read.
//
//   auto key = keys::read_api_key(store, app.config.identifier, "gemini");
//   if (!key) return fail(key.error());      // the store could not be read
//   if (!*key) return fail("NO_KEY: ...");   // nothing stored
//
// A key never appears in a failure text. Calls block on the store: run them on
// the runtime's blocking pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "platform/credential_store.h"

namespace vireta::keys {

inline constexpr std::string_view kFormerService = "com.morvantis.app";

[[nodiscard]] bool is_provider(std::string_view id);
[[nodiscard]] std::string unknown_provider(std::string_view id);

// White space (blank, tab, line breaks) removed at both ends.
[[nodiscard]] std::string_view trim_key(std::string_view key);
// A key may go into a request header: not empty, visible ASCII only (no blank).
[[nodiscard]] bool is_usable_key(std::string_view key);

// nullopt when no entry; "No se pudo leer el llavero: " and the store's text on failure.
[[nodiscard]] Result<std::optional<std::string>> load_api_key(platform::CredentialStore& store,
                                                              std::string_view service, std::string_view user);
[[nodiscard]] Result<void> store_api_key(platform::CredentialStore& store, std::string_view service,
                                         std::string_view user, std::string_view key);
[[nodiscard]] Result<void> remove_api_key(platform::CredentialStore& store, std::string_view service,
                                          std::string_view user);

// The key under `current`; else a usable key under `former`, copied to
// `current` and, once copied, removed from `former`. Failures of the former
// service, of the copy and of the removal leave the key where it is.
[[nodiscard]] Result<std::optional<std::string>> migrate_legacy_key(platform::CredentialStore& store,
                                                                    std::string_view current, std::string_view former,
                                                                    std::string_view user);

// The provider's key, trimmed, under `service` (after moving a former one).
[[nodiscard]] Result<std::optional<std::string>> read_api_key(platform::CredentialStore& store,
                                                              std::string_view service, std::string_view provider);

[[nodiscard]] Result<bool> has_api_key(platform::CredentialStore& store, std::string_view service,
                                       std::string_view provider);
[[nodiscard]] Result<void> set_api_key(platform::CredentialStore& store, std::string_view service,
                                       std::string_view provider, std::string_view key);
[[nodiscard]] Result<void> delete_api_key(platform::CredentialStore& store, std::string_view service,
                                          std::string_view provider);

}  // namespace vireta::keys
