// The provider relay command, provider_request: the interface's one way to
// reach the AI providers. Keys come from the credential store (or the call's
// keyOverride) and never travel back.
//
//   register_ai_commands(table, app);  // the system credential store
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "platform/credential_store.h"

namespace vireta {

void register_ai_commands(CommandTable& table, AppContext& app);

// The same command reading keys from another store (tests use the in-memory
// one); `store` outlives the table.
void register_ai_commands(CommandTable& table, AppContext& app, platform::CredentialStore& store);

}  // namespace vireta
