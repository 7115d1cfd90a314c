// The provider relay's rules as plain functions: provider addresses and
// authentication headers, path checks, retry waits, and how a refusal becomes
// a coded error text.
//
//   if (!is_valid_path(path)) return fail("Ruta inválida");
//   auto wait = retry_wait(attempt, response.header("retry-after"));  // in retry units
//   std::string text = error_text(status, body, key);  // "RATE_LIMIT: ..."
//   auto value = success_value(body, key);              // a 2xx answer, key cut out
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace vireta::ai {

// The provider's public HTTPS origin; nullopt for an unknown id.
[[nodiscard]] std::optional<std::string_view> provider_base_url(std::string_view provider);

// The headers that carry `key` for the provider (the provider must be known).
[[nodiscard]] std::vector<std::pair<std::string, std::string>> auth_headers(std::string_view provider,
                                                                            std::string_view key);

// A path with optional query that can only name a resource of the provider's
// own origin: begins with one "/", no "..", no "://", no encoded separators in
// the path part, visible ASCII only.
[[nodiscard]] bool is_valid_path(std::string_view path);

// Retried statuses: 429, 500, 502, 503, 504 and 529.
[[nodiscard]] bool is_retryable(int status);
inline constexpr int kMaxRetries = 4;

// Seconds named by a `retry-after` value (a whole decimal number, optional
// "+", white space around), clamped to 1..60; nullopt for any other form.
[[nodiscard]] std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// Seconds to wait before retry number `retry` + 1 (`retry` counts from 0):
// the `retry-after` value when usable, else 2, 4, 8, 16.
[[nodiscard]] std::uint64_t retry_wait(int retry, const std::optional<std::string>& retry_after);

// The code of a refusal: INVALID_KEY, MODEL_NOT_FOUND, RATE_LIMIT, PROVIDER_DOWN
// or PROVIDER_ERROR.
[[nodiscard]] std::string_view error_code(int status, std::string_view message);

// The first `n` characters (code points) of UTF-8 text.
[[nodiscard]] std::string first_chars(std::string_view text, std::size_t n);

// The provider's message in an error answer, its first 300 characters:
// `error.message`, or `error` when it is a text, else the body.
[[nodiscard]] std::string error_message(std::string_view body_text);

// `text` with every occurrence of `key` replaced by "***" (unchanged for an
// empty key).
[[nodiscard]] std::string redact(std::string_view text, std::string_view key);

// "CODE: message" for a refused request. `key` is cut out of the whole body
// before the message is taken, so no cut can leave part of it behind.
[[nodiscard]] std::string error_text(int status, std::string_view body_text, std::string_view key);

// Provider answers nest a few levels; anything past this is refused unread.
inline constexpr std::size_t kMaxAnswerDepth = 128;

// The value of a 2xx answer: the parsed JSON with `key` cut out of every text
// and member name, or the body text itself, key cut out, when it is not JSON.
// Fails with "BAD_RESPONSE: ..." when it nests deeper than kMaxAnswerDepth.
[[nodiscard]] Result<nlohmann::json> success_value(std::string_view body_text, std::string_view key);

}  // namespace vireta::ai
