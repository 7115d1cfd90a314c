// The API-key commands: has_api_key, set_api_key, delete_api_key.
//
//   register_keys_commands(table, app);  // the system credential store
//
// Keys are read back only by the native side (see api_keys.h); no command
// answers a stored key.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "platform/credential_store.h"

namespace vireta {

void register_keys_commands(CommandTable& table, AppContext& app);

// The same commands on another store (tests use the in-memory one); `store`
// outlives the table.
void register_keys_commands(CommandTable& table, AppContext& app, platform::CredentialStore& store);

}  // namespace vireta
