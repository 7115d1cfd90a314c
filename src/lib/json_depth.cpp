/*
 * Scans JSON text for bracket depth without parsing it, skipping string contents, and parses only
 * texts that pass that scan, turning depth or syntax errors into failure texts.
 */
#include "lib/json_depth.h"

namespace vireta {

bool json_text_too_deep(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '"':
        // Skip the string; an escape hides the character after it.
        for (++i; i < n && text[i] != '"'; ++i) {
          // A backslash skips the next character, so an escaped quote does not end the string; an
          // unclosed string runs to the end of the text.
          if (text[i] == '\\') ++i;
        }
        break;
      case '[':
      case '{':
        // With max_depth 2, "[[[" fails at its third bracket.
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

std::string json_too_deep_text(std::size_t max_depth) {
  return "JSON con más de " + std::to_string(max_depth) + " niveles de anidamiento";
}

Result<nlohmann::json> parse_json_bounded(std::string_view text, std::size_t max_depth) {
  if (json_text_too_deep(text, max_depth)) return fail(json_too_deep_text(max_depth));
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail("JSON no válido");
  return value;
}

}  // namespace vireta
