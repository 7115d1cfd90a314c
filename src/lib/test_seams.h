// Seams of the test build: values read from the environment at each call,
// never from the page. In a release build `test_millis` always answers nothing.
//
//   const auto timeout = test_millis("VIRETA_TEST_PROVIDER_TIMEOUT_MS").value_or(180s);
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vireta {

// A positive whole number of milliseconds from the variable `name`.
[[nodiscard]] std::optional<std::chrono::milliseconds> test_millis(const char* name);

// "http://127.0.0.1:8080", "http://localhost:8080" or "http://[::1]:8080": the
// only addresses a test seam may point an outside peer at.
[[nodiscard]] bool is_loopback_http_origin(std::string_view base);

}  // namespace vireta
