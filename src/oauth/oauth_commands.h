// Google sign-in for installed applications: google_oauth_start runs the whole
// authorisation-code flow (browser, loopback listener on 127.0.0.1, PKCE code
// exchange, user information) and answers {email, name, picture, id_token};
// google_oauth_cancel ends a sign-in that waits for the browser.
//
//   register_oauth_commands(table, app);
//
// The sign-in state (the pending sign-in's cancel handle) is created here and
// lives as long as the table's commands. google_oauth_cancel runs on the main
// thread and never blocks; the start waits on the runtime's timers and
// sockets and does its transfers on the blocking pool. The client secret and
// Google's access token never appear in an answer or a failure text.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"

namespace vireta {

void register_oauth_commands(CommandTable& table, AppContext& app);

}  // namespace vireta
