#include <glib.h>

#include "shell/shell.h"

namespace vireta {

namespace {

gboolean call_once(gpointer data) noexcept {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (...) {
    // Exceptions stop at the dispatcher; nothing crosses into GLib.
  }
  return G_SOURCE_REMOVE;
}

void free_fn(gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, call_once, new std::function<void()>(std::move(fn)), free_fn);
}

}  // namespace vireta
