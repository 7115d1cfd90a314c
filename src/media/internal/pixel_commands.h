// The pixel commands: a picture file imported into a project in one call
// (`import_image`), the pictures a run sends prepared as JPEG
// (`prepare_picture`), and the cancellation of either's job (`pixels_cancel`).
// They reach the project's files and the user's chosen files through the
// storage commands of the same table, with their checks and texts.
//
// Calls that carry a job id tell their progress as the event `pixels-progress`
// {job, image, share}: the share (0..1) of that picture's work done, sent as each
// step ends; the answer itself is the end.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"
#include "media/media_commands.h"

namespace vireta::media {

inline constexpr std::string_view kPixelsProgress = "pixels-progress";

void register_pixel_commands(CommandTable& table, AppContext& app, MediaEvents events);

}  // namespace vireta::media
