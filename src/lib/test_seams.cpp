/*
 * Two helpers for the test build. The first reads a positive millisecond count from an environment
 * variable, and only when VIRETA_TEST_HOOKS is defined. The second accepts a base URL only when it
 * is plain HTTP to a loopback host, with an optional port.
 */
#include "lib/test_seams.h"

#include <cstdlib>

namespace vireta {

std::optional<std::chrono::milliseconds> test_millis([[maybe_unused]] const char* name) {
#ifdef VIRETA_TEST_HOOKS
  const char* raw = std::getenv(name);
  if (!raw || !*raw) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(raw, &end, 10);
  // "250" gives 250 ms. "250ms", "-5" and "0" give nothing, so a mistyped variable falls back to
  // the caller's default.
  if (*end != '\0' || value <= 0) return std::nullopt;
  return std::chrono::milliseconds(value);
#else
  return std::nullopt;
#endif
}

bool is_loopback_http_origin(std::string_view base) {
  if (!base.starts_with("http://")) return false;
  base.remove_prefix(7);
  bool host = false;
  for (std::string_view h : {"127.0.0.1", "localhost", "[::1]"}) {
    if (base.starts_with(h)) {
      base.remove_prefix(h.size());
      host = true;
      break;
    }
  }
  if (!host) return false;
  if (base.starts_with(':')) {
    base.remove_prefix(1);
    const size_t digits = base.find_first_not_of("0123456789");
    const size_t n = digits == std::string_view::npos ? base.size() : digits;
    if (n == 0 || n > 5) return false;
    base.remove_prefix(n);
  }
  return base.empty();
}

}  // namespace vireta
