// The head of an HTTP/1.1 request exactly as it came on the wire. Serve mode
// reads each head itself before the HTTP library sees the connection, so that
// header values and the command name reach the channel undecoded (the channel
// decodes them once) and a call can be judged before its body is read.
//
//   const size_t n = head_length(buffered);   // 0 while the blank line is missing
//   if (n) if (auto head = parse_head(buffered.substr(0, n))) use(*head);
//
// Pure functions of plain values; no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vireta {

// Heads longer than this are refused; the page's heads are well under 2 KiB.
inline constexpr std::size_t kMaxHeadBytes = std::size_t{16} * 1024;

struct RequestHead {
  std::string method;
  std::string target;  // path and query as sent, undecoded
  std::string version;
  // Names and values as sent, values without surrounding blanks.
  std::vector<std::pair<std::string, std::string>> headers;

  [[nodiscard]] std::string_view path() const;
  [[nodiscard]] std::string_view query() const;  // after "?", empty when none
  // The first header with this name (any case), or nullptr.
  [[nodiscard]] const std::string* find(std::string_view name) const;
  [[nodiscard]] std::size_t count(std::string_view name) const;
};

// The verdict on a head, before anything else of the request is read.
struct Admission {
  // Workers that answer the page's command calls are kept apart from those
  // that send page files, which anyone on the machine may ask for, and from
  // those that hold the event streams open.
  enum class Lane { page, commands, events };
  int status = 0;       // 0: admitted; else the status of the refusal
  std::string message;  // the refusal's text
  Lane lane = Lane::page;
};

// Bytes up to and including the CR LF CR LF that ends the head; 0 when the
// buffer does not hold a whole head yet.
[[nodiscard]] std::size_t head_length(std::string_view buffered);

// nullopt when the head is not a well-formed HTTP/1.x request head (folded
// lines, a name that is not a token, control bytes in a value...).
[[nodiscard]] std::optional<RequestHead> parse_head(std::string_view head);

// The value of `key` in an undecoded query ("a=1&t=ff"), undecoded; nullopt when absent.
[[nodiscard]] std::optional<std::string_view> query_value(std::string_view query, std::string_view key);

}  // namespace vireta
