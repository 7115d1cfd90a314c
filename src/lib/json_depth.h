// How deep a JSON text nests, found without parsing it, and a parse that
// refuses deep nesting before anything recursive can meet it. nlohmann's
// parser holds up, but copying, printing and walking a value recurse once per
// level, so about 20 000 levels of "[" from outside would end the process.
//
//   auto value = parse_json_bounded(body, 128);
//   if (!value) return fail("BAD_RESPONSE: " + value.error());
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace vireta {

// True when arrays and objects in `text` nest deeper than `max_depth`. The
// scan understands strings; it does not validate, and never counts fewer
// levels than a parser would reach.
[[nodiscard]] bool json_text_too_deep(std::string_view text, std::size_t max_depth);

// "JSON con más de N niveles de anidamiento".
[[nodiscard]] std::string json_too_deep_text(std::size_t max_depth);

// The parsed value of a whole JSON text. Fails with json_too_deep_text() for
// deeper nesting and with "JSON no válido" for anything that is not JSON.
[[nodiscard]] Result<nlohmann::json> parse_json_bounded(std::string_view text, std::size_t max_depth);

}  // namespace vireta
