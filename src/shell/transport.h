// What both transports share: turning an HTTP-like call into a Request, and
// an Answer into status, content type and body.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lib/channel.h"

namespace vireta {

// A body sent as application/octet-stream is raw bytes; anything else is JSON
// text, parsed later by the dispatcher (an empty body is an empty object).
[[nodiscard]] Request build_request(std::string command, const std::string& content_type, std::string body,
                                    std::vector<std::pair<std::string, std::string>> headers);

struct EncodedAnswer {
  int status;
  std::string content_type;
  std::string body;
};
[[nodiscard]] EncodedAnswer encode_answer(const Answer& answer);

// %XX in a URL path segment; invalid escapes stay as they are.
[[nodiscard]] std::string percent_decode_path(std::string_view s);

}  // namespace vireta
