// The Secret Service through libsecret's synchronous calls.
#include <libsecret/secret.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "platform/credential_store.h"

namespace vireta::platform {

namespace {

// Entries written by other tools (secret-tool among them) carry no schema
// name, so lookups match on the two attributes alone.
const SecretSchema* entry_schema() {
  // Built once; the attribute list ends with a nullptr-named entry, which libsecret takes as the
  // end of the list.
  static const SecretSchema schema = {
      "com.vireta.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

// Frees GError values that libsecret reports.
struct ErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// Frees a secret through libsecret, which clears its memory before freeing it.
struct SecretFree {
  void operator()(gchar* s) const noexcept { secret_password_free(s); }
};
using Secret = std::unique_ptr<gchar, SecretFree>;

// A generic text is used when the error or its message is null.
std::string text_of(const GError* error) {
  return error && error->message ? std::string(error->message) : std::string("error desconocido del llavero");
}

class SecretServiceStore final : public CredentialStore {
 public:
  // Views are copied into strings because libsecret needs NUL-terminated text; its variadic
  // attribute list ends with nullptr. The mutex serialises every call on this store.
  Result<std::optional<std::string>> get(std::string_view service, std::string_view user) override {
    const std::string s(service), u(user);
    std::lock_guard lock(mutex_);
    GError* raw = nullptr;
    Secret secret(secret_password_lookup_sync(entry_schema(), nullptr, &raw, "service", s.c_str(), "username",
                                              u.c_str(), nullptr));
    // The error is checked first; a null secret without an error means no entry, reported as an
    // empty optional.
    Error error(raw);
    if (error) return fail(text_of(error.get()));
    if (!secret) return std::optional<std::string>{};
    return std::optional<std::string>{std::string(secret.get())};
  }

  Result<void> set(std::string_view service, std::string_view user, std::string_view secret) override {
    const std::string s(service), u(user), value(secret);
    // For service "com.vireta.desktop" and user "gemini" the label is "com.vireta.desktop
    // (gemini)".
    const std::string label = fmt::format("{} ({})", s, u);
    std::lock_guard lock(mutex_);
    GError* raw = nullptr;
    const gboolean stored =
        secret_password_store_sync(entry_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                   &raw, "service", s.c_str(), "username", u.c_str(), nullptr);
    Error error(raw);
    if (error) return fail(text_of(error.get()));
    // FALSE without a GError still counts as a failure.
    if (!stored) return fail("el llavero no guardó la entrada");
    return {};
  }

  Result<void> remove(std::string_view service, std::string_view user) override {
    const std::string s(service), u(user);
    std::lock_guard lock(mutex_);
    GError* raw = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(entry_schema(), nullptr, &raw, "service", s.c_str(), "username", u.c_str(), nullptr);
    Error error(raw);
    // Only a reported error fails; the boolean result is ignored.
    if (error) return fail(text_of(error.get()));
    return {};
  }

 private:
  std::mutex mutex_;
};

}  // namespace

CredentialStore& system_credential_store() {
  // Created on first call and never deleted, so it stays usable during static destruction.
  static auto* store = new SecretServiceStore();
  return *store;
}

}  // namespace vireta::platform
