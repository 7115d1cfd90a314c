#include "keys/keys_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "keys/api_keys.h"
#include "keys/command_harness.h"
#include "support/memory_credential_store.h"

namespace vireta {
namespace {

using platform::MemoryCredentialStore;
using testing::CommandHarness;

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

TEST(KeysCommands, AnswerShapesAndNoKeyInAnyAnswer) {
  CommandHarness h;
  MemoryCredentialStore store;
  register_keys_commands(h.table, h.app, store);

  Answer set = h.call("set_api_key", {{"provider", "gemini"}, {"key", "  AIza-secret-123 "}});
  ASSERT_EQ(set.kind, Answer::Kind::json) << set.error;
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(store.peek(h.config.identifier, "gemini"), "AIza-secret-123");

  Answer has = h.call("has_api_key", {{"provider", "gemini"}});
  ASSERT_EQ(has.kind, Answer::Kind::json);
  EXPECT_EQ(has.value, Json(true));
  EXPECT_EQ(has.value.dump().find("AIza"), std::string::npos);

  EXPECT_EQ(h.call("delete_api_key", {{"provider", "gemini"}}).value, Json(nullptr));
  EXPECT_EQ(h.call("has_api_key", {{"provider", "gemini"}}).value, Json(false));
}

TEST(KeysCommands, ArgumentErrorsComeFromTheChannel) {
  CommandHarness h;
  MemoryCredentialStore store;
  register_keys_commands(h.table, h.app, store);
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"has_api_key", Json::object(),
       argument_error("has_api_key", "provider", "command has_api_key missing required key provider")},
      {"set_api_key",
       {{"provider", "gemini"}},
       argument_error("set_api_key", "key", "command set_api_key missing required key key")},
      {"delete_api_key", {{"provider", "nadie"}}, "Proveedor desconocido: nadie"},
      {"set_api_key", {{"provider", "nadie"}, {"key", " "}}, "La clave está vacía"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Answer a = h.call(c.command, c.args);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, c.error);
  }
  EXPECT_EQ(store.calls(MemoryCredentialStore::Op::set), 0);
}

// ---- against gnome-keyring (testing/with-keyring) -------------------------

// Without the private keyring the tests skip; with it, a keyring that cannot be
// reached is a failure, not a skip that would hide it.
#define REQUIRE_PRIVATE_KEYRING()                                                                                      \
  do {                                                                                                                 \
    if (!std::getenv("VIRETA_KEYRING_SANDBOX")) GTEST_SKIP() << "no private keyring (run under testing/with-keyring)"; \
    auto probe = platform::system_credential_store().get("com.vireta.test.probe", "probe");                            \
    ASSERT_TRUE(probe) << "the private keyring is not reachable: " << probe.error();                                   \
  } while (0)

TEST(KeysOnGnomeKeyring, RoundTrip) {
  REQUIRE_PRIVATE_KEYRING();
  CommandHarness h;
  register_keys_commands(h.table, h.app);
  EXPECT_EQ(h.call("has_api_key", {{"provider", "openai"}}).value, Json(false));
  ASSERT_EQ(h.call("set_api_key", {{"provider", "openai"}, {"key", "\tsk-live-1 "}}).kind, Answer::Kind::json);
  EXPECT_EQ(capture("secret-tool lookup service com.vireta.desktop username openai"), "sk-live-1");
  EXPECT_EQ(h.call("has_api_key", {{"provider", "openai"}}).value, Json(true));
  EXPECT_EQ(h.call("delete_api_key", {{"provider", "openai"}}).value, Json(nullptr));
  EXPECT_EQ(h.call("delete_api_key", {{"provider", "openai"}}).value, Json(nullptr));
  EXPECT_EQ(h.call("has_api_key", {{"provider", "openai"}}).value, Json(false));
}

TEST(KeysOnGnomeKeyring, HasApiKeyMovesAFormerEntryWrittenBySecretTool) {
  REQUIRE_PRIVATE_KEYRING();
  ASSERT_EQ(std::system("printf ' sk-ant-old ' | secret-tool store --label=old service com.morvantis.app "
                        "username anthropic"),
            0);
  CommandHarness h;
  register_keys_commands(h.table, h.app);
  EXPECT_EQ(h.call("has_api_key", {{"provider", "anthropic"}}).value, Json(true));
  EXPECT_EQ(capture("secret-tool lookup service com.vireta.desktop username anthropic"), "sk-ant-old");
  EXPECT_EQ(capture("secret-tool lookup service com.morvantis.app username anthropic"), "");
  EXPECT_EQ(h.call("delete_api_key", {{"provider", "anthropic"}}).value, Json(nullptr));
}

// libsecret keeps its bus connection for the life of the process, so the
// no-bus case runs in a fresh copy of this binary.
TEST(KeysWithoutBus, ReportsTheReadFailure) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out = capture(
      "env -u DISPLAY -u WAYLAND_DISPLAY VIRETA_NOBUS_CHILD=1 "
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vireta-bus '" +
      self + "' --gtest_filter=KeysWithoutBusChild.* 2>&1");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The child's half exists only in the child, so test discovery never lists it.
class KeysWithoutBusChild : public ::testing::Test {
  void TestBody() override {
    CommandHarness h;
    register_keys_commands(h.table, h.app);
    EXPECT_EQ(h.call("has_api_key", {{"provider", "gemini"}}).error,
              "No se pudo leer el llavero: Could not connect: No such file or directory");
    EXPECT_EQ(h.call("set_api_key", {{"provider", "gemini"}, {"key", "k"}}).error,
              "No se pudo guardar en el llavero: Could not connect: No such file or directory");
    EXPECT_EQ(h.call("delete_api_key", {{"provider", "gemini"}}).error, "Could not connect: No such file or directory");
  }
};

[[maybe_unused]] const bool kChildRegistered =
    std::getenv("VIRETA_NOBUS_CHILD") &&
    ::testing::RegisterTest("KeysWithoutBusChild", "Child", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new KeysWithoutBusChild; });

}  // namespace
}  // namespace vireta
