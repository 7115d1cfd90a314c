// JSON reading and the printed form of project.json.
//
//   auto value = parse_json_text(bytes);          // bounded nesting, UTF-8 error text
//   auto text = print_project_json(*value);       // two spaces, keys by bytes, no final newline
//   atomic_write_with(path, [&](const ChunkWriter& w) { return print_project_json_to(*value, w); });
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/channel.h"
#include "lib/json_depth.h"
#include "lib/result.h"
#include "storage/internal/files.h"

namespace vireta::storage {

// Deeper JSON is refused: the printer and the transports recurse per level.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// "JSON con más de 1000 niveles de anidamiento".
std::string too_deep_text();

// Parses a whole JSON text (trailing white space allowed). The failure says in
// Spanish where the text stops being JSON ("no es JSON válido en la línea 3,
// columna 14"), or is too_deep_text().
[[nodiscard]] Result<Json> parse_json_text(std::string_view text);

// True when parse_json_text would succeed; checks without building the value.
[[nodiscard]] bool is_json_text(std::string_view text);

// The length of the well-formed UTF-8 sequence at s[i] (no overlong forms,
// surrogates or code points above U+10FFFF), or 0.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// Appends `s` quoted as project.json prints strings: only '"', '\\' and
// control characters escaped. False, with `out` partly appended, when `s` is
// not UTF-8.
[[nodiscard]] bool append_json_string(std::string& out, std::string_view s);

// Appends `d` in nlohmann's shortest round-trip form ("1.0", "1e+300"), or
// "null" when it is not finite.
void append_json_double(std::string& out, double d);

// The output side shared by the printers of project.json: one reused buffer
// handed to the writer in pieces of about 1 MiB (few system calls, and a
// large project never sits in memory twice), and the first failure.
class ProjectJsonOut {
 public:
  explicit ProjectJsonOut(const ChunkWriter& write);
  // Keeps the whole text in `buffer` (emptied first, its capacity kept) until
  // flush() hands it over.
  ProjectJsonOut(const ChunkWriter& write, std::string buffer);
  ProjectJsonOut(const ProjectJsonOut&) = delete;
  ProjectJsonOut& operator=(const ProjectJsonOut&) = delete;

  // Hands the buffered bytes to the writer.
  [[nodiscard]] bool flush();
  const std::string& error() const { return error_; }

 protected:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  [[nodiscard]] bool maybe_flush() { return whole_ || out_.size() < kChunk || flush(); }
  // False, with too_deep_text(), for a container deeper than kMaxJsonDepth.
  [[nodiscard]] bool enter(std::size_t depth);
  void indent(std::size_t depth) { out_.append(kSpaces, 0, 2 * depth); }
  // Records the failure; always false.
  bool failed(std::string text);

  std::string out_;

 private:
  inline static const std::string kSpaces = std::string(2 * (kMaxJsonDepth + 1), ' ');

  const ChunkWriter& write_;
  const bool whole_ = false;
  std::string error_;
};

// The form of project.json: two-space indentation, the members of every object
// in ascending byte order of their keys, strings as UTF-8 with only '"', '\\'
// and control characters escaped, integers as read, other numbers in the
// shortest form that reads back to the same double, no final line break.
// Fails for values nested deeper than kMaxJsonDepth and for strings that are
// not UTF-8.
[[nodiscard]] Result<std::string> print_project_json(const Json& value);

// The same form handed to `write` (atomic_write_with's) in pieces of about 1 MiB, so a large
// project goes to its file without a second copy in memory.
[[nodiscard]] Result<void> print_project_json_to(const Json& value, const ChunkWriter& write);

}  // namespace vireta::storage
