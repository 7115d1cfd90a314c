/*
 * Judges a request on its head alone and picks its lane. Command paths need the launch token, no
 * foreign Origin, and one trustworthy length within the command's limit. The event stream and page
 * files take no body. A refusal carries its status, its text and the page lane; an admission
 * carries status 0.
 */
#include "shell/serve_rules.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "lib/text.h"
#include "shell/transport.h"

namespace vireta {

namespace {

constexpr std::string_view kForbidden = "Forbidden";

// The declared body length: 0 when there is none, nullopt when it cannot be
// trusted (several lengths, not a number, a transfer coding).
std::optional<std::size_t> declared_length(const RequestHead& head) {
  // Any Transfer-Encoding makes the length untrusted, even beside a Content-Length, so a chunked
  // body never passes as sized or empty.
  if (head.count("Transfer-Encoding")) return std::nullopt;
  const std::size_t n = head.count("Content-Length");
  if (n == 0) return 0;
  const std::string* value = head.find("Content-Length");
  // Capping at 18 digits keeps stoull from overflowing, since 999999999999999999 is below 2^64; a
  // sign, a space or an empty value fails the digit check.
  if (n > 1 || value->empty() || value->size() > 18 ||
      !std::all_of(value->begin(), value->end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return std::stoull(*value);
}

bool has_token(std::optional<std::string_view> sent, std::string_view token) {
  return sent && constant_time_equal(*sent, token);
}

Admission refuse(int status, std::string message) { return {status, std::move(message), Admission::Lane::page}; }

}  // namespace

ServeRules::ServeRules(int port, std::string launch_token, std::function<std::size_t(std::string_view)> limit)
    : host("127.0.0.1:" + std::to_string(port)),
      origin("http://127.0.0.1:" + std::to_string(port)),
      token(std::move(launch_token)),
      body_limit(std::move(limit)) {}

Admission admit_head(const RequestHead& head, const ServeRules& rules) {
  if (head.count("Host") != 1 || *head.find("Host") != rules.host) return refuse(403, std::string(kForbidden));
  const std::string_view path = head.path();
  const auto length = declared_length(head);

  if (path.starts_with(kCommandPrefix)) {
    const std::size_t origins = head.count("Origin");
    // A missing Origin passes; a repeated or different one is refused, as is a token header that
    // is missing, repeated or wrong.
    if (origins > 1 || (origins == 1 && *head.find("Origin") != rules.origin) || head.count("x-vireta-token") != 1 ||
        !has_token(*head.find("x-vireta-token"), rules.token))
      return refuse(403, std::string(kForbidden));
    // A command body must have one plain Content-Length, so its size can be judged against the
    // limit before any byte is read.
    if (!length) return refuse(411, "Se requiere un único Content-Length para el cuerpo de la llamada");
    const std::string command = percent_decode_path(path.substr(kCommandPrefix.size()));
    const std::size_t limit = rules.body_limit(command);
    // For example, with a limit of 8388608 bytes, a declared length of 9000000 is refused with
    // 413.
    if (*length > limit) return refuse(413, body_too_large_text(command, limit));
    return {0, {}, Admission::Lane::commands};
  }
  const bool events = path == kEventsPath;
  if (events && !has_token(query_value(head.query(), "t"), rules.token)) return refuse(403, std::string(kForbidden));
  // Page files and the event stream take no body.
  if (length != std::size_t{0}) return refuse(413, "Esta dirección no recibe un cuerpo");
  return {0, {}, events ? Admission::Lane::events : Admission::Lane::page};
}

}  // namespace vireta
