// The two transports in front of the one dispatcher: the GTK/WebKitGTK window
// and serve mode (HTTP on 127.0.0.1 for a local browser). Both run the GLib
// main loop on the main thread, turn SIGINT/SIGTERM into a close request, and
// send events to the page.
//
//   auto shell = make_serve_shell(deps, 0);
//   ExitHandshake exit(*shell);
//   shell->attach(exit);
//   int code = shell->run();
//
// Thread rules: `run` on the main thread; `emit` and `request_exit` from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/channel.h"
#include "lib/config.h"
#include "lib/exit_handshake.h"
#include "lib/path_grants.h"

namespace vireta {

struct ShellDeps {
  const AppConfig& config;
  const Dispatcher& dispatcher;
  PathGrants& grants;
  std::filesystem::path data_dir;   // web view data (window)
  std::filesystem::path cache_dir;  // web view cache (window)
};

class Shell : public ShellControl {
 public:
  virtual void attach(ExitHandshake& exit) = 0;
  // Runs the event loop until an exit request goes through; returns its code.
  virtual int run() = 0;
  // Set by the relaunch operation: the process starts again after the loop ends.
  bool relaunch_requested = false;
};

// Fails with the reason when the window cannot be made (no display...).
Result<std::unique_ptr<Shell>> make_window_shell(ShellDeps deps);
Result<std::unique_ptr<Shell>> make_serve_shell(ShellDeps deps, int port);

// Runs `fn` on the main thread: inline when already there, else queued.
void run_on_main(std::function<void()> fn);

// The shell's own operations the page may call, each checked against the
// permission set: app, dialog, opener and process sets. `window` selects
// native dialogs; serve mode lists folders for the page's own dialog.
struct BuiltinHooks {
  std::function<void(Request, Reply)> open_dialog;     // window only
  std::function<void(Request, Reply)> save_dialog;     // window only
  std::function<void(Request, Reply)> message_dialog;  // window only
  bool page_dialogs = false;                           // serve: dialog.list / dialog.choose
};
void register_builtin_commands(CommandTable& table, const AppConfig& config, PathGrants& grants, Shell& shell,
                               BuiltinHooks hooks);

}  // namespace vireta
