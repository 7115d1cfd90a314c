// One HTTP request with libcurl: a total time-out, no redirects unless asked,
// and failures that tell a time-out and a failed connection apart from the
// rest.
//
//   platform::HttpRequest req{.method = "POST", .url = base + path,
//                             .headers = {{"x-api-key", key}},
//                             .body = json_text, .timeout = 180s};
//   auto res = platform::http_perform(req);
//   if (!res && res.error().kind == platform::HttpFailure::timeout) ...
//
// Header values with a byte outside visible ASCII (tab allowed) are refused
// before anything is sent, so a value can never add a header line. Verbose
// output is never on; `Expect: 100-continue` is never sent.
//
// Thread rules: blocks for the whole transfer; call it from the runtime's
// blocking pool. Calls share nothing.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

namespace vireta::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse;

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{180000};  // connection, head and body together
  // Follow redirects to https addresses only; off for everything that carries a key.
  bool follow_https_redirects = false;
  // Called once the response head has arrived; returning true drops the body
  // unread (the response then has an empty body and `body_skipped`).
  std::function<bool(int status)> skip_body;
  // When set, the body is handed over piece by piece as it arrives instead of
  // being kept in `HttpResponse::body`; `head` holds the status and headers.
  // Returning false ends the transfer (a `transfer` failure).
  std::function<bool(const HttpResponse& head, std::string_view piece)> on_body;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names as received
  std::string body;
  bool body_skipped = false;

  // The last value of a header, compared without case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

enum class HttpFailure {
  timeout,   // the time-out ran out
  connect,   // no connection (refused, unreachable, host not resolved)
  refused,   // the request was not sent: a bad header or address
  transfer,  // anything else
};

struct HttpError {
  HttpFailure kind;
  std::string text;            // the transport's own description
  bool head_received = false;  // the failure came while reading the body
};

[[nodiscard]] tl::expected<HttpResponse, HttpError> http_perform(const HttpRequest& request);

// True when every byte is visible ASCII or a tab.
[[nodiscard]] bool is_safe_header_value(std::string_view value);

}  // namespace vireta::platform
