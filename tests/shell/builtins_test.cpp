// The shell's built-in operations that take paths from the page.
#include <gtest/gtest.h>

#include "keys/command_harness.h"
#include "shell/shell.h"

namespace vireta::testing {
namespace {

using namespace std::string_literals;

// No window and no loop: the operations under test touch neither.
struct NoShell : Shell {
  void attach(ExitHandshake&) override {}
  int run() override { return 0; }
  void emit(std::string_view, const nlohmann::json&) override {}
  void request_exit(int) override {}
};

struct BuiltinsHarness : CommandHarness {
  BuiltinsHarness() {
    BuiltinHooks hooks;
    hooks.page_dialogs = true;
    register_builtin_commands(table, config, grants, shell, std::move(hooks));
  }
  NoShell shell;
};

// The in-page dialog's answer is recorded as a grant: a NUL in it would let
// ".../secreto.txt\0.png" pass the type check of read_local_file and open
// ".../secreto.txt".
TEST(PageDialogs, APathWithANulIsRefusedAndGrantsNothing) {
  BuiltinsHarness h;
  const std::string good = "/home/ana/foto.png";
  const std::string bad = "/home/ana/secreto.txt\0.png"s;
  const struct {
    const char* name;
    const char* command;
    Json args;
  } cases[] = {
      {"dialog.choose", "dialog.choose", {{"paths", {bad}}}},
      {"dialog.choose with a sound path first", "dialog.choose", {{"paths", {good, bad}}}},
      {"dialog.list", "dialog.list", {{"path", "/tmp\0/home"s}}},
      {"opener.reveal", "opener.reveal", {{"path", "/tmp\0/home"s}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = h.call(c.command, c.args);
    EXPECT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, "Ruta inválida: contiene un carácter nulo");
  }
  EXPECT_FALSE(h.grants.allows(bad));
  EXPECT_FALSE(h.grants.allows("/home/ana/secreto.txt"));
  EXPECT_FALSE(h.grants.allows(good));

  const Answer chosen = h.call("dialog.choose", {{"paths", {good}}});
  EXPECT_EQ(chosen.value, Json::array({good}));
  EXPECT_TRUE(h.grants.allows(good));
}

}  // namespace
}  // namespace vireta::testing
