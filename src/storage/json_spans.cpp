/*
 * Reads a JSON text into a JsonSpans tree by one recursive-descent pass, and answers questions
 * about that tree. The Reader appends nodes in document order, so a container comes before all its
 * descendants, and its `at`, filled in when it closes, points just past them. A string without
 * escapes points into the text, a string with escapes points into decoded_, and a double is stored
 * in floats_. member, string_value, number_value and is_null read those nodes back.
 * read_project_write_body uses them to pull out write_project's arguments, and any refusal along
 * the way yields nullopt, leaving the work to nlohmann.
 */
#include "storage/internal/json_spans.h"

#include <charconv>
#include <cstdint>

#include "storage/internal/json_text.h"

namespace vireta::storage {

// Recursive descent over the text, one node per value. Every failure just
// answers false: the caller's fallback, nlohmann, words the error.
class JsonSpans::Reader {
 public:
  Reader(std::string_view text, JsonSpans& out) : text_(text), out_(out) {
    // Most values of a project take more than four bytes of text; the
    // vector grows past this when they do not.
    out_.nodes_.reserve(text.size() / 4 + 1);
  }

  // The text must hold exactly one value, with only white space around it: for "{} x" pos_ stops
  // at the "x" and the check fails.
  bool document() {
    skip_space();
    if (!value(0)) return false;
    skip_space();
    return pos_ == text_.size();
  }

