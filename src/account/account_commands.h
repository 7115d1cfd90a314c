// The account-server relay and the account token: account_request,
// account_token_get, account_token_set and account_token_delete.
//
//   register_account_commands(table, app);  // the system credential store
//
// The relay answers {status, body} for every HTTP status; only a request that
// got no answer fails (coded OFFLINE or TIMEOUT). The token lives in the
// credential store under the application's identifier and the user
// "account-session"; it never appears in a failure text.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "platform/credential_store.h"

namespace vireta {

void register_account_commands(CommandTable& table, AppContext& app);

// The same commands over another store (tests use the in-memory one); `store`
// outlives the table.
void register_account_commands(CommandTable& table, AppContext& app, platform::CredentialStore& store);

}  // namespace vireta
