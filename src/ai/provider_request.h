// provider_request: checks a provider call, adds the provider's address and
// key, sends it with a per-attempt time-out and retries busy providers after
// waits on timers.
//
//   provider_request(app, store, std::move(req), std::move(reply));
//
// Thread rules: starts on a task worker and returns at once; the credential
// store and the transfers run on the runtime's blocking pool, the waits on
// the runtime's timers, and `reply` is called exactly once from one of them.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "platform/credential_store.h"

namespace vireta::ai {

void provider_request(AppContext& app, platform::CredentialStore& store, Request req, Reply reply);

}  // namespace vireta::ai
