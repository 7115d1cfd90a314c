/*
 * Checks which address schemes may be opened and opens an address with the desktop's default
 * handler, or, in builds with test hooks and the log variable set, appends the address to that log
 * instead.
 */
#include "platform/opener.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vireta {

bool opener_allows(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

Result<void> open_uri(const std::string& uri) {
#ifdef VIRETA_TEST_HOOKS
  if (const char* log = std::getenv("VIRETA_TEST_OPENER_LOG")) {
    FILE* f = std::fopen(log, "a");
    if (!f) return fail(std::strerror(errno));
    const bool written = std::fprintf(f, "%s\n", uri.c_str()) >= 0;
    if (std::fclose(f) != 0 || !written) return fail(std::strerror(errno));
    return {};
  }
#endif
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // The message is copied before g_clear_error frees the error that owns it.
    std::string text = error ? error->message : "no se pudo abrir";
    g_clear_error(&error);
    return fail(text);
  }
  return {};
}

}  // namespace vireta
