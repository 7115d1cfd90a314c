#include "keys/api_keys.h"
#include "support/memory_credential_store.h"

#include <gtest/gtest.h>

namespace vireta::keys {
namespace {

using platform::MemoryCredentialStore;
using Op = MemoryCredentialStore::Op;

constexpr std::string_view kCurrent = "com.vireta.desktop";
constexpr std::string_view kFormer = kFormerService;

TEST(ReadApiKey, MigrationMatrix) {
  const struct {
    const char* name;
    std::optional<std::string> current, former;  // stored before the read
    std::optional<Op> failing_op;                // arranged failure ...
    std::string_view failing_service;            // ... on this service
    Result<std::optional<std::string>> answer;
    std::optional<std::string> current_after, former_after;
  } cases[] = {
      {"nothing anywhere", {}, {}, {}, {}, std::optional<std::string>{}, {}, {}},
      {"current only", "cur", {}, {}, {}, std::optional<std::string>{"cur"}, "cur", {}},
      {"former only: moved", {}, "old", {}, {}, std::optional<std::string>{"old"}, "old", {}},
      {"both: current wins, former stays", "cur", "old", {}, {}, std::optional<std::string>{"cur"}, "cur", "old"},
      {"copy fails: used from the former service",
       {},
       "old",
       Op::set,
       kCurrent,
       std::optional<std::string>{"old"},
       {},
       "old"},
      {"removal fails: key copied, former stays",
       {},
       "old",
       Op::remove,
       kFormer,
       std::optional<std::string>{"old"},
       "old",
       "old"},
      {"former unreadable: nothing", {}, "old", Op::get, kFormer, std::optional<std::string>{}, {}, "old"},
      {"current unreadable: the store's text", "cur", "old", Op::get, kCurrent,
       fail("No se pudo leer el llavero: bus caído"), "cur", "old"},
      {"former key trimmed on the move", {}, "  old\n", {}, {}, std::optional<std::string>{"old"}, "old", {}},
      {"former key with a control byte stays",
       {},
       "ol\x01"
       "d",
       {},
       {},
       std::optional<std::string>{},
       {},
       "ol\x01"
       "d"},
      {"former key of blanks stays", {}, "   ", {}, {}, std::optional<std::string>{}, {}, "   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCredentialStore store;
    if (c.current) {
      ASSERT_TRUE(store.set(kCurrent, "gemini", *c.current));
    }
    if (c.former) {
      ASSERT_TRUE(store.set(kFormer, "gemini", *c.former));
    }
    if (c.failing_op) store.fail(*c.failing_op, c.failing_service, "bus caído");
    EXPECT_EQ(read_api_key(store, kCurrent, "gemini"), c.answer);
    EXPECT_EQ(store.peek(kCurrent, "gemini"), c.current_after);
    EXPECT_EQ(store.peek(kFormer, "gemini"), c.former_after);
  }
}

TEST(ReadApiKey, RefusesUnknownProvidersBeforeTheStore) {
  MemoryCredentialStore store;
  EXPECT_EQ(read_api_key(store, kCurrent, "Gemini").error(), "Proveedor desconocido: Gemini");
  EXPECT_EQ(store.calls(Op::get), 0);
}

TEST(SetApiKey, TrimsChecksAndReportsInOrder) {
  const struct {
    const char* name;
    std::string provider, key;
    std::optional<std::string> error;
    std::optional<std::string> stored;
  } cases[] = {
      {"trimmed", "openai", " \tsk-abc \n", {}, "sk-abc"},
      {"blank key before provider", "nadie", "   ", "La clave está vacía", {}},
      {"unknown provider", "nadie", "k", "Proveedor desconocido: nadie", {}},
      {"control byte",
       "openai",
       "sk-a\x7f"
       "b",
       "La clave contiene caracteres no permitidos",
       {}},
      {"inner line break", "openai", "sk-a\nb", "La clave contiene caracteres no permitidos", {}},
      {"non-ASCII", "openai", "sk-\xC3\xB1", "La clave contiene caracteres no permitidos", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCredentialStore store;
    auto r = set_api_key(store, kCurrent, c.provider, c.key);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
      EXPECT_EQ(store.calls(Op::set), 0);
    } else {
      ASSERT_TRUE(r) << r.error();
    }
    EXPECT_EQ(store.peek(kCurrent, c.provider), c.stored);
    EXPECT_EQ(store.peek(kFormer, c.provider), std::nullopt);
  }
}

TEST(SetApiKey, StoreFailureIsPrefixedAndNeverQuotesTheKey) {
  MemoryCredentialStore store;
  store.fail(Op::set, kCurrent, "Cannot create an item in a locked collection");
  auto r = set_api_key(store, kCurrent, "anthropic", "sk-ant-secret");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudo guardar en el llavero: Cannot create an item in a locked collection");
}

TEST(DeleteApiKey, RemovesBothServicesFormerFirst) {
  MemoryCredentialStore store;
  ASSERT_TRUE(store.set(kCurrent, "gemini", "cur"));
  ASSERT_TRUE(store.set(kFormer, "gemini", "old"));
  ASSERT_TRUE(delete_api_key(store, kCurrent, "gemini"));
  EXPECT_EQ(store.peek(kCurrent, "gemini"), std::nullopt);
  EXPECT_EQ(store.peek(kFormer, "gemini"), std::nullopt);
  EXPECT_TRUE(delete_api_key(store, kCurrent, "gemini"));  // nothing left: still null

  ASSERT_TRUE(store.set(kCurrent, "gemini", "cur"));
  store.fail(Op::remove, kFormer, "sin bus");
  EXPECT_EQ(delete_api_key(store, kCurrent, "gemini").error(), "sin bus");
  EXPECT_EQ(store.peek(kCurrent, "gemini"), "cur");  // the command ended at the former service

  EXPECT_EQ(delete_api_key(store, kCurrent, "x").error(), "Proveedor desconocido: x");
}

TEST(HasApiKey, AnswersAfterMovingAFormerKey) {
  MemoryCredentialStore store;
  EXPECT_EQ(has_api_key(store, kCurrent, "openai"), false);
  ASSERT_TRUE(store.set(kFormer, "openai", "old"));
  EXPECT_EQ(has_api_key(store, kCurrent, "openai"), true);
  EXPECT_EQ(store.peek(kCurrent, "openai"), "old");
  store.fail(Op::get, kCurrent, "locked");
  EXPECT_EQ(has_api_key(store, kCurrent, "openai").error(), "No se pudo leer el llavero: locked");
}

}  // namespace
}  // namespace vireta::keys
