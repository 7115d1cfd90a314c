// The updater: looks for a newer release at the configured update endpoint,
// downloads its package into a private folder, verifies its minisign
// signature (the trusted comment carries the release's version), installs it
// over the executable recorded at start-up, and starts that executable again
// when the application ends for a relaunch.
//
//   // at start-up, once the shell exists:
//   updater::register_updater_commands(table, config, runtime,
//       [&shell](std::string_view event, const Json& payload) { shell.emit(event, payload); });
//   ...
//   // when the event loop has ended for a relaunch:
//   if (auto r = updater::relaunch_after_exit(argv); !r) print(r.error());
//   _exit(0);
//
// Commands (each checked against the configuration's permission set):
//   updater.check                 {}                 → null | {version, currentVersion, date, notes, host}
//   updater.download              {id, version}      → null once the package is verified
//   updater.install               {version}          → null once it is installed
//   updater.download_and_install  {id, version}      → null once it is installed
// Download progress reaches the page as the event "updater-download":
//   {id, event: "Started", data: {contentLength: n | null}}
//   {id, event: "Progress", data: {chunkLength: n}}   (about ten a second at most)
//   {id, event: "Finished"}
//
// Thread rules: register once on the main thread before the shell runs; the
// commands run on the runtime's blocking pool. `relaunch_after_exit` is for
// the main thread at the very end of the process.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/channel.h"
#include "lib/config.h"
#include "lib/result.h"
#include "lib/runtime.h"

namespace vireta::updater {

inline constexpr std::string_view kDownloadEvent = "updater-download";

using EventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// Also records the running executable's path: what an installation replaces
// and what a relaunch starts (after a rename, /proc/self/exe names the old file).
void register_updater_commands(CommandTable& table, const AppConfig& config, Runtime& runtime, EventSink emit);

// Starts the executable recorded at start-up with `argv` as soon as this
// process has ended (a child waits for it), so the new version never runs
// beside the old one. Fails, starting nothing, when that file cannot be run.
[[nodiscard]] Result<void> relaunch_after_exit(char** argv);

}  // namespace vireta::updater
