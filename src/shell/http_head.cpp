/*
 * Parses a raw HTTP/1.x request head strictly, keeping the target, header names and values
 * undecoded. head_length finds where a head ends in buffered bytes. parse_head then splits it into
 * CR LF lines and checks the request line. It also checks that each header name is a token and
 * each value has no control bytes, refusing the whole head at the first bad byte. RequestHead's
 * lookups match names in any case, and query_value scans an undecoded query.
 */
#include "shell/http_head.h"

#include <algorithm>
#include <cctype>

#include "lib/text.h"

namespace vireta {

namespace {

constexpr std::string_view kCrlf = "\r\n";

bool is_token_char(unsigned char c) {
  // The punctuation list is HTTP's token set, and isalnum gets an unsigned value as it requires.
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Field values may hold any byte but controls (a tab is allowed); bytes of 0x80
// and above pass, for the channel to judge.
bool is_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

// Only spaces and tabs are trimmed, since CR and LF were already refused by the caller.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool parse_request_line(std::string_view line, RequestHead& head) {
  const size_t a = line.find(' ');
  if (a == std::string_view::npos) return false;
  const size_t b = line.find(' ', a + 1);
  // The line needs exactly two spaces. "GET / HTTP/1.1" passes, while a third space anywhere,
  // doubled ones included, fails it.
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return false;
  const std::string_view method = line.substr(0, a), target = line.substr(a + 1, b - a - 1),
                         version = line.substr(b + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return is_token_char(c); }))
    return false;
  // An origin-form target: printable ASCII without blanks, starting at the root.
  if (target.empty() || target.front() != '/' ||
      !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
    return false;
  // Any other version, HTTP/2 or lower case included, refuses the head.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  head.method = method;
  head.target = target;
  head.version = version;
  return true;
}

}  // namespace

std::string_view RequestHead::path() const {
  const std::string_view t = target;
  // With no "?", find gives npos and the whole target is the path.
  return t.substr(0, t.find('?'));
}

std::string_view RequestHead::query() const {
  const size_t q = target.find('?');
  // A trailing "?" with nothing after it gives the same empty view as no query.
  return q == std::string::npos ? std::string_view() : std::string_view(target).substr(q + 1);
}

const std::string* RequestHead::find(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Only the first match is returned, so callers that must refuse duplicates check count() as
    // well.
    if (ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

std::size_t RequestHead::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return ascii_iequals(h.first, name); }));
}

std::size_t head_length(std::string_view buffered) {
  const size_t end = buffered.find("\r\n\r\n");
  // The added 4 counts the terminator itself. A complete head is never shorter than 4 bytes, so 0
  // is free to mean "not yet".
  return end == std::string_view::npos ? 0 : end + 4;
}

std::optional<RequestHead> parse_head(std::string_view head) {
  if (!head.ends_with("\r\n\r\n")) return std::nullopt;
  // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" this leaves two lines that both end in CR LF, so find
  // below never returns npos.
  head.remove_suffix(2);  // each line, the last included, now ends in CR LF
  RequestHead out;
  bool first = true;
  while (!head.empty()) {
    const size_t end = head.find(kCrlf);
    const std::string_view line = head.substr(0, end);
    head.remove_prefix(end + kCrlf.size());
    // A bare CR or LF inside a line would let two parsers split it differently.
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    if (first) {
      if (!parse_request_line(line, out)) return std::nullopt;
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;  // also folded lines
    const std::string_view name = line.substr(0, colon);
    // A blank before the colon, as in "Host : x", fails here too.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    // A value that is empty after trimming is still kept.
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (!std::all_of(value.begin(), value.end(), [](char c) { return is_value_char(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    // Repeated names are all kept in arrival order.
    out.headers.emplace_back(name, value);
  }
  if (first) return std::nullopt;
  return out;
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    // Both a bare "t" and "t=" give an empty value. Keys compare undecoded, and the first match
    // wins.
    if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace vireta
