/*
 * Builds a Request from a call and encodes an Answer. build_request sets `raw` from the content
 * type, and body_room and body_reserve size the buffer that `raw` selects, so they must run after
 * it.
 */
#include "shell/transport.h"

#include <cctype>

namespace vireta {

// This is a prefix test, so parameters after the type, as in "application/octet-stream; x=y",
// still count as raw.
bool is_raw_content_type(std::string_view content_type) { return content_type.starts_with("application/octet-stream"); }

Request build_request(std::string command, std::string_view content_type,
                      std::vector<std::pair<std::string, std::string>> headers) {
  Request req;
  req.command = std::move(command);
  req.headers = std::move(headers);
  req.raw = is_raw_content_type(content_type);
  return req;
}

std::span<char> body_room(Request& req, std::size_t size) {
  if (req.raw) {
    req.body.resize(size);
    return {reinterpret_cast<char*>(req.body.data()), size};
  }
  req.text.resize(size);
  return {req.text.data(), size};
}

void body_reserve(Request& req, std::size_t size) {
  if (req.raw) {
    req.body.reserve(size);
  } else {
    req.text.reserve(size);
  }
}

// limit >> 20 gives whole MB rounded down, so a limit of 3.5 MB reads as 3.
std::string body_too_large_text(std::string_view command, std::size_t limit) {
  // Coded: the same call would be refused again, so callers do not retry it.
  return "TOO_LARGE: El cuerpo de la llamada a " + std::string(command) + " supera el máximo de " +
         std::to_string(limit >> 20) + " MB";
}

EncodedAnswer encode_answer(Answer a) {
  switch (a.kind) {
    case Answer::Kind::json:
      // Invalid UTF-8 in strings is replaced instead of throwing, so a JSON answer always encodes.
      return {a.status, "application/json", a.value.dump(-1, ' ', false, Json::error_handler_t::replace), {}};
    case Answer::Kind::bytes: return {a.status, "application/octet-stream", {}, std::move(a.bytes)};
    case Answer::Kind::error: break;
  }
  // An error that still has status 200 becomes 500, so an error never reads as success.
  return {a.status == 200 ? 500 : a.status, "text/plain; charset=utf-8", std::move(a.error), {}};
}

std::string percent_decode_path(std::string_view s) {
  std::string out;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < s.size(); ++i) {
    // Two hex digits must follow the %, so "a%2" and "%zz" stay as they are. There is only one
    // pass, so "%252F" ends as "%2F".
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace vireta
