// The table of the program's named commands, filled by each module.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "lib/exit_handshake.h"

namespace vireta {

void register_commands(CommandTable& table, AppContext& app, ExitHandshake& exit);

}  // namespace vireta
