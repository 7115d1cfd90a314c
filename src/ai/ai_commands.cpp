/*
 * Registers provider_request as an async command with a 64 MiB body limit. The overload without a
 * store passes the system credential store, and the lambda holds app and store by reference.
 */
#include "ai/ai_commands.h"

#include "ai/provider_request.h"

namespace vireta {

namespace {

// A provider request carries its pictures inline.
constexpr std::size_t kProviderBodyLimit = std::size_t{64} << 20;

}  // namespace

void register_ai_commands(CommandTable& table, AppContext& app, platform::CredentialStore& store) {
  table.add_async(
      "provider_request",
      [&app, &store](Request req, Reply reply) { ai::provider_request(app, store, std::move(req), std::move(reply)); },
      kProviderBodyLimit);
}

void register_ai_commands(CommandTable& table, AppContext& app) {
  register_ai_commands(table, app, platform::system_credential_store());
}

}  // namespace vireta
