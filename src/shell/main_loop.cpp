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
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    call_once(&fn);
    return;
  }
  // Always queued, never run here: g_main_context_invoke would run it on this thread
  // whenever the loop is not running yet, so a quit asked for between start-up and the
  // loop's start was lost and the process never ended.
  auto* held = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, call_once, held, free_fn);
  g_source_attach(source, main);
  g_source_unref(source);
}

}  // namespace vireta
