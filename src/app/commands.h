// The command table's one registration point: the shell's built-in sets, the
// exit command, the test-build commands and every module's commands are added
// here, in one function, so a module is wired in by one line; commands whose
// calls carry files or whole projects get their larger body limits next to it.
//
//   CommandTable table;
//   register_commands(table, {app, exit, *shell, std::move(hooks)});
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "lib/exit_handshake.h"
#include "shell/shell.h"

namespace vireta {

// What registration hands to the command sets; every member outlives the table.
struct CommandSources {
  AppContext& app;
  ExitHandshake& exit;
  Shell& shell;
  BuiltinHooks hooks;  // the shell's dialogs for this transport
};

void register_commands(CommandTable& table, CommandSources sources);

}  // namespace vireta
