#include "ai/relay.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>

#include "lib/json_depth.h"
#include "lib/text.h"

namespace vireta::ai {

namespace {

bool contains_ci(std::string_view haystack, std::string_view needle) { return ascii_icontains(haystack, needle); }

}  // namespace

std::optional<std::string_view> provider_base_url(std::string_view provider) {
  if (provider == "gemini") return "https://generativelanguage.googleapis.com";
  if (provider == "openai") return "https://api.openai.com";
  if (provider == "anthropic") return "https://api.anthropic.com";
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> auth_headers(std::string_view provider, std::string_view key) {
  if (provider == "gemini") return {{"x-goog-api-key", std::string(key)}};
  if (provider == "openai") return {{"Authorization", "Bearer " + std::string(key)}};
  return {{"x-api-key", std::string(key)}, {"anthropic-version", "2023-06-01"}};
}

bool is_valid_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.starts_with("//")) return false;
  if (path.find("..") != std::string_view::npos || path.find("://") != std::string_view::npos) return false;
  if (!std::all_of(path.begin(), path.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c > 32 && c < 127 && c != '\\';
      }))
    return false;
  // Encoded "/", "\" or "." in the path could be decoded into another path
  // by whatever sits in front of the provider; queries may carry them.
  const std::string_view route = path.substr(0, path.find_first_of("?#"));
  for (std::string_view encoded : {"%2f", "%5c", "%2e"}) {
    if (contains_ci(route, encoded)) return false;
  }
  return true;
}

bool is_retryable(int status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504 || status == 529;
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  if (!std::all_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 32 && c <= 126);
      }))
    return std::nullopt;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  return std::clamp<std::uint64_t>(seconds, 1, 60);
}

std::uint64_t retry_wait(int retry, const std::optional<std::string>& retry_after) {
  if (retry_after) {
    if (auto seconds = parse_retry_after(*retry_after)) return *seconds;
  }
  return std::uint64_t{1} << (retry + 1);
}

std::string_view error_code(int status, std::string_view message) {
  if (status == 401 || status == 403) return "INVALID_KEY";
  if (status == 400) return contains_ci(message, "api key") ? "INVALID_KEY" : "PROVIDER_ERROR";
  if (status == 404) return "MODEL_NOT_FOUND";
  if (status == 429) return "RATE_LIMIT";
  if (status >= 500) return "PROVIDER_DOWN";
  return "PROVIDER_ERROR";
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

namespace {

// The provider's message uncut: redaction must see a key whole before any cut.
std::string whole_error_message(std::string_view body_text) {
  const auto value = parse_json_bounded(body_text, kMaxAnswerDepth);
  if (value && value->is_object()) {
    const auto error = value->find("error");
    if (error != value->end()) {
      if (error->is_string()) return error->get<std::string>();
      if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) return message->get<std::string>();
      }
    }
  }
  return std::string(body_text);
}

// A message is stored with every image it fails, so a provider's text is cut
// whether it came as JSON or not.
constexpr std::size_t kMessageChars = 300;

}  // namespace

std::string error_message(std::string_view body_text) {
  return first_chars(whole_error_message(body_text), kMessageChars);
}

std::string redact(std::string_view text, std::string_view key) {
  std::string out(text);
  if (key.empty()) return out;
  for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + 3)) out.replace(at, key.size(), "***");
  return out;
}

std::string error_text(int status, std::string_view body_text, std::string_view key) {
  // The raw body first; the message again, since JSON escapes can spell the key
  // differently in the raw text; only then the cut, so no part of a key is left.
  const std::string message = first_chars(redact(whole_error_message(redact(body_text, key)), key), kMessageChars);
  return std::string(error_code(status, message)) + ": " + message;
}

namespace {

void redact_strings(nlohmann::json& value, std::string_view key) {
  if (value.is_string()) {
    value = redact(value.get_ref<const std::string&>(), key);
  } else if (value.is_array()) {
    for (auto& item : value) redact_strings(item, key);
  } else if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto& [name, item] : value.items()) {
      redact_strings(item, key);
      out[redact(name, key)] = std::move(item);
    }
    value = std::move(out);
  }
}

}  // namespace

Result<nlohmann::json> success_value(std::string_view body_text, std::string_view key) {
  // Checked before the parse: redaction, copies and the channel's printer all
  // recurse once per level.
  if (json_text_too_deep(body_text, kMaxAnswerDepth))
    return fail("BAD_RESPONSE: La respuesta del proveedor tiene más de " + std::to_string(kMaxAnswerDepth) +
                " niveles de anidamiento");
  // Redacting the parsed value rather than the raw text keeps a short key from
  // breaking the JSON's structure.
  auto value = nlohmann::json::parse(body_text, nullptr, false);
  if (value.is_discarded()) return redact(body_text, key);
  redact_strings(value, key);
  return value;
}

}  // namespace vireta::ai
