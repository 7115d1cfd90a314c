// The pixel commands: a picture file imported into a project in one call
// (`import_image`), the pictures a run sends prepared as JPEG
// (`prepare_picture`), and the cancellation of either's job (`pixels_cancel`).
// They reach the project's files and the user's chosen files through the
// storage commands of the same table, with their checks and texts.
#pragma once

#include "lib/app_context.h"
#include "lib/channel.h"

namespace vireta::media {

void register_pixel_commands(CommandTable& table, AppContext& app);

}  // namespace vireta::media
