// Native commands of the media module: camera-RAW development (`decode_raw`),
// picture import and preparation for a run (internal/pixel_commands.h)
// and local Cellpose segmentation (`cellpose_check`, `cellpose_segment`).
//
//   register_media_commands(table, app, [&shell](auto event, const Json& payload) { shell.emit(event, payload); });
//
// Long pixel work tells its progress through the event sink (internal/pixel_commands.h).
//
// Thread rules: every command is asynchronous; RAW development and child
// processes run on `app.runtime.blocking()`, and each call replies exactly once.
// Nothing is kept between calls.
#pragma once

#include <functional>
#include <string_view>

#include "lib/app_context.h"
#include "lib/channel.h"

namespace vireta {

// Sends an event to the pages; callable from any thread.
using MediaEvents = std::function<void(std::string_view event, const Json& payload)>;

void register_media_commands(CommandTable& table, AppContext& app, MediaEvents events = {});

}  // namespace vireta
