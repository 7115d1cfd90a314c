// What both transports share: turning an HTTP-like call into a Request, and
// an Answer into status, content type and body. A body is read once, straight
// into the request (reserved from its length where the length is known), and
// an answer's bytes leave in the buffer the command made: nothing copies them.
//
//   Request req = build_request(command, content_type, std::move(headers));
//   std::span<char> room = body_room(req, length);   // read the body into room
//   dispatcher.dispatch(std::move(req), [](Answer a) { send(encode_answer(std::move(a))); });
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/channel.h"

namespace vireta {

// A body sent as application/octet-stream is raw bytes; anything else is JSON
// text, parsed later by the dispatcher (an empty body is an empty object).
[[nodiscard]] bool is_raw_content_type(std::string_view content_type);

// The call without its body: `raw` follows the content type.
[[nodiscard]] Request build_request(std::string command, std::string_view content_type,
                                    std::vector<std::pair<std::string, std::string>> headers);

// Sizes the request's body (the raw bytes or the JSON text, as `raw` says) to
// `size` bytes and answers all of them: bytes already read stay in front.
// Growing keeps the buffer's spare room, so reading in growing steps is cheap.
std::span<char> body_room(Request& req, std::size_t size);
// Reserves room for a body of `size` bytes, so that growing up to it moves nothing.
void body_reserve(Request& req, std::size_t size);

// "TOO_LARGE: El cuerpo de la llamada a <command> supera el máximo de <n> MB":
// both transports refuse a body over the command's limit with it, status 413.
[[nodiscard]] std::string body_too_large_text(std::string_view command, std::size_t limit);

struct EncodedAnswer {
  int status;
  std::string content_type;
  std::string text;  // a JSON answer or an error text
  Bytes bytes;       // a raw answer, as the command made it
  [[nodiscard]] std::string_view body() const {
    return bytes.empty() ? std::string_view(text)
                         : std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};
// Takes the answer whole: raw bytes move into the encoded answer.
[[nodiscard]] EncodedAnswer encode_answer(Answer answer);

// %XX in a URL path segment; invalid escapes stay as they are.
[[nodiscard]] std::string percent_decode_path(std::string_view s);

}  // namespace vireta
