/*
 * Turns JSON text into nlohmann values and prints nlohmann values back as text. parse_json_text
 * and is_json_text both refuse text nested past kMaxJsonDepth before nlohmann reads it; the first
 * turns a parse failure into a Spanish line-and-column message, the second only answers yes or no.
 * The printer lays out nlohmann's dump(2) form by hand into ProjectJsonOut's reused buffer, which
 * flush hands to the ChunkWriter, keeping the first failure as error(). append_json_string and
 * append_json_double are also used by the slice printer, so both print strings and numbers alike.
 */
#include "storage/internal/json_text.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "lib/text.h"

namespace vireta::storage {

// The one message for nesting past kMaxJsonDepth, used by the parser, the validator and enter().
std::string too_deep_text() { return json_too_deep_text(kMaxJsonDepth); }

namespace {

// The reader's own text is English and names its internals; a person needs where
// the text stops being JSON. `byte` is the reader's: 1-based, past the end when
// the text ended early.
std::string parse_error_text(std::string_view text, std::size_t byte) {
  // Checked first, so a blank or empty file is called empty and not cut short.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "el archivo está vacío";
  // A byte past the end means the text ended inside a value, as in `{"a": 1`.
  if (byte > text.size()) return "el JSON está cortado: el archivo termina antes de cerrarlo";
  std::size_t line = 1;
  std::size_t column = 1;
  // Only the bytes before the failing one are counted: for byte 5 the loop sees text[0] to
  // text[3].
  for (std::size_t i = 0; i + 1 < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so "ñ" (two bytes)
      // moves the column by one.
      ++column;  // characters, not bytes
    }
  }
  return "no es JSON válido en la línea " + std::to_string(line) + ", columna " + std::to_string(column);
}

}  // namespace

Result<Json> parse_json_text(std::string_view text) {
  // Depth is checked on the raw text first, so nlohmann's recursive parser never descends past the
  // limit.
  if (json_text_too_deep(text, kMaxJsonDepth)) return fail(too_deep_text());
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    return fail(parse_error_text(text, e.byte));
  } catch (const Json::exception& e) {
    // Other nlohmann errors are passed through utf8_lossy, so the message is UTF-8 whatever it
    // quotes.
    return fail(utf8_lossy(e.what()));
  }
}

namespace {

// Accepts every event: only the reader's own checks count.
struct ValidateOnly {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // Returning false here makes sax_parse stop and return false on bad text.
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }
};

}  // namespace

bool is_json_text(std::string_view text) {
  if (json_text_too_deep(text, kMaxJsonDepth)) return false;
  ValidateOnly handler;
  try {
    // The handler keeps nothing, so checking a large text builds no values.
    return Json::sax_parse(text, &handler);
  } catch (const Json::exception&) {
    return false;
  }
}

// Length of the well-formed UTF-8 sequence starting at s[i], or 0; i must be below s.size(). Only
// the second byte's range depends on the lead: E0 A0 80 gives 3, while the overlong E0 9F BF gives
// 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of s is invalid.
  if (i + len > s.size()) return 0;
  for (std::size_t j = 1; j < len; ++j) {
    const auto b = static_cast<unsigned char>(s[i + j]);
    if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) return 0;
  }
  return len;
}

namespace {

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

}  // namespace

// Copies runs of bytes needing no escape with one append each. On a byte that starts no valid
// UTF-8 sequence it returns false with out already holding the opening quote and the runs before
// it, so the caller must treat out as spoiled. DEL (0x7F) is copied as it is.
bool append_json_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t len = utf8_sequence_length(s, i);
      if (len == 0) return false;
      i += len;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    // The pending run goes out before the escape, keeping the bytes in order.
    out.append(s, run, i - run);
    append_escape(out, c);
    run = ++i;
  }
  out.append(s, run, n - run);
  out += '"';
  return true;
}

void append_json_double(std::string& out, double d) {
  // NaN and the infinities have no JSON form; they print as null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // nlohmann's shortest round-trip form (Grisu2), "1.0" for whole values.
  char buffer[64];
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, d);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

ProjectJsonOut::ProjectJsonOut(const ChunkWriter& write) : write_(write) { out_.reserve(kChunk + 4096); }

// A buffer from an earlier use keeps its capacity but loses its contents.
ProjectJsonOut::ProjectJsonOut(const ChunkWriter& write, std::string buffer)
    : out_(std::move(buffer)), write_(write), whole_(true) {
  out_.clear();
}

