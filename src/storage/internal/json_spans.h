// A JSON text read as a flat tree of slices of that text, printed in the form
// of project.json without nlohmann's DOM: for a project of many megabytes the
// DOM's node and allocation per key and value cost far more than the bytes.
//
//   auto spans = JsonSpans::read(text);           // nullopt: use parse_json_text
//   if (spans) spans->print_to(0, write);          // same bytes as print_project_json_to
//
// The reader is stricter than nlohmann's: whatever it accepts, nlohmann reads
// to a value that prints to the very same bytes; whatever it is unsure of
// (byte-order mark, numbers out of the double range, nesting deeper than
// kMaxJsonDepth, texts of 512 MiB or more) it refuses, and the caller takes the DOM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/large_blocks.h"
#include "lib/result.h"
#include "storage/internal/files.h"

namespace vireta::storage {

// A tree of a large project faults in tens of megabytes: its blocks come
// from the large-block allocator, on huge pages.
using vireta::LargeAllocator;

class JsonSpans {
 public:
  using Index = std::uint32_t;  // of a node; the whole text is node 0
  enum class Kind : std::uint8_t {
    object,    // members follow as key, value, key, value...
    array,     // elements follow
    plain,     // string without escapes: its bytes in the text, printed as they are
    decoded,   // string with escapes: decoded into decoded_
    integer,   // printed as the text has it
    floating,  // re-printed from the double in floats_
    literal,   // true, false, null
  };

  // The tree of `text`, which must outlive it; nullopt as said above.
  [[nodiscard]] static std::optional<JsonSpans> read(std::string_view text);

  [[nodiscard]] Kind kind(Index node) const { return nodes_[node].kind(); }
  // The value of `object`'s member `key`; the last one when the key repeats,
  // as nlohmann's reader keeps it.
  [[nodiscard]] std::optional<Index> member(Index object, std::string_view key) const;
  // The decoded bytes of a string node.
  [[nodiscard]] std::string_view string_value(Index node) const;
  // A number node's value; nullopt for any other node.
  [[nodiscard]] std::optional<double> number_value(Index node) const;
  [[nodiscard]] bool is_null(Index node) const;

  // `node` in print_project_json_to's form, handed to `write` in pieces.
  [[nodiscard]] Result<void> print_to(Index node, const ChunkWriter& write) const;

 private:
  // Eight bytes, as a large project has millions: the first page faults of
  // a bigger node array cost more than the whole scan.
  struct Node {
    // Containers: the index after their last descendant. Strings, numbers,
    // literals: where their bytes start (floating: the index in floats_).
    std::uint32_t at = 0;
    // The kind in the top three bits; below, the length of those bytes.
    std::uint32_t kind_length = 0;

    Kind kind() const { return static_cast<Kind>(kind_length >> kLengthBits); }
    std::uint32_t length() const { return kind_length & kMaxLength; }
  };
  static constexpr unsigned kLengthBits = 29;
  static constexpr std::uint32_t kMaxLength = (std::uint32_t{1} << kLengthBits) - 1;
  class Reader;
  class Printer;

  // The node after `node` and all its descendants.
  [[nodiscard]] Index next(Index node) const {
    const Node& n = nodes_[node];
    return n.kind() == Kind::object || n.kind() == Kind::array ? n.at : node + 1;
  }

  std::string_view text_;
  std::vector<Node, LargeAllocator<Node>> nodes_;
  std::string decoded_;
  std::vector<double, LargeAllocator<double>> floats_;
};

// The arguments of write_project read without a DOM: nullopt unless `body` is
// an object with string `root` and `id`, an object `data` and, when present,
// a number or null `expectedUpdatedAt`, all within what JsonSpans reads. Any
// other body takes nlohmann's path, whose answers (and their order:
// arguments, root, id, data, expectedUpdatedAt) stay what they always were.
struct ProjectWriteBody {
  std::string root;
  std::string id;
  JsonSpans spans;
  JsonSpans::Index data = 0;
  std::optional<double> expected_updated_at;
};
[[nodiscard]] std::optional<ProjectWriteBody> read_project_write_body(std::string_view body);

}  // namespace vireta::storage
