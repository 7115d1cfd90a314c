// What the command modules receive from the entry when they register their
// commands. Every member outlives the command table.
//
//   void register_storage_commands(CommandTable& table, AppContext& app);
#pragma once

#include <filesystem>

#include "lib/config.h"
#include "lib/path_grants.h"
#include "lib/runtime.h"

namespace vireta {

struct AppContext {
  const AppConfig& config;
  Runtime& runtime;
  // Paths chosen by the user in this run's dialogs (and dropped files).
  PathGrants& grants;
  // The per-user data folder ($XDG_DATA_HOME/<identifier>): settings of the
  // native side that must survive restarts live here.
  std::filesystem::path data_dir;
};

}  // namespace vireta
