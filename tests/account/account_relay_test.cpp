#include "account/account_relay.h"

#include <gtest/gtest.h>

namespace vireta::account {
namespace {

constexpr const char* kInvalid = "La dirección del servidor no es válida";
constexpr const char* kHttpsOnly = "El servidor de cuentas tiene que usar https://";

TEST(AccountBase, AcceptedAddressesAndTheirTargets) {
  const struct {
    const char* base;
    const char* path;
    const char* target;
  } cases[] = {
      {"  http://localhost:8123/  ", "/health", "http://localhost:8123/health"},
      {"http://127.0.0.1:9", "/v1/auth/login", "http://127.0.0.1:9/v1/auth/login"},
      {"http://[::1]:9///", "/health", "http://[::1]:9/health"},
      {"https://Cuentas.Example.ORG", "/v1/auth/login", "https://cuentas.example.org/v1/auth/login"},
      {"HTTPS://cuentas.example.org:443/", "/health", "https://cuentas.example.org/health"},
      {"https://cuentas.example.org:8443", "/health", "https://cuentas.example.org:8443/health"},
      {"https://lab.example.org/cuentas/", "/v1/me/password", "https://lab.example.org/cuentas/v1/me/password"},
      {"https://lab.example.org/a/../api", "/health", "https://lab.example.org/api/health"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto base = validate_account_base(c.base);
    ASSERT_TRUE(base) << base.error();
    EXPECT_EQ(account_target(*base, c.path), c.target);
  }
}

TEST(AccountBase, RefusedAddresses) {
  const struct {
    const char* base;
    const char* error;
  } cases[] = {
      {"http://example.org", kHttpsOnly},
      {"http://localhost.example.org", kHttpsOnly},
      {"http://127.0.0.2:8000", kHttpsOnly},
      {"ftp://localhost", kHttpsOnly},
      {"ws://127.0.0.1:80", kHttpsOnly},
      {"https://ana@example.org", kInvalid},
      {"https://ana:secreto@example.org", kInvalid},
      {"https://example.org?", kInvalid},
      {"https://example.org#", kInvalid},
      {"https://example.org/?a=b", kInvalid},
      {"https://example.org/#x", kInvalid},
      {"example.org", kInvalid},
      {"/v1", kInvalid},
      {"https://", kInvalid},
      {"https://exa mple.org", kInvalid},
      {"", kInvalid},
      {"   ", kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto base = validate_account_base(c.base);
    ASSERT_FALSE(base);
    EXPECT_EQ(base.error(), c.error);
  }
}

TEST(AccountPath, OnlyHealthAndVersionOnePaths) {
  const struct {
    const char* path;
    bool ok;
  } cases[] = {
      {"/health", true},         {"/v1/", true},          {"/v1/auth/login", true},
      {"/v1/me/password", true}, {"/v1", false},          {"/v2/auth/login", false},
      {"/health/", false},       {"/health?x=1", false},  {"/HEALTH", false},
      {"/V1/auth", false},       {"/v1/../admin", false}, {"/v1/a..b", false},
      {"/v1/auth?x=1", false},   {"/v1/auth#x", false},   {"", false},
      {"v1/auth", false},        {"//v1/auth", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(validate_account_path(c.path), c.ok);
  }
}

TEST(AccountTransport, FailureTexts) {
  using platform::HttpError;
  using platform::HttpFailure;
  const struct {
    HttpError error;
    const char* text;
  } cases[] = {
      {{HttpFailure::timeout, "Operation timed out", false},
       "TIMEOUT: El servidor de cuentas no respondió (Operation timed out)"},
      {{HttpFailure::connect, "Connection refused", false},
       "OFFLINE: No se pudo conectar con el servidor de cuentas (Connection refused)"},
      {{HttpFailure::transfer, "SSL certificate problem", false},
       "OFFLINE: No se pudo conectar con el servidor de cuentas (SSL certificate problem)"},
      // Once the head is in, even a time-out is a lost body, not a silent server.
      {{HttpFailure::timeout, "Operation timed out", true}, "OFFLINE: Operation timed out"},
      {{HttpFailure::transfer, "transfer closed", true}, "OFFLINE: transfer closed"},
      {{HttpFailure::refused, "El encabezado Authorization contiene caracteres no permitidos", false},
       "El encabezado Authorization contiene caracteres no permitidos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(transport_failure(c.error), c.text);
  }
}

}  // namespace
}  // namespace vireta::account
