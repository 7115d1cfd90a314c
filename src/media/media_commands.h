// Native commands of the media module: camera-RAW development (`decode_raw`),
// picture import and preparation for a run (internal/pixel_commands.h)
// and local Cellpose segmentation (`cellpose_check`, `cellpose_segment`).
//
//   register_media_commands(table, app);
//
// Thread rules: every command is asynchronous; RAW development and child
// processes run on `app.runtime.blocking()`, and each call replies exactly once.
// Nothing is kept between calls.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"

namespace vireta {

void register_media_commands(CommandTable& table, AppContext& app);

}  // namespace vireta
