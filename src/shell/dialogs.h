// Native dialogs of the window (GTK). Each runs on the main thread and replies
// when the user answers; chosen paths are recorded in `grants`.
//   dialog.open    {title?, multiple?, directory?, filters?: [{name, extensions}], defaultPath?}
//                  → null | path | [paths]
//   dialog.save    {title?, defaultPath?, filters?} → null | path (overwrite is confirmed)
//   dialog.message {title?, message, kind?: info|warning|error, buttons?: ok|okCancel|yesNo} → bool
#pragma once

#include "shell/shell.h"

namespace vireta {

void native_open_dialog(Request req, Reply reply, PathGrants& grants);
void native_save_dialog(Request req, Reply reply, PathGrants& grants);
void native_message_dialog(Request req, Reply reply);

}  // namespace vireta
