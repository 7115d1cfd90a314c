/*
 * Tests the credential store in two forms: an in-memory store whose failures can be arranged per
 * operation and service, and the system store backed by the Secret Service. The system store is
 * checked for round trips, against the secret-tool command in both directions, and in a child copy
 * of this binary with no session bus. Secret Service tests run only inside the sandbox keyring,
 * and each uses its own random service name so entries from other tests or runs are not seen.
 */
#include "platform/credential_store.h"
#include "support/memory_credential_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace vireta::platform {
namespace {

using Op = MemoryCredentialStore::Op;

TEST(MemoryCredentialStore, KeepsReplacesAndRemovesEntries) {
  MemoryCredentialStore store;
  // A missing entry is a successful get holding nullopt, not a failure; entries are keyed by both
  // service and name.
  EXPECT_EQ(store.get("svc", "gemini").value(), std::nullopt);
  ASSERT_TRUE(store.set("svc", "gemini", "one"));
  ASSERT_TRUE(store.set("svc", "gemini", "two"));
  EXPECT_EQ(store.get("svc", "gemini").value(), "two");
  EXPECT_EQ(store.get("other", "gemini").value(), std::nullopt);
  ASSERT_TRUE(store.remove("svc", "gemini"));
  ASSERT_TRUE(store.remove("svc", "gemini"));  // missing is no failure
  EXPECT_EQ(store.peek("svc", "gemini"), std::nullopt);
}

TEST(MemoryCredentialStore, ArrangedFailuresHitOnlyTheirOperationAndService) {
  MemoryCredentialStore store;
  ASSERT_TRUE(store.set("a", "u", "k"));
  // The failure is arranged for get on service "a" only: get on "b" and set on "a" still succeed
  // until clear_failures.
  store.fail(Op::get, "a", "locked");
  EXPECT_EQ(store.get("a", "u").error(), "locked");
  EXPECT_TRUE(store.get("b", "u"));
  EXPECT_TRUE(store.set("a", "u", "k2"));
  store.clear_failures();
  EXPECT_EQ(store.get("a", "u").value(), "k2");
}

// ---- the Secret Service --------------------------------------------------

std::string unique_service() {
  // A random number plus the process id keeps the service name apart from other tests and parallel
  // runs.
  std::random_device rd;
  return "com.vireta.test." + std::to_string(rd()) + std::to_string(::getpid());
}

// Entries are written only into the throwaway keyring that testing/with-keyring
// starts, never into a user's own. Without it the tests skip; with it, a keyring
// that cannot be reached is a failure, not a skip that would hide it.
#define REQUIRE_SECRET_SERVICE()                                                                                       \
  do {                                                                                                                 \
    if (!std::getenv("VIRETA_KEYRING_SANDBOX")) GTEST_SKIP() << "no private keyring (run under testing/with-keyring)"; \
    auto probe = system_credential_store().get("com.vireta.test.probe", "probe");                                      \
    ASSERT_TRUE(probe) << "the private keyring is not reachable: " << probe.error();                                   \
  } while (0)

int run(const std::string& command) { return std::system(command.c_str()); }

// Reads the command's whole standard output in 256-byte chunks; if popen fails the result is
// empty, the same as a lookup that found nothing.
std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

TEST(SecretServiceStore, RoundTripsReplacesAndRemoves) {
  REQUIRE_SECRET_SERVICE();
  auto& store = system_credential_store();
  const std::string service = unique_service();
  EXPECT_EQ(store.get(service, "gemini").value(), std::nullopt);
  ASSERT_TRUE(store.set(service, "gemini", "first"));
  // A non-ASCII value must come back byte for byte, and a second name in the same service stays
  // independent.
  ASSERT_TRUE(store.set(service, "gemini", "sécond ✓"));
  ASSERT_TRUE(store.set(service, "openai", "other"));
  EXPECT_EQ(store.get(service, "gemini").value(), "sécond ✓");
  EXPECT_EQ(store.get(service, "openai").value(), "other");
  ASSERT_TRUE(store.remove(service, "gemini"));
  EXPECT_EQ(store.get(service, "gemini").value(), std::nullopt);
  EXPECT_TRUE(store.remove(service, "gemini"));
  EXPECT_EQ(store.get(service, "openai").value(), "other");
  ASSERT_TRUE(store.remove(service, "openai"));
}

TEST(SecretServiceStore, FindsAndRemovesEntriesWrittenBySecretTool) {
  REQUIRE_SECRET_SERVICE();
  const std::string service = unique_service();
  // secret-tool stores under the attributes service and username, the same ones the store looks
  // up.
  ASSERT_EQ(run("printf 'from-tool' | secret-tool store --label=t service " + service + " username anthropic"), 0);
  auto& store = system_credential_store();
  EXPECT_EQ(store.get(service, "anthropic").value(), "from-tool");
  ASSERT_TRUE(store.remove(service, "anthropic"));
  // After removal, secret-tool's lookup prints nothing.
  EXPECT_EQ(capture("secret-tool lookup service " + service + " username anthropic"), "");
}

TEST(SecretServiceStore, EntriesAreReadableByOtherTools) {
  REQUIRE_SECRET_SERVICE();
  const std::string service = unique_service();
  ASSERT_TRUE(system_credential_store().set(service, "openai", "visible"));
  EXPECT_EQ(capture("secret-tool lookup service " + service + " username openai"), "visible");
  ASSERT_TRUE(system_credential_store().remove(service, "openai"));
}

// libsecret keeps its bus connection for the life of the process, so the
// no-bus case runs in a fresh copy of this binary.
TEST(SecretServiceStore, WithoutABusReportsTheStoresText) {
  // The child runs this same binary with the display variables removed and a bus address that
  // points nowhere, filtered to the child test only; the parent checks just the summary line for
  // one passed test.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY VIRETA_NOBUS_CHILD=1 "
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vireta-bus '" +
      self + "' --gtest_filter=SecretServiceNoBus.* 2>&1";
  const std::string out = capture(command);
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The child's half exists only in the child, so test discovery never lists it.
class SecretServiceNoBusChild : public ::testing::Test {
  void TestBody() override {
    auto& store = system_credential_store();
    auto got = store.get("com.vireta.test", "gemini");
    ASSERT_FALSE(got);
    // The connection error text is passed through as it comes.
    EXPECT_EQ(got.error(), "Could not connect: No such file or directory");
    auto set = store.set("com.vireta.test", "gemini", "k");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "Could not connect: No such file or directory");
    EXPECT_FALSE(store.remove("com.vireta.test", "gemini"));
  }
};

// Registered only when VIRETA_NOBUS_CHILD is set; in the parent the && stops early and the test
// never exists.
[[maybe_unused]] const bool kChildRegistered =
    std::getenv("VIRETA_NOBUS_CHILD") &&
    ::testing::RegisterTest("SecretServiceNoBus", "Child", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new SecretServiceNoBusChild; });

}  // namespace
}  // namespace vireta::platform