bool ProjectJsonOut::flush() {
  if (out_.empty()) return true;
  // On a writer failure the buffer is not cleared and the error is kept.
  if (auto written = write_(out_); !written) return failed(written.error());
  out_.clear();
  return true;
}

// depth counts the container being entered, 1 for the top-level one; one level past kMaxJsonDepth
// fails.
bool ProjectJsonOut::enter(std::size_t depth) { return depth <= kMaxJsonDepth || failed(too_deep_text()); }

// Always false, so callers can write `return failed(...)`.
bool ProjectJsonOut::failed(std::string text) {
  error_ = std::move(text);
  return false;
}

namespace {

// Writes nlohmann's dump(2) form, byte for byte (tested), but into a reused
// buffer handed out in pieces: nlohmann's dump goes through a virtual call
// per character into one growing string, several times slower here.
class Printer : public ProjectJsonOut {
 public:
  using ProjectJsonOut::ProjectJsonOut;

  // False when nesting exceeds kMaxJsonDepth or a string is not UTF-8.
  bool value(const Json& v, std::size_t depth) {
    // depth is the parent's; a container is entered at depth + 1 and its closing bracket is
    // indented at depth - 1.
    switch (v.type()) {
      case Json::value_t::object: return object(v.get_ref<const Json::object_t&>(), depth + 1);
      case Json::value_t::array: return array(v.get_ref<const Json::array_t&>(), depth + 1);
      case Json::value_t::string: return string(v.get_ref<const std::string&>());
      case Json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; return true;
      case Json::value_t::number_integer: return integer(v.get<std::int64_t>());
      case Json::value_t::number_unsigned: return integer(v.get<std::uint64_t>());
      case Json::value_t::number_float: append_json_double(out_, v.get<double>()); return true;
      case Json::value_t::null:
      case Json::value_t::discarded: out_ += "null"; return true;
      case Json::value_t::binary: break;
    }
    // Binary values have no JSON text: the only type that fails here.
    return failed("valor binario en el proyecto");
  }

 private:
  bool object(const Json::object_t& members, std::size_t depth) {
    if (!enter(depth)) return false;
    if (members.empty()) {
      out_ += "{}";
      return true;
    }
    out_ += '{';
    bool first = true;
    // std::map<std::string, ...>: keys come in ascending byte order.
    for (const auto& [key, child] : members) {
      out_ += first ? "\n" : ",\n";
      first = false;
      indent(depth);
      if (!string(key)) return false;
      out_ += ": ";
      if (!value(child, depth) || !maybe_flush()) return false;
    }
    out_ += '\n';
    indent(depth - 1);
    out_ += '}';
    return true;
  }

  bool array(const Json::array_t& elements, std::size_t depth) {
    if (!enter(depth)) return false;
    if (elements.empty()) {
      out_ += "[]";
      return true;
    }
    out_ += '[';
    bool first = true;
    for (const auto& child : elements) {
      out_ += first ? "\n" : ",\n";
      first = false;
      indent(depth);
      if (!value(child, depth) || !maybe_flush()) return false;
    }
    out_ += '\n';
    indent(depth - 1);
    out_ += ']';
    return true;
  }

  template <class Int>
  bool integer(Int n) {
    // 24 bytes hold any int64 or uint64 in decimal (up to 20 digits and a sign), so to_chars
    // cannot run out of room.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    out_.append(buffer, static_cast<std::size_t>(r.ptr - buffer));
    return true;
  }

  bool string(std::string_view s) {
    return append_json_string(out_, s) || failed("texto que no es UTF-8 válido en el proyecto");
  }
};

}  // namespace

Result<void> print_project_json_to(const Json& value, const ChunkWriter& write) {
  Printer printer(write);
  // The closing flush sends whatever the buffer still holds once the value is printed.
  if (!printer.value(value, 0) || !printer.flush()) return fail(printer.error());
  return {};
}

// The writer here never fails, so only depth, binary or UTF-8 errors come back.
Result<std::string> print_project_json(const Json& value) {
  std::string out;
  const ChunkWriter append = [&out](std::string_view piece) -> Result<void> {
    out.append(piece);
    return {};
  };
  if (auto printed = print_project_json_to(value, append); !printed) return fail(printed.error());
  return out;
}

}  // namespace vireta::storage