 private:
  // `depth` counts the containers around this value, so the top value is at 0 and the outermost
  // container at 1. Any other first byte goes to number(), which refuses what cannot start a
  // number.
  bool value(std::size_t depth) {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{': return container(Kind::object, depth + 1);
      case '[': return container(Kind::array, depth + 1);
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  // The container is pushed before its children, so its index comes first; closed() later fills in
  // its end. For "[1,[2]]" the nodes are 0 array(at 4), 1 integer, 2 array(at 4), 3 integer. A
  // trailing comma fails, because after ',' the loop wants a value and finds the closing bracket
  // instead.
  bool container(Kind kind, std::size_t depth) {
    // nlohmann's parse_json_args refuses the same depth, counted the same way.
    if (depth > kMaxJsonDepth) return false;
    const bool object = kind == Kind::object;
    const char close = object ? '}' : ']';
    const Index self = push(kind, 0, 0);
    ++pos_;
    skip_space();
    if (at(close)) return closed(self);
    for (;;) {
      if (object) {
        // The key node is pushed directly before its value node, which gives the pairing that
        // member() walks.
        if (!at('"') || !string()) return false;
        skip_space();
        if (!at(':')) return false;
        ++pos_;
        skip_space();
      }
      if (!value(depth)) return false;
      skip_space();
      if (at(close)) return closed(self);
      if (!at(',')) return false;
      ++pos_;
      skip_space();
    }
  }

  bool closed(Index self) {
    ++pos_;
    // The end is the current node count, which is the index after the last descendant pushed.
    out_.nodes_[self].at = static_cast<Index>(out_.nodes_.size());
    return true;
  }

  // `begin` is the byte after the opening quote, so a plain node covers only the bytes between the
  // quotes. On the first backslash, escaped_string takes over from the same `begin`.
  bool string() {
    const std::size_t begin = ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') break;
      if (c == '\\') return escaped_string(begin);
      if (!text_byte(c)) return false;
    }
    push(Kind::plain, begin, pos_ - begin);
    ++pos_;
    return true;
  }

  // Steps over one unescaped byte (or UTF-8 sequence) of a string.
  bool text_byte(unsigned char c) {
    if (c < 0x20) return false;  // JSON wants control characters escaped
    if (c < 0x80) {
      ++pos_;
      return true;
    }
    // A length of zero means the bytes are not UTF-8. It leaves pos_ where it is, and the string
    // fails.
    const std::size_t len = utf8_sequence_length(text_, pos_);
    pos_ += len;
    return len != 0;
  }

  // The rest of a string from its first backslash, decoded as nlohmann does.
  bool escaped_string(std::size_t begin) {
    // All decoded strings share decoded_. Each node keeps an offset and a length into it, not a
    // pointer, so later appends that reallocate the buffer do not spoil earlier nodes.
    std::string& d = out_.decoded_;
    const std::size_t start = d.size();
    d.append(text_, begin, pos_ - begin);
    for (;;) {
      if (pos_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') break;
      if (c == '\\') {
        if (!escape()) return false;
        continue;
      }
      const std::size_t from = pos_;
      if (!text_byte(c)) return false;
      d.append(text_, from, pos_ - from);
    }
    push(Kind::decoded, start, d.size() - start);
    ++pos_;
    return true;
  }

  // On entry pos_ is at the backslash; the increment moves to the escape letter.
  bool escape() {
    if (++pos_ >= text_.size()) return false;
    const char c = text_[pos_++];
    std::string& d = out_.decoded_;
    switch (c) {
      case '"':
      case '\\':
      case '/': d += c; return true;
      case 'b': d += '\b'; return true;
      case 'f': d += '\f'; return true;
      case 'n': d += '\n'; return true;
      case 'r': d += '\r'; return true;
      case 't': d += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    // hex4 shifts into `code`, so it must start at zero, and `low` below must too.
    std::uint32_t code = 0;
    if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;  // a lone low surrogate
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate stands only before an escaped low one.
      std::uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u") return false;
      pos_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(d, code);
    return true;
  }

  bool hex4(std::uint32_t& code) {
    if (pos_ + 4 > text_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      const int v = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
      if (v < 0) return false;
      code = code << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
  }

  // Lone surrogates are refused before this point, and a pair yields at most 0x10FFFF, so four
  // bytes are enough.
  static void append_utf8(std::string& d, std::uint32_t code) {
    const auto byte = [&d](std::uint32_t b) { d += static_cast<char>(b); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | code >> 6);
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | code >> 12);
      byte(0x80 | (code >> 6 & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | code >> 18);
      byte(0x80 | (code >> 12 & 0x3F));
      byte(0x80 | (code >> 6 & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  // This follows JSON's number grammar: an optional '-', then "0" or digits, then an optional
  // fraction and an optional exponent, each needing at least one digit.
  bool number() {
    const std::size_t begin = pos_;
    if (at('-')) ++pos_;
    if (at('0')) {
      ++pos_;  // no leading zeros: "01" ends here and fails in the container
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (at('.')) {
      integral = false;
      ++pos_;
      if (!digits()) return false;
    }
    if (at('e') || at('E')) {
      integral = false;
      ++pos_;
      if (at('+') || at('-')) ++pos_;
      if (!digits()) return false;
    }
    const char* first = text_.data() + begin;
    const char* last = text_.data() + pos_;
    // nlohmann keeps an integer that fits 64 bits as an integer (printed as
    // written, "-0" as "0") and reads any other number as a double.
    if (integral) {
      const bool negative = *first == '-';
      if (negative && last - first == 2 && first[1] == '0') {
        push(Kind::integer, begin + 1, 1);
        return true;
      }
      std::int64_t i;
      std::uint64_t u;
      // "18446744073709551616" overflows uint64 and "-9223372036854775809" overflows int64. Both
      // fall through to the double path.
      const auto r = negative ? std::from_chars(first, last, i) : std::from_chars(first, last, u);
      if (r.ec == std::errc{} && r.ptr == last) {
        push(Kind::integer, begin, pos_ - begin);
        return true;
      }
    }
    // Correctly rounded like nlohmann's strtod; out of range (where strtod
    // gives infinity or flushes) is left to nlohmann.
    double d;
    const auto r = std::from_chars(first, last, d);
    if (r.ec != std::errc{} || r.ptr != last) return false;
    out_.floats_.push_back(d);
    // A floating node keeps its index in floats_ in `at`, and a length of zero.
    push(Kind::floating, out_.floats_.size() - 1, 0);
    return true;
  }

  bool digits() {
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > begin;
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    push(Kind::literal, pos_, word.size());
    pos_ += word.size();
    return true;
  }

  // Both values fit: read() refuses texts longer than kMaxLength, and decoded_ and floats_ never
  // grow past the text's size.
  Index push(Kind kind, std::size_t start, std::size_t length) {
    out_.nodes_.push_back({static_cast<std::uint32_t>(start),
                           static_cast<std::uint32_t>(kind) << kLengthBits | static_cast<std::uint32_t>(length)});
    return static_cast<Index>(out_.nodes_.size() - 1);
  }

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // Only JSON's four white-space bytes are skipped.
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }

  std::string_view text_;
  JsonSpans& out_;
  std::size_t pos_ = 0;
};

// The tree keeps a view of `text`, not a copy, so the caller's text must outlive the returned
// spans.
std::optional<JsonSpans> JsonSpans::read(std::string_view text) {
  // Lengths share their 32 bits with the kind.
  if (text.size() > kMaxLength) return std::nullopt;
  JsonSpans spans;
  spans.text_ = text;
  if (!Reader(text, spans).document()) return std::nullopt;
  return spans;
}

std::optional<JsonSpans::Index> JsonSpans::member(Index object, std::string_view key) const {
  std::optional<Index> found;
  // The key sits at k and its value at k + 1; next(k + 1) steps over the value and all its
  // descendants to reach the following key. The loop does not stop at a match, so a later
  // duplicate key replaces an earlier one.
  for (Index k = object + 1; k < nodes_[object].at; k = next(k + 1)) {
    if (string_value(k) == key) found = k + 1;
  }
  return found;
}

std::string_view JsonSpans::string_value(Index node) const {
  const Node& n = nodes_[node];
  // A plain string's slice comes from the text and a decoded one's from decoded_; `at` and the
  // length are relative to whichever buffer is chosen.
  return (n.kind() == Kind::decoded ? std::string_view(decoded_) : text_).substr(n.at, n.length());
}

std::optional<double> JsonSpans::number_value(Index node) const {
  const Node& n = nodes_[node];
  if (n.kind() == Kind::floating) return floats_[n.at];
  if (n.kind() != Kind::integer) return std::nullopt;
  // The reader took this text as an integer of 64 bits, signed or not.
  const std::string_view text = text_.substr(n.at, n.length());
  double d = 0;
  // An integer beyond 2^53 becomes the nearest double.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  if (r.ec != std::errc{}) return std::nullopt;
  return d;
}

bool JsonSpans::is_null(Index node) const {
  const Node& n = nodes_[node];
  // The literal's bytes tell null apart from true and false.
  return n.kind() == Kind::literal && text_.substr(n.at, n.length()) == "null";
}

std::optional<ProjectWriteBody> read_project_write_body(std::string_view body) {
  auto spans = JsonSpans::read(body);
  // Node 0 is the value of the whole body.
  if (!spans || spans->kind(0) != JsonSpans::Kind::object) return std::nullopt;
  const auto root = spans->member(0, "root");
  const auto id = spans->member(0, "id");
  const auto data = spans->member(0, "data");
  const auto is_string = [&](JsonSpans::Index n) {
    return spans->kind(n) == JsonSpans::Kind::plain || spans->kind(n) == JsonSpans::Kind::decoded;
  };
  if (!root || !id || !data || !is_string(*root) || !is_string(*id) || spans->kind(*data) != JsonSpans::Kind::object)
    return std::nullopt;
  std::optional<double> expected;
  // A missing or null expectedUpdatedAt leaves `expected` empty. Any value that is not a number,
  // such as a string, refuses the body.
  if (const auto e = spans->member(0, "expectedUpdatedAt"); e && !spans->is_null(*e)) {
    expected = spans->number_value(*e);
    if (!expected) return std::nullopt;
  }
  // Elements of a braced list are evaluated left to right, so root and id are copied out before
  // `spans` is moved. The moved tree still views `body`, which therefore has to outlive the
  // answer.
  ProjectWriteBody out{std::string(spans->string_value(*root)), std::string(spans->string_value(*id)),
                       std::move(*spans), *data, expected};
  return out;
}

}  // namespace vireta::storage
