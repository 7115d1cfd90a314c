// Registers the storage commands: default_projects_dir, list_projects,
// read_project, write_project, write_context, delete_project,
// export_project and import_project.
//
//   register_storage_commands(table, app);  // once, at start-up
//
// The commands keep `app` (grants, data folder) for the table's lifetime.
// Shared helpers for other storage commands are in storage/storage.h.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"

namespace vireta {

void register_storage_commands(CommandTable& table, AppContext& app);

}  // namespace vireta
