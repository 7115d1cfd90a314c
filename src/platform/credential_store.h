// The operating system's credential store: text secrets kept under a service
// name and a user name. On Linux this is the Secret Service (libsecret); the
// in-memory store stands in for it in unit tests.
//
//   platform::CredentialStore& store = platform::system_credential_store();
//   if (auto r = store.set("com.vireta.desktop", "gemini", key); !r) return fail(r.error());
//   auto key = store.get("com.vireta.desktop", "gemini");  // Result<optional<string>>
//
// Failures carry the store's own text, unchanged: callers add their own words.
// There is no fallback: without a reachable store every call fails.
//
// Thread rules: every member may be called from any thread. The system store
// runs one call at a time, so a store that waits for the user to unlock it is
// asked once, not by every waiting command at the same time. A call may block
// for as long as the store does; run it on the runtime's blocking pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace vireta::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret, or nullopt when no entry exists.
  [[nodiscard]] virtual Result<std::optional<std::string>> get(std::string_view service, std::string_view user) = 0;
  // Writes the secret, replacing an earlier one under the same service and user.
  [[nodiscard]] virtual Result<void> set(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // Removes the entry; a missing entry is no failure.
  [[nodiscard]] virtual Result<void> remove(std::string_view service, std::string_view user) = 0;
};

// The Secret Service of the user's session (one per process, never destroyed).
CredentialStore& system_credential_store();

}  // namespace vireta::platform
