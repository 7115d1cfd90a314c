#include "media/internal/tiff_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>

#include "lib/text.h"
#include "media/internal/pixel_work.h"

namespace vireta::media {

namespace {

// Why a reading stopped: a refusal, or a page this reading leaves to libtiff's
// own RGBA conversion (a layout the stretch and the drawing here do not take,
// or tags libtiff reads another way).
struct Why {
  std::string text;
  bool converted = false;
};

using Failure = tl::unexpected<Why>;

Failure fallback(std::string why) { return Failure(Why{std::move(why), true}); }
Failure error(std::string text) { return Failure(Why{std::move(text), false}); }

constexpr std::size_t kMaxChannels = 3;

// ---- directories, read as the stored pictures have always been read --------

// The tags the reading uses; the rest are passed over unread.
constexpr std::uint16_t kUsedTags[] = {254, 256, 257, 258, 262, 270, 274, 277, 282, 284, 285, 296, 320, 332, 338, 339};
// The colour map's entries for the widest palette drawn (8 bits).
constexpr std::size_t kColourMapEntries = std::size_t{3} * 256;

std::string tag_text(std::span<const std::uint8_t> bytes, bool ascii_type);

struct Tag {
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::vector<double> numbers;  // the first entries (up to the colour map's for it)
  // A text is read from the file when asked for: pages may share one long value.
  std::optional<std::span<const std::uint8_t>> text_bytes;
  [[nodiscard]] std::string text() const { return text_bytes ? tag_text(*text_bytes, type == 2) : std::string(); }
};

struct Page {
  std::size_t index = 0;
  std::map<std::uint16_t, Tag> tags;

  [[nodiscard]] std::optional<double> number(std::uint16_t tag) const {
    const auto it = tags.find(tag);
    if (it == tags.end() || it->second.numbers.empty()) return std::nullopt;
    return it->second.numbers[0];
  }
  [[nodiscard]] bool has(std::uint16_t tag) const { return tags.count(tag) != 0; }
  [[nodiscard]] std::string text(std::uint16_t tag) const {
    const auto it = tags.find(tag);
    return it == tags.end() ? std::string() : it->second.text();
  }
};

// The file's numbers in its byte order; offsets and counts of 4 bytes in a
// classic file, of 8 in a BigTIFF.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool le = true;
  bool big = false;
  [[nodiscard]] bool fits(std::uint64_t at, std::uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  [[nodiscard]] std::uint16_t u16(std::size_t at) const {
    return le ? std::uint16_t(b_[at] | b_[at + 1] << 8) : std::uint16_t(b_[at] << 8 | b_[at + 1]);
  }
  [[nodiscard]] std::uint32_t u32(std::size_t at) const {
    const std::uint32_t a = b_[at], b = b_[at + 1], c = b_[at + 2], d = b_[at + 3];
    return le ? (a | b << 8 | c << 16 | d << 24) : (a << 24 | b << 16 | c << 8 | d);
  }
  [[nodiscard]] std::uint64_t u64(std::size_t at) const {
    const std::uint64_t lo = u32(le ? at : at + 4), hi = u32(le ? at + 4 : at);
    return hi << 32 | lo;
  }
  [[nodiscard]] std::uint8_t u8(std::size_t at) const { return b_[at]; }
  // An offset or a count of values.
  [[nodiscard]] std::uint64_t word(std::size_t at) const { return big ? u64(at) : u32(at); }
  [[nodiscard]] std::size_t word_size() const { return big ? 8 : 4; }
  [[nodiscard]] std::size_t entry_size() const { return big ? 20 : 12; }
  // The bytes before a directory's entries (their count).
  [[nodiscard]] std::size_t count_size() const { return big ? 8 : 2; }
  [[nodiscard]] std::uint64_t entries(std::size_t at) const { return big ? u64(at) : u16(at); }

 private:
  std::span<const std::uint8_t> b_;
};

// Bytes as texts of tags are read: a value starting with a byte
// below 128 is read byte by byte as Latin-1, any other as UTF-8.
std::string tag_text(std::span<const std::uint8_t> bytes, bool ascii_type) {
  if (ascii_type && (bytes.empty() || bytes[0] < 128)) {
    std::string out;
    for (const std::uint8_t c : bytes) {
      if (c < 128) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The web's UTF-8 decoder drops a leading byte-order mark.
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return utf8_lossy(view);
}

// The bytes of one value of a tag's type; 0 for types the reading does not know.
std::uint64_t type_size(std::uint16_t type) {
  static constexpr std::uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

// Where the values of the entry at `entry` start: in the entry itself when
// they fit there. A classic file's single float is read from the offset, as
// stored pictures have always been read.
std::uint64_t values_at(const Reader& r, std::size_t entry, std::uint16_t type, std::uint64_t count) {
  const std::size_t field = entry + 4 + r.word_size();
  const std::uint64_t size = type_size(type);
  const bool inline_values = size != 0 && count <= r.word_size() / size && !(!r.big && type == 11);
  return inline_values ? field : r.word(field);
}

Result<Tag> read_tag(const Reader& r, std::size_t entry, std::span<const std::uint8_t> bytes) {
  Tag tag;
  const std::uint16_t id = r.u16(entry);
  tag.type = r.u16(entry + 2);
  tag.count = r.word(entry + 4);
  const std::uint64_t n = tag.count;
  const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(n, 4));
  const std::uint64_t o = values_at(r, entry, tag.type, n);
  switch (tag.type) {
    case 1:
    case 7: {
      if (o > bytes.size()) return fail("tag");
      const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes.size() - o));
      for (std::size_t j = 0; j < std::min<std::size_t>(len, 4); ++j) tag.numbers.push_back(bytes[o + j]);
      tag.text_bytes = bytes.subspan(o, len);
      return tag;
    }
    case 2: {
      if (o >= bytes.size()) return fail("tag");
      const auto len = static_cast<std::size_t>(n == 0 ? 0 : std::min<std::uint64_t>(n - 1, bytes.size() - o));
      tag.text_bytes = bytes.subspan(o, len);
      return tag;
    }
    case 3:
    case 8: {
      const std::size_t all =
          tag.type == 3 && id == 320 ? static_cast<std::size_t>(std::min<std::uint64_t>(n, kColourMapEntries)) : keep;
      if (!r.fits(o, 2 * all)) return fail("tag");
      for (std::size_t j = 0; j < all; ++j) {
        const std::uint16_t v = r.u16(o + 2 * j);
        tag.numbers.push_back(tag.type == 3 ? double(v) : double(std::int16_t(v)));
      }
      return tag;
    }
    case 4:
    case 9:
    case 13: {
      if (!r.fits(o, 4 * keep)) return fail("tag");
      for (std::size_t j = 0; j < keep; ++j) {
        const std::uint32_t v = r.u32(o + 4 * j);
        tag.numbers.push_back(tag.type == 9 ? double(std::int32_t(v)) : double(v));
      }
      return tag;
    }
    case 5:
    case 10: {
      if (!r.fits(o, 8 * keep)) return fail("tag");
      for (std::size_t j = 0; j < keep; ++j) {
        const std::uint32_t a = r.u32(o + 8 * j), b = r.u32(o + 8 * j + 4);
        const double num = tag.type == 5 ? double(a) : double(std::int32_t(a));
        const double den = tag.type == 5 ? double(b) : double(std::int32_t(b));
        tag.numbers.push_back(num / (den == 0 ? 1 : den));
      }
      return tag;
    }
    case 11:
    case 12: {
      const std::size_t size = tag.type == 11 ? 4 : 8;
      if (!r.fits(o, size * keep)) return fail("tag");
      for (std::size_t j = 0; j < keep; ++j) {
        if (size == 4) {
          const std::uint32_t v = r.u32(o + 4 * j);
          float f;
          std::memcpy(&f, &v, 4);
          tag.numbers.push_back(f);
        } else {
          const std::uint64_t v = r.u64(o + 8 * j);
          double d;
          std::memcpy(&d, &v, 8);
          tag.numbers.push_back(d);
        }
      }
      return tag;
    }
    case 16:
    case 17:
    case 18: {
      // Eight-byte whole numbers, which only a BigTIFF holds.
      if (!r.big || !r.fits(o, 8 * keep)) return fail("tag");
      for (std::size_t j = 0; j < keep; ++j) {
        const std::uint64_t v = r.u64(o + 8 * j);
        tag.numbers.push_back(tag.type == 17 ? double(std::int64_t(v)) : double(v));
      }
      return tag;
    }
    default: return fail("type");
  }
}

struct Directories {
  // The first page and the pages after it up to the last one the picture can
  // use (three of the first page's size); later pages are only counted.
  std::vector<Page> pages;
  std::size_t count = 0;
};

// libtiff's own texts are English and name its own stream: the user reads these.
constexpr std::string_view kUnreadable = "El archivo TIFF está dañado: no se pudo abrir";
constexpr std::string_view kDamaged = "El archivo TIFF está dañado: faltan datos de la imagen o no se pueden leer";
constexpr std::string_view kLoop = "El archivo TIFF está dañado: sus directorios forman un ciclo";
constexpr std::string_view kOutside = "El archivo TIFF está dañado: un directorio queda fuera del archivo";

tl::expected<Directories, Why> read_pages(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  if (bytes.size() < 8) return error("El archivo TIFF no tiene imágenes");
  if (bytes[0] == 'I' && bytes[1] == 'I') {
    r.le = true;
  } else if (bytes[0] == 'M' && bytes[1] == 'M') {
    r.le = false;
  } else {
    return error("No es un archivo TIFF");
  }
  // 42 is a classic file; 43 a BigTIFF, whose header says its offsets take 8 bytes.
  const std::uint16_t version = r.u16(2);
  if (version == 43 && bytes.size() >= 16 && r.u16(4) == 8 && r.u16(6) == 0) {
    r.big = true;
  } else if (version != 42) {
    return error(std::string(kUnreadable));
  }
  const std::size_t entry_size = r.entry_size();
  // What the directories declare, entries and values, against the file's size:
  // a file holds each value once, and directories or tags that share their
  // bytes would make the decoder (ours or libtiff) hold far more.
  const std::uint64_t allowed = 2 * std::uint64_t{bytes.size()} + (std::uint64_t{1} << 20);
  const auto too_much = [&](std::uint64_t declared) {
    return "El archivo TIFF está dañado: sus etiquetas declaran " + size_text(declared) +
           " de datos en un archivo de " + size_text(bytes.size());
  };
  // One directory's entries and their values; false when they leave the file.
  const auto weigh = [&](std::uint64_t at, std::uint64_t& declared) {
    if (!r.fits(at, r.count_size())) return false;
    const std::uint64_t count = r.entries(at);
    if (count > bytes.size() / entry_size || !r.fits(at + r.count_size(), count * entry_size + r.word_size()))
      return false;
    // A classic directory counts 12 bytes besides its entries.
    declared += (r.big ? 16 : 12) + count * entry_size;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t entry = at + r.count_size() + i * entry_size;
      const std::uint64_t size = type_size(r.u16(entry + 2)), n = r.word(entry + 4);
      const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
      // A BigTIFF's count may be near 2^64: the sum stops at the largest number.
      if (size != 0 && n > (most - declared) / size) {
        declared = most;
      } else if (size * n > r.word_size()) {
        declared += size * n;
      }
    }
    return true;
  };
  std::uint64_t declared = 0;
  Directories found;
  std::size_t usable = 0;
  // A loop of directories is found by Brent's method: no set of offsets to grow.
  std::uint64_t mark = 0;
  std::size_t steps = 0, span = 1;
  std::uint64_t ifd = r.big ? r.u64(8) : r.u32(4);
  while (ifd != 0) {
    if (ifd == mark) return error(std::string(kLoop));
    if (++steps == span) mark = ifd, span *= 2, steps = 0;
    if (!r.fits(ifd, r.count_size())) return error(std::string(kOutside));
    const std::uint64_t count = r.entries(ifd);
    if (count > bytes.size() / entry_size || !r.fits(ifd + r.count_size(), count * entry_size + r.word_size()))
      return error(std::string(kOutside));
    if (count != 0) {
      // A first entry of no known type ends the chain.
      const std::uint16_t first_type = r.u16(ifd + r.count_size() + 2);
      if (first_type < 1 || first_type > (r.big ? 18 : 13) || (first_type > 13 && first_type < 16)) break;
    }
    weigh(ifd, declared);
    if (declared > allowed) return error(too_much(declared));
    if (usable < kMaxChannels) {
      Page page;
      page.index = found.count;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + r.count_size() + i * entry_size;
        const std::uint16_t id = r.u16(entry);
        if (std::find(std::begin(kUsedTags), std::end(kUsedTags), id) == std::end(kUsedTags)) continue;
        auto tag = read_tag(r, entry, bytes);
        if (!tag) return fallback("etiqueta");
        if (tag->count == 0) continue;
        page.tags[id] = std::move(*tag);
      }
      const Page& first = found.pages.empty() ? page : found.pages[0];
      if (page.number(256) == first.number(256) && page.number(257) == first.number(257) &&
          (static_cast<std::uint64_t>(page.number(254).value_or(0)) & 1) == 0)
        ++usable;
      found.pages.push_back(std::move(page));
    }
    ++found.count;
    ifd = r.word(ifd + r.count_size() + count * entry_size);
  }
  return found;
}

// ---- texts of the tags ------------------------------------------------------

bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  for (;;) {
    if (i < s.size() && is_space(s[i])) {
      ++i;
    } else if (s.substr(i, 2) == "\xC2\xA0") {
      i += 2;
    } else if (s.substr(i, 3) == "\xEF\xBB\xBF") {
      i += 3;
    } else {
      return i;
    }
  }
}

std::string_view trim(std::string_view s) {
  s.remove_prefix(skip_spaces(s, 0));
  for (;;) {
    if (!s.empty() && is_space(s.back())) {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0") {
      s.remove_suffix(2);
    } else if (s.size() >= 3 && s.substr(s.size() - 3) == "\xEF\xBB\xBF") {
      s.remove_suffix(3);
    } else {
      return s;
    }
  }
}

// `name` = "value" or 'value' (either quote closes), the first such attribute.
std::optional<std::string> attribute(std::string_view text, std::string_view name) {
  for (std::size_t i = text.find(name); i != std::string_view::npos; i = text.find(name, i + 1)) {
    if (i > 0 && is_word(text[i - 1])) continue;
    if (i + name.size() < text.size() && is_word(text[i + name.size()]) && false) continue;
    std::size_t j = i + name.size();
    while (j < text.size() && is_space(text[j])) ++j;
    if (j >= text.size() || text[j] != '=') continue;
    ++j;
    while (j < text.size() && is_space(text[j])) ++j;
    if (j >= text.size() || (text[j] != '"' && text[j] != '\'')) continue;
    const std::size_t start = ++j;
    const std::size_t end = text.find_first_of("\"'", start);
    if (end == std::string_view::npos) continue;
    return std::string(text.substr(start, end - start));
  }
  return std::nullopt;
}

// The web's Number() of a text: decimal, hexadecimal, octal and binary
// literals and Infinity, with white space around; anything else is NaN.
double js_number(std::string_view raw) {
  const std::string_view s = trim(raw);
  if (s.empty()) return 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (s.size() > 2 && s[0] == '0' && std::string_view("xXoObB").find(s[1]) != std::string_view::npos) {
    const int base = (s[1] == 'x' || s[1] == 'X') ? 16 : (s[1] == 'o' || s[1] == 'O') ? 8 : 2;
    double v = 0;
    for (const char c : s.substr(2)) {
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
      if (d >= base) return nan;
      v = v * base + d;
    }
    return v;
  }
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (s.substr(i) == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  std::size_t digits = 0;
  std::size_t j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  }
  if (digits == 0) return nan;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    ++j;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t exp = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp;
    if (exp == 0) return nan;
  }
  if (j != s.size()) return nan;
  const std::string text(s);
  return std::strtod(text.c_str(), nullptr);
}

std::optional<double> from_ome(std::string_view description) {
  const auto raw = attribute(description, "PhysicalSizeX");
  if (!raw || trim(*raw).empty()) return std::nullopt;
  const double value = js_number(*raw);
  const auto unit = attribute(description, "PhysicalSizeXUnit");
  const double result = value * (unit ? unit_to_micrometres(*unit).value_or(1) : 1);
  if (std::isfinite(result) && result > 0) return result;
  return std::nullopt;
}

bool line_break_before(std::string_view s, std::size_t i) {
  if (i == 0) return true;
  if (s[i - 1] == '\n' || s[i - 1] == '\r') return true;
  return i >= 3 && (s.substr(i - 3, 3) == "\xE2\x80\xA8" || s.substr(i - 3, 3) == "\xE2\x80\xA9");
}

// The rest of the first line that begins with "unit=".
std::optional<std::string_view> unit_line(std::string_view s) {
  for (std::size_t i = s.find("unit="); i != std::string_view::npos; i = s.find("unit=", i + 1)) {
    if (!line_break_before(s, i)) continue;
    const std::size_t start = i + 5;
    std::size_t end = start;
    while (end < s.size() && s[end] != '\n' && s[end] != '\r' && s.substr(end, 3) != "\xE2\x80\xA8" &&
           s.substr(end, 3) != "\xE2\x80\xA9")
      ++end;
    return s.substr(start, end - start);
  }
  return std::nullopt;
}

std::optional<double> from_imagej(std::string_view description, double x_resolution) {
  const auto unit = unit_line(description);
  if (description.substr(0, 7) != "ImageJ=" && !unit) return std::nullopt;
  if (!unit) return std::nullopt;
  const auto factor = unit_to_micrometres(*unit);
  if (factor && x_resolution > 0) return *factor / x_resolution;
  return std::nullopt;
}

std::optional<double> from_resolution(const Page& page, double x_resolution) {
  if (!(x_resolution > 0)) return std::nullopt;
  const double unit = page.number(296).value_or(2);
  if (unit == 3) return 10000 / x_resolution;
  if (unit != 2) return std::nullopt;
  for (const double dpi : {72, 96, 150, 200, 240, 300, 600, 1200})
    if (std::abs(x_resolution - dpi) <= 0.5) return std::nullopt;
  return 25400 / x_resolution;
}

std::optional<double> pixel_size(const Page& page) {
  const std::string description = page.text(270);
  const double x_resolution = page.number(282).value_or(0);
  if (auto v = from_ome(description)) return v;
  if (auto v = from_imagej(description, x_resolution)) return v;
  return from_resolution(page, x_resolution);
}

// OME `Channel` elements' `Name` attributes, in document order. Every search
// moves forward only, so a description of many unclosed elements stays linear.
std::vector<std::string> ome_channel_names(std::string_view s) {
  std::vector<std::string> names;
  const auto npos = std::string_view::npos;
  // The first '>' at or after a position, and the first Name="…" attribute
  // (start, value and closing quote) there, kept while they are still ahead.
  std::size_t gt = 0;
  bool gt_known = false;
  std::size_t name = 0, value = 0, close = 0;
  bool name_known = false;
  std::size_t searched = 0;  // Name attributes before this were looked at
  const auto next_gt = [&](std::size_t from) {
    if (!gt_known || (gt != npos && gt < from)) gt = s.find('>', from), gt_known = true;
    return gt;
  };
  const auto next_name = [&](std::size_t from) {
    if (name_known && (name == npos || name >= from)) return name;
    for (std::size_t k = s.find("Name", std::max(from, searched)); k != npos; k = s.find("Name", k + 1)) {
      searched = k + 1;
      if (k > 0 && is_word(s[k - 1])) continue;
      std::size_t q = k + 4;
      while (q < s.size() && is_space(s[q])) ++q;
      if (q >= s.size() || s[q] != '=') continue;
      ++q;
      while (q < s.size() && is_space(s[q])) ++q;
      if (q >= s.size() || s[q] != '"') continue;
      const std::size_t end = s.find('"', q + 1);
      // No later attribute can close either.
      if (end == npos) break;
      name_known = true;
      name = k, value = q + 1, close = end;
      return name;
    }
    name_known = true;
    name = npos;
    searched = s.size();
    return name;
  };
  std::size_t i = 0;
  while ((i = s.find('<', i)) != npos) {
    std::size_t j = i + 1;
    std::size_t p = j;
    while (p < s.size() && (is_word(s[p]) || s[p] == '-')) ++p;
    if (p > j && p < s.size() && s[p] == ':') j = p + 1;
    const bool element = s.substr(j, 7) == "Channel" && (j + 7 >= s.size() || !is_word(s[j + 7]));
    if (!element) {
      ++i;
      continue;
    }
    const std::size_t at = next_name(j + 7);
    if (at != npos && at < next_gt(j + 7)) {
      names.emplace_back(s.substr(value, close - value));
      i = close + 1;
    } else {
      ++i;
    }
  }
  return names;
}

std::vector<std::string> channel_names(const std::vector<const Page*>& pages) {
  std::vector<std::string> names = ome_channel_names(pages[0]->text(270));
  if (names.empty()) {
    for (const Page* page : pages) {
      const std::string name(trim(page->text(285)));
      if (!name.empty()) names.push_back(name);
    }
  }
  if (names.size() > kMaxChannels) names.resize(kMaxChannels);
  return names;
}

// ---- pixel data through libtiff -----------------------------------------------

// libtiff reads the file through these in pieces of at most this many bytes,
// asking the watch before each: a cancel stops a strip of hundreds of
// megabytes on its way in.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

struct Memory {
  std::span<const std::uint8_t> bytes;
  toff_t at = 0;
  std::string error;
  const DecodeWatch* watch = nullptr;
  bool cancelled = false;
};

tsize_t mem_read(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<Memory*>(h);
  if (size <= 0 || m->at >= m->bytes.size()) return 0;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), m->bytes.size() - m->at);
  std::size_t done = 0;
  while (done < n) {
    // A short read fails libtiff's read, which then tells why it stopped.
    if (m->watch->stop()) {
      m->cancelled = true;
      break;
    }
    const std::size_t piece = std::min(kReadPiece, n - done);
    std::memcpy(static_cast<std::uint8_t*>(buf) + done, m->bytes.data() + m->at, piece);
    m->at += piece;
    done += piece;
  }
  return static_cast<tsize_t>(done);
}
tsize_t mem_write(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->bytes.size();
  m->at = base + off;
  return m->at;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }
int mem_map(thandle_t h, tdata_t* base, toff_t* size) {
  auto* m = static_cast<Memory*>(h);
  *base = const_cast<std::uint8_t*>(m->bytes.data());
  *size = m->bytes.size();
  return 1;
}
void mem_unmap(thandle_t, tdata_t, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* m = static_cast<Memory*>(user);
  // The first few, among which the one that says why a read failed.
  if (m->error.size() < 4096) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    m->error += text;
    m->error += '\n';
  }
  return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};

class TiffFile {
 public:
  TiffFile(std::span<const std::uint8_t> bytes, const DecodeWatch& watch) : watch_(watch) {
    memory_.bytes = bytes;
    memory_.watch = &watch_;
  }
  Result<void> open() {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &memory_);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, &memory_);
    // No single allocation of libtiff's past what one decode may hold at all.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxSampleBytes));
    tif_.reset(TIFFClientOpenExt("imagen.tif", "rm", &memory_, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                 mem_map, mem_unmap, opts));
    TIFFOpenOptionsFree(opts);
    if (!tif_) return fail(memory_.cancelled ? std::string(kCancelled) : std::string(kUnreadable));
    return {};
  }
  TIFF* get() { return tif_.get(); }
  // Why a read failed: the cancel that cut it short, or the file.
  [[nodiscard]] std::string error() const {
    if (memory_.cancelled || watch_.stop()) return std::string(kCancelled);
    // libjpeg's own reading of a strip's or tile's frame, which libtiff
    // refuses before decoding when it is larger than the strip or tile.
    unsigned room_w = 0, room_h = 0, frame_w = 0, frame_h = 0;
    const std::size_t at = memory_.error.find("exceeds expected dimensions, expected ");
    if (at != std::string::npos &&
        std::sscanf(memory_.error.c_str() + at, "exceeds expected dimensions, expected %ux%u, got %ux%u", &room_w,
                    &room_h, &frame_w, &frame_h) == 4)
      return "El archivo TIFF está dañado: sus datos JPEG declaran " + std::to_string(frame_w) + " × " +
             std::to_string(frame_h) + " píxeles donde caben " + std::to_string(room_w) + " × " +
             std::to_string(room_h);
    return std::string(kDamaged);
  }
  [[nodiscard]] bool cancelled() const { return memory_.cancelled; }
  [[nodiscard]] const DecodeWatch& watch() const { return watch_; }

 private:
  const DecodeWatch& watch_;
  Memory memory_;
  std::unique_ptr<TIFF, TiffCloser> tif_;
};

// Depths whose samples the stretch takes as bytes or numbers of their own size.
bool whole_bytes(int bits) { return bits == 8 || bits == 16 || bits == 32 || bits == 64; }

// Sample `i` of a row of `bits`-bit samples packed from the high bit of each
// byte, as libtiff hands them over whatever the file's FillOrder.
std::uint32_t packed_sample(const std::uint8_t* row, std::size_t i, unsigned bits) {
  std::size_t bit = i * bits;
  std::uint32_t v = 0;
  for (unsigned left = bits; left > 0;) {
    const unsigned at = bit & 7, take = std::min(left, 8 - at);
    v = (v << take) | ((row[bit >> 3] >> (8 - at - take)) & ((1u << take) - 1));
    bit += take;
    left -= take;
  }
  return v;
}

void put_packed_sample(std::uint8_t* row, std::size_t i, unsigned bits, std::uint32_t v) {
  std::size_t bit = i * bits;
  for (unsigned left = bits; left > 0;) {
    const unsigned at = bit & 7, take = std::min(left, 8 - at);
    const unsigned part = (v >> (left - take)) & ((1u << take) - 1);
    const unsigned shift = 8 - at - take;
    row[bit >> 3] = std::uint8_t((row[bit >> 3] & ~(((1u << take) - 1) << shift)) | (part << shift));
    bit += take;
    left -= take;
  }
}

// How page_data lays the samples out.
enum class Layout {
  // As the file holds them: rows of ceil(width * samples * bits / 8) bytes.
  stored,
  // Samples of depths other than 8, 16, 32 and 64 bits one 16-bit number each.
  widened,
};

// A page's samples, written once (by libtiff, strip by strip) and never
// cleared before: clearing hundreds of megabytes is time a cancel cannot cut short.
class Samples {
 public:
  explicit Samples(std::size_t size) : bytes_(new std::uint8_t[size]), size_(size) {}
  [[nodiscard]] std::uint8_t* data() { return bytes_.get(); }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

// A strip or tile may be larger than its page (tiles of 256 × 256 on a
// smaller picture), but not far larger: libtiff holds all of it to draw any of
// it, and a 64 × 64 page in one tile of 16384 × 16384 would hold a gigabyte.
constexpr std::uint64_t kPieceFloor = std::uint64_t{64} << 20;

Result<void> check_piece(std::uint64_t piece, std::uint64_t page) {
  if (piece <= std::max(kPieceFloor, 4 * page)) return {};
  return fail("El archivo TIFF está dañado: una de sus tiras o mosaicos ocupa " + size_text(piece) +
              " para una imagen de " + size_text(page));
}

// A strip larger than this is decoded a row at a time, so that a cancel is
// heard while it is decoded; smaller ones in one call, the fastest way.
constexpr std::size_t kStripPiece = std::size_t{4} << 20;

// The page's samples in the host's byte order. `sample` >= 0 reads one plane
// of a page stored plane after plane; -1 reads the samples as stored together.
tl::expected<Samples, Why> page_data(TiffFile& file, const Page& page, int sample, Layout layout = Layout::stored) {
  TIFF* tif = file.get();
  if (!TIFFSetDirectory(tif, static_cast<tdir_t>(page.index))) return error(file.error());
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 1, spp = 1, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  // The samples are indexed by the page's tags as read here: libtiff must lay
  // them out by the same (it keeps the first of a repeated tag, the reading
  // here the last); otherwise libtiff's conversion draws the page.
  if (w != page.number(256) || h != page.number(257) || bits != page.number(258).value_or(1) ||
      spp != page.number(277).value_or(1))
    return fallback("etiquetas");
  const std::uint32_t samples = sample >= 0 ? 1 : spp;
  if (sample >= 0 && planar != PLANARCONFIG_SEPARATE) return fallback("planos");
  if (sample < 0 && planar != PLANARCONFIG_CONTIG && spp > 1) return fallback("planos");
  const bool widen = layout == Layout::widened && !whole_bytes(bits);
  if (widen && bits > 16) return fallback("bits");
  const unsigned out_bits = widen ? 16 : bits;
  // The samples as they will be laid out, checked before they are allocated.
  if (auto fits = check_picture_size(w, h, samples * out_bits / 8.0); !fits) return error(fits.error());
  const std::size_t stored_row = (std::size_t{w} * samples * bits + 7) / 8;
  const std::size_t row = (std::size_t{w} * samples * out_bits + 7) / 8;
  Samples out(row * h);
  const DecodeWatch& watch = file.watch();
  const std::uint16_t plane = sample >= 0 ? static_cast<std::uint16_t>(sample) : 0;
  // Samples `first`.. of row `y`, from a row of packed samples.
  const auto put = [&](std::size_t y, std::size_t first, const std::uint8_t* from, std::size_t count) {
    std::uint8_t* to = out.data() + y * row;
    if (widen) {
      auto* numbers = reinterpret_cast<std::uint16_t*>(to) + first;
      for (std::size_t i = 0; i < count; ++i) numbers[i] = static_cast<std::uint16_t>(packed_sample(from, i, bits));
    } else if (bits % 8 == 0) {
      std::memcpy(to + first * bits / 8, from, count * bits / 8);
    } else {
      for (std::size_t i = 0; i < count; ++i) put_packed_sample(to, first + i, bits, packed_sample(from, i, bits));
    }
  };
  if (TIFFIsTiled(tif)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const std::size_t tsize = static_cast<std::size_t>(TIFFTileSize(tif));
    const std::size_t tile_row = (std::size_t{tw} * samples * bits + 7) / 8;
    if (tw == 0 || th == 0 || tsize < tile_row * th) return error(file.error());
    if (auto fits = check_piece(tsize, std::uint64_t{row} * h); !fits) return error(fits.error());
    std::vector<std::uint8_t> tile(tsize);
    for (std::uint32_t y = 0; y < h; y += th) {
      for (std::uint32_t x = 0; x < w; x += tw) {
        if (watch.stop()) return error(std::string(kCancelled));
        const ttile_t index = TIFFComputeTile(tif, x, y, 0, plane);
        if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tsize)) < 0) return error(file.error());
        const std::uint32_t cw = std::min(tw, w - x), ch = std::min(th, h - y);
        for (std::uint32_t r = 0; r < ch; ++r)
          put(y + r, std::size_t{x} * samples, &tile[std::size_t{r} * tile_row], std::size_t{cw} * samples);
      }
    }
    return out;
  }
  std::uint32_t rps = h;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  rps = std::max<std::uint32_t>(1, std::min(rps, h));
  const tstrip_t per_plane = (h + rps - 1) / rps;
  const std::size_t row_samples = std::size_t{w} * samples;
  // Rows land in place when they are kept as they are stored; widened ones
  // pass through this.
  std::vector<std::uint8_t> packed;
  for (tstrip_t s = 0; s < per_plane; ++s) {
    if (watch.stop()) return error(std::string(kCancelled));
    const std::uint32_t y = s * rps;
    const std::uint32_t rows = std::min(rps, h - y);
    if (rows > 1 && std::size_t{rows} * stored_row > kStripPiece) {
      if (widen) packed.resize(stored_row);
      std::size_t since = 0;
      for (std::uint32_t r = 0; r < rows; ++r) {
        if ((since += stored_row) >= kStripPiece) {
          since = 0;
          if (watch.stop()) return error(std::string(kCancelled));
        }
        std::uint8_t* to = widen ? packed.data() : out.data() + (y + r) * row;
        if (TIFFReadScanline(tif, to, y + r, plane) < 0) return error(file.error());
        if (widen) put(y + r, 0, to, row_samples);
      }
      continue;
    }
    if (widen) packed.resize(std::max(packed.size(), std::size_t{rows} * stored_row));
    std::uint8_t* to = widen ? packed.data() : out.data() + y * row;
    const tstrip_t index = TIFFComputeStrip(tif, y, plane);
    if (TIFFReadEncodedStrip(tif, index, to, static_cast<tmsize_t>(rows * stored_row)) < 0) return error(file.error());
    if (widen)
      for (std::uint32_t r = 0; r < rows; ++r) put(y + r, 0, &packed[std::size_t{r} * stored_row], row_samples);
  }
  return out;
}

// The samples of one plane, copied a few million at a time: the watch is
// asked between, and a stopped copy comes back short.
constexpr std::size_t kCopyPiece = std::size_t{1} << 22;

template <class Out, class Wide = Out, class Convert>
std::vector<Out> copied(const Samples& data, std::size_t count, std::size_t stride, std::size_t first,
                        const DecodeWatch& watch, Convert convert) {
  std::vector<Out> v;
  v.reserve(count);
  const Wide* src = reinterpret_cast<const Wide*>(data.data()) + first;
  for (std::size_t at = 0; at < count; at += kCopyPiece) {
    if (watch.stop()) return v;
    const std::size_t end = std::min(count, at + kCopyPiece);
    if constexpr (std::is_same_v<Out, Wide>) {
      if (stride == 1 && std::is_same_v<Convert, std::identity>) {
        v.insert(v.end(), src + at, src + end);
        continue;
      }
    }
    for (std::size_t i = at; i < end; ++i) v.push_back(convert(src[i * stride]));
  }
  return v;
}

template <class T>
std::vector<T> typed(const Samples& data, std::size_t count, std::size_t stride, std::size_t first,
                     const DecodeWatch& watch) {
  return copied<T>(data, count, stride, first, watch, std::identity());
}

template <class Wide, class Out>
std::vector<Out> widened(const Samples& data, std::size_t count, std::size_t stride, std::size_t first,
                         const DecodeWatch& watch) {
  return copied<Out, Wide>(data, count, stride, first, watch, [](Wide v) { return static_cast<Out>(v); });
}

// Signed samples of `bits` < 16 bits, held in the low bits of 16-bit numbers.
std::vector<std::int16_t> sign_extended(const Samples& data, int bits, std::size_t count, std::size_t stride,
                                        std::size_t first, const DecodeWatch& watch) {
  const int top = 1 << (bits - 1);
  return copied<std::int16_t, std::uint16_t>(
      data, count, stride, first, watch, [top](std::uint16_t v) { return static_cast<std::int16_t>((v ^ top) - top); });
}

// Plane `first` of samples held `stride` apart; samples of other depths than
// 8, 16, 32 and 64 bits come widened, one 16-bit number each. A copy the watch
// stopped comes back short.
std::optional<Plane> plane_of(const Samples& data, int bits, int format, std::size_t count, std::size_t stride,
                              std::size_t first, const DecodeWatch& watch) {
  if (format == 3) {
    if (bits == 32) return typed<float>(data, count, stride, first, watch);
    if (bits == 64) return typed<double>(data, count, stride, first, watch);
    return std::nullopt;
  }
  const bool s = format == 2;
  switch (bits) {
    case 8:
      return s ? Plane(typed<std::int8_t>(data, count, stride, first, watch))
               : Plane(typed<std::uint8_t>(data, count, stride, first, watch));
    case 16:
      return s ? Plane(typed<std::int16_t>(data, count, stride, first, watch))
               : Plane(typed<std::uint16_t>(data, count, stride, first, watch));
    case 32:
      return s ? Plane(typed<std::int32_t>(data, count, stride, first, watch))
               : Plane(typed<std::uint32_t>(data, count, stride, first, watch));
    case 64:
      return s ? Plane(widened<std::int64_t, double>(data, count, stride, first, watch))
               : Plane(widened<std::uint64_t, double>(data, count, stride, first, watch));
    default:
      if (bits < 1 || bits > 15) return std::nullopt;
      return s ? Plane(sign_extended(data, bits, count, stride, first, watch))
               : Plane(typed<std::uint16_t>(data, count, stride, first, watch));
  }
}

// SampleFormat as the stretching path reads it: 4 ("undefined") is unsigned.
std::optional<int> sample_format(const Page& page) {
  const double f = page.number(339).value_or(1);
  if (f == 4) return 1;
  if (f == 1 || f == 2 || f == 3) return static_cast<int>(f);
  return std::nullopt;
}

// Whether the stretching path takes the page's samples (as `tiffPlanes`), with
// the page's samples as one plane each: whole numbers of 1 to 16, 32 or 64
// bits, floating point numbers of 32 or 64.
bool stretchable(const Page& page, bool one_sample) {
  const double bits = page.number(258).value_or(1);
  const double spp = one_sample ? 1 : page.number(277).value_or(1);
  const double photometric = page.number(262).value_or(1);
  const auto format = sample_format(page);
  if (!format || bits != std::floor(bits)) return false;
  if (*format == 3 ? bits != 32 && bits != 64 : !(bits >= 1 && bits <= 16) && bits != 32 && bits != 64) return false;
  if (spp > 1 && page.number(284).value_or(1) != 1) return false;
  if (photometric != 1 && photometric != 2) return false;
  return page.number(256).value_or(0) * page.number(257).value_or(0) > 0;
}

using Planes = std::optional<std::vector<Plane>>;

tl::expected<Planes, Why> page_planes(TiffFile& file, const Page& page) {
  const double spp = page.number(277).value_or(1);
  const auto width = static_cast<std::size_t>(page.number(256).value_or(0));
  const auto height = static_cast<std::size_t>(page.number(257).value_or(0));
  const int bits = static_cast<int>(page.number(258).value_or(1));
  const auto format = sample_format(page);
  if (spp > 1 && page.number(284) == 2) {
    if (!stretchable(page, true)) return Planes();
    std::vector<Plane> planes;
    for (int c = 0; c < std::min<int>(kMaxChannels, static_cast<int>(spp)); ++c) {
      auto data = page_data(file, page, c, Layout::widened);
      if (!data) return tl::unexpected(data.error());
      auto plane = plane_of(*data, bits, *format, width * height, 1, 0, file.watch());
      if (file.watch().stop()) return error(std::string(kCancelled));
      if (!plane) return Planes();
      planes.push_back(std::move(*plane));
    }
    return Planes(std::move(planes));
  }
  if (!stretchable(page, false)) return Planes();
  auto data = page_data(file, page, -1, Layout::widened);
  if (!data) return tl::unexpected(data.error());
  const auto n = static_cast<std::size_t>(spp);
  std::vector<Plane> planes;
  for (std::size_t c = 0; c < std::min<std::size_t>(kMaxChannels, n); ++c) {
    auto plane = plane_of(*data, bits, *format, width * height, n, c, file.watch());
    if (file.watch().stop()) return error(std::string(kCancelled));
    if (!plane) return Planes();
    planes.push_back(std::move(*plane));
  }
  return Planes(std::move(planes));
}

// The pages holding the channels of the first plane, at most three.
std::vector<const Page*> channel_pages(const std::vector<Page>& pages) {
  const Page& first = pages[0];
  const auto width = first.number(256), height = first.number(257);
  std::vector<const Page*> kept;
  for (const Page& p : pages) {
    if (p.number(256) == width && p.number(257) == height && width && height &&
        (static_cast<std::uint64_t>(p.number(254).value_or(0)) & 1) == 0)
      kept.push_back(&p);
  }
  if (kept.empty()) kept.push_back(&first);
  const std::string description = first.text(270);
  if (description.rfind("ImageJ=", 0) == 0) {
    for (std::size_t i = description.find("channels="); i != std::string::npos;
         i = description.find("channels=", i + 1)) {
      std::size_t j = i + 9;
      while (j < description.size() && description[j] >= '0' && description[j] <= '9') ++j;
      if (j == i + 9) continue;
      const double channels = std::strtod(description.substr(i + 9, j - i - 9).c_str(), nullptr);
      kept.resize(static_cast<std::size_t>(std::clamp(channels, 1.0, double(kept.size()))));
      break;
    }
  }
  if (kept.size() > kMaxChannels) kept.resize(kMaxChannels);
  return kept;
}

struct Found {
  std::vector<Plane> planes;
  bool separate = false;
};

// The photometric interpretation as the drawing here takes it: RGB
// without the tag, white-is-zero when bilevel as well.
int decoder_photometric(const Page& page, int bits) {
  if (!page.has(262) && bits == 1) return 0;
  return static_cast<int>(page.number(262).value_or(2));
}

// A single page of one grey sample of fewer than 8 bits drawn here in full
// (bilevel; 4 bits white-is-zero; 2 bits black-is-zero), levels spread
// evenly as libtiff's conversion spreads them, not stretched.
bool drawn_as_the_decoder_draws(const Page& page) {
  const double bits = page.number(258).value_or(1);
  if (page.number(277).value_or(1) != 1 || !(bits == 1 || bits == 2 || bits == 4)) return false;
  const int photometric = decoder_photometric(page, static_cast<int>(bits));
  return (photometric == 0 && bits != 2) || (photometric == 1 && bits != 4);
}

// Samples that neither the drawing here nor libtiff's conversion draws.
Failure undrawable(int bits) {
  return error("No se puede dibujar esta imagen TIFF: muestras de " + std::to_string(bits) +
               " bits en un modo de color no admitido");
}

tl::expected<std::optional<Found>, Why> sample_planes(TiffFile& file, const std::vector<const Page*>& pages) {
  const Page& first = *pages[0];
  const double spp = first.number(277).value_or(1);
  if (pages.size() > 1 && spp == 1) {
    Found found{{}, true};
    for (const Page* page : pages) {
      auto planes = page_planes(file, *page);
      if (!planes) return tl::unexpected(planes.error());
      if (!*planes) return std::optional<Found>();
      found.planes.push_back(std::move((**planes)[0]));
    }
    return std::optional<Found>(std::move(found));
  }
  if (drawn_as_the_decoder_draws(first)) return std::optional<Found>();
  auto own = page_planes(file, first);
  if (!own) return tl::unexpected(own.error());
  if (!*own) return std::optional<Found>();
  const bool interleaved = spp == 1 || first.number(284).value_or(1) == 1;
  const bool bytes = std::all_of((*own)->begin(), (*own)->end(), is_byte_plane);
  if (interleaved && bytes) return std::optional<Found>();
  return std::optional<Found>(Found{std::move(**own), spp == 1});
}

// ---- pages drawn without a stretch, level for level

tl::expected<std::vector<std::uint8_t>, Why> draw_cmyk(TiffFile& file, const Page& page, std::size_t w, std::size_t h);

tl::expected<std::vector<std::uint8_t>, Why> draw_page(TiffFile& file, const Page& page, std::size_t w, std::size_t h) {
  if (page.number(262) == PHOTOMETRIC_SEPARATED) return draw_cmyk(file, page, w, h);
  // The decoder's defaults: RGB without a photometric tag, white-is-zero when
  // bilevel as well; samples counted from BitsPerSample without their own tag.
  const int bps = static_cast<int>(std::min(32.0, page.number(258).value_or(1)));
  const int intp = decoder_photometric(page, bps);
  static constexpr int kDefaultSamples[] = {1, 1, 3, 1, 1, 4, 3};
  const int smpls = page.has(277)           ? static_cast<int>(*page.number(277))
                    : page.has(258)         ? static_cast<int>(page.tags.at(258).count)
                    : intp >= 0 && intp < 7 ? kDefaultSamples[intp]
                                            : 1;
  // The samples libtiff lays out must be the ones the drawing indexes.
  if (smpls != static_cast<int>(page.number(277).value_or(1))) return fallback("muestras");
  if (page.has(339) && intp == 1 && bps == 32 && *page.number(339) != 3) return error("formato de muestras");
  if (smpls > 1 && page.number(284).value_or(1) != 1) return fallback("planos");
  // Rows or columns stored in another order libtiff's conversion puts right.
  if (page.number(274).value_or(ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT) return fallback("orientación");
  // What is drawn here, level for level as libtiff's conversion draws it; the
  // rest is left to that conversion before a sample is read.
  const bool grey = (intp == 0 || intp == 1) && (smpls == 1 || (intp == 1 && bps == 8)) &&
                    (bps == 1 || bps == 8 || (intp == 0 && bps == 4) || (intp == 1 && bps == 2));
  const bool rgb = intp == 2 && bps == 8 && smpls != 2;
  const bool palette = intp == 3 && (bps == 1 || bps == 2 || bps == 4 || bps == 8) && page.has(320) &&
                       page.tags.at(320).numbers.size() >= 3 * (std::size_t{1} << bps);
  if (!grey && !rgb && !palette) return fallback("color");
  auto data = page_data(file, page, -1);
  if (!data) return tl::unexpected(data.error());
  const std::uint8_t* d = data->data();
  const std::size_t bpl = (std::size_t(smpls) * bps * w + 7) / 8;
  std::vector<std::uint8_t> img(w * h * 4);
  const auto put_grey = [&](std::size_t qi, std::uint8_t v) {
    img[qi] = img[qi + 1] = img[qi + 2] = v;
    img[qi + 3] = 255;
  };
  if (intp == 0 || intp == 1) {
    const bool white = intp == 0;
    if (!(bps == 1 || bps == 8 || (white && bps == 4) || (!white && bps == 2))) return fallback("bits");
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
      for (std::size_t y = y0; y < y1; ++y) {
        const std::size_t off = y * bpl, io = y * w;
        for (std::size_t i = 0; i < w; ++i) {
          const std::size_t qi = (io + i) * 4;
          if (bps == 1) {
            const int px = (d[off + (i >> 3)] >> (7 - (i & 7))) & 1;
            put_grey(qi, std::uint8_t(white ? (1 - px) * 255 : px * 255));
          } else if (bps == 2) {
            put_grey(qi, std::uint8_t(((d[off + (i >> 2)] >> (6 - 2 * (i & 3))) & 3) * 85));
          } else if (bps == 4) {
            put_grey(qi, std::uint8_t((15 - ((d[off + (i >> 1)] >> (4 - 4 * (i & 1))) & 15)) * 17));
          } else {
            put_grey(qi, white ? std::uint8_t(255 - d[off + i]) : d[off + i * smpls]);
          }
        }
      }
    });
    return img;
  }
  if (intp == 2) {
    if (bps != 8 || smpls == 2) return fallback("bits");
    parallel_rows(
        w * h,
        [&](std::size_t s, std::size_t e) {
          for (std::size_t i = s; i < e; ++i) {
            const std::size_t qi = i * 4, ti = i * smpls;
            if (smpls == 1) {
              put_grey(qi, d[i]);
            } else {
              img[qi] = d[ti];
              img[qi + 1] = d[ti + 1];
              img[qi + 2] = d[ti + 2];
              img[qi + 3] = smpls >= 4 ? d[ti + 3] : 255;
            }
          }
        },
        1 << 14);
    return img;
  }
  if (intp == 3) {
    if (!(bps == 1 || bps == 2 || bps == 4 || bps == 8) || !page.has(320)) return fallback("paleta");
    const std::vector<double>& map = page.tags.at(320).numbers;
    const std::size_t cn = std::size_t{1} << bps;
    if (map.size() < 3 * cn) return fallback("paleta");
    const bool nexta = bps == 8 && smpls > 1 && page.number(338).value_or(0) != 0;
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
      for (std::size_t y = y0; y < y1; ++y) {
        const std::size_t dof = y * bpl;
        for (std::size_t x = 0; x < w; ++x) {
          const std::size_t qi = (y * w + x) * 4;
          std::size_t mi = 0;
          if (bps == 1)
            mi = (d[dof + (x >> 3)] >> (7 - (x & 7))) & 1;
          else if (bps == 2)
            mi = (d[dof + (x >> 2)] >> (6 - 2 * (x & 3))) & 3;
          else if (bps == 4)
            mi = (d[dof + (x >> 1)] >> (4 - 4 * (x & 1))) & 15;
          else
            mi = d[dof + x * smpls];
          img[qi] = std::uint8_t(static_cast<unsigned>(map[mi]) >> 8);
          img[qi + 1] = std::uint8_t(static_cast<unsigned>(map[cn + mi]) >> 8);
          img[qi + 2] = std::uint8_t(static_cast<unsigned>(map[2 * cn + mi]) >> 8);
          img[qi + 3] = nexta ? d[dof + x * smpls + 1] : 255;
        }
      }
    });
    return img;
  }
  return fallback("color");
}

// ---- CMYK ----------------------------------------------------------------------

// CMYK of 8 or 16 bits, a pixel's samples together or plane after plane, with
// the arithmetic of libtiff's conversion of 8-bit CMYK (which has none for 16
// bits, nor for planes beside a fifth sample): a 16-bit sample gives its high
// byte, further samples are passed over.
tl::expected<std::vector<std::uint8_t>, Why> draw_cmyk(TiffFile& file, const Page& page, std::size_t w, std::size_t h) {
  // Inks other than CMYK are libtiff's to refuse.
  if (page.number(332).value_or(INKSET_CMYK) != INKSET_CMYK) return fallback("tintas");
  const auto bits = static_cast<int>(page.number(258).value_or(1));
  const auto spp = static_cast<int>(page.number(277).value_or(1));
  const double format = page.number(339).value_or(SAMPLEFORMAT_UINT);
  const std::string lead = "No se puede dibujar esta imagen TIFF: CMYK";
  if (spp < 4)
    return error(lead + " con " + std::to_string(spp) + (spp == 1 ? " muestra" : " muestras") +
                 " por píxel; se necesitan 4");
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
    return error(lead + " con muestras con signo o de coma flotante; se admiten enteros sin signo de 8 y 16 bits");
  if (bits != 8 && bits != 16)
    return error(lead + " con muestras de " + std::to_string(bits) + " bits; se admiten 8 y 16 bits");
  const bool planar = page.number(284).value_or(PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
  std::vector<Samples> data;
  for (int c = 0; c < (planar ? 4 : 1); ++c) {
    auto samples = page_data(file, page, planar ? c : -1);
    if (!samples) return tl::unexpected(samples.error());
    data.push_back(std::move(*samples));
  }
  if (file.watch().stop()) return error(std::string(kCancelled));
  const std::size_t size = static_cast<std::size_t>(bits) / 8;
  const std::size_t stride = planar ? size : size * static_cast<std::size_t>(spp);
  std::vector<std::uint8_t> img(w * h * 4);
  parallel_rows(
      w * h,
      [&](std::size_t s, std::size_t e) {
        const auto ink = [&](std::size_t c, std::size_t i) -> unsigned {
          const std::uint8_t* at = planar ? data[c].data() + i * size : data[0].data() + i * stride + c * size;
          if (size == 1) return *at;
          std::uint16_t v = 0;
          std::memcpy(&v, at, 2);
          return v >> 8;
        };
        for (std::size_t i = s; i < e; ++i) {
          const unsigned k = 255 - ink(3, i);
          for (std::size_t c = 0; c < 3; ++c) img[i * 4 + c] = std::uint8_t(k * (255 - ink(c, i)) / 255);
          img[i * 4 + 3] = 255;
        }
      },
      1 << 14);
  return img;
}

// ---- libtiff's own RGBA conversion ---------------------------------------------

// Orientations whose rows libtiff's conversion turns bottom to top for a
// picture asked top-left first.
bool rows_turned(std::uint16_t orientation) {
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* img) const noexcept { TIFFRGBAImageEnd(img); }
};

// The first directory as libtiff's RGBA conversion draws it (the picture of
// tiff2rgba), a band of whole strips or tile rows at a time, with the watch
// asked between bands. Its pixels carry premultiplied alpha; the picture keeps
// alpha straight. `first` gives the tags as read here, when they could be.
tl::expected<TiffPicture, Why> converted(TiffFile& file, const Page* first) {
  TIFF* tif = file.get();
  const DecodeWatch& watch = file.watch();
  if (!TIFFSetDirectory(tif, 0)) return error(file.error());
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 1, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (w == 0 || h == 0) return error("El archivo TIFF no tiene imágenes");
  if (auto fits = check_picture_size(w, h); !fits) return error(fits.error());
  // YCbCr JPEG comes out of libjpeg as RGB, whatever its subsampling.
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR &&
      compression == COMPRESSION_JPEG && !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
    return error(file.error());
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif, why)) return undrawable(bits);
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tif, 1, why))
    return file.cancelled() ? error(std::string(kCancelled)) : undrawable(bits);
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> ending(&image);
  image.req_orientation = ORIENTATION_TOPLEFT;

  // The strip or tile libtiff holds while it draws, against the page and the budget.
  const bool tiled = TIFFIsTiled(tif) != 0;
  std::uint32_t rows = h;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  rows = std::clamp<std::uint32_t>(rows, 1, h);
  const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? std::min<std::uint16_t>(spp, 4) : 1;
  const std::uint64_t piece = (tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif)) * planes;
  const std::uint64_t page = TIFFScanlineSize64(tif) * h * planes;
  if (piece == 0 || page == 0) return error(file.error());
  if (auto fits = check_piece(piece, page); !fits) return error(fits.error());
  const std::uint64_t pixels = std::uint64_t{w} * h;
  if (auto fits = check_picture_size(w, h, 4 + double(piece) / double(pixels)); !fits) return error(fits.error());
  watch.hold(4 * pixels + piece);
  if (watch.stop()) return error(std::string(kCancelled));

  TiffPicture picture;
  picture.width = w;
  picture.height = h;
  picture.bit_depth = first ? static_cast<int>(first->number(258).value_or(1)) : bits;
  picture.channels = first ? static_cast<int>(first->number(277).value_or(1)) : spp;
  if (first) picture.pixel_size_um = pixel_size(*first);
  picture.rgba.resize(pixels * 4);
  // Whole strips or tile rows of a few megabytes of picture at a time.
  const std::uint64_t row_bytes = std::uint64_t{w} * 4;
  const std::uint64_t per_band = std::max<std::uint64_t>(1, kStripPiece / (row_bytes * rows));
  const auto band = static_cast<std::uint32_t>(std::min<std::uint64_t>(h, per_band * rows));
  const bool turned = rows_turned(image.orientation);
  for (std::uint32_t y = 0; y < h; y += band) {
    if (watch.stop()) return error(std::string(kCancelled));
    const std::uint32_t n = std::min(band, h - y);
    image.row_offset = static_cast<int>(y);
    image.col_offset = 0;
    const std::uint32_t at = turned ? h - y - n : y;
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.rgba.data() + at * row_bytes);
    if (!TIFFRGBAImageGet(&image, raster, w, n)) return error(file.error());
  }
  if (watch.stop()) return error(std::string(kCancelled));
  parallel_rows(
      pixels,
      [&](std::size_t s, std::size_t e) {
        for (std::size_t i = s; i < e; ++i) {
          std::uint8_t* px = picture.rgba.data() + i * 4;
          std::uint32_t abgr = 0;
          std::memcpy(&abgr, px, 4);
          const unsigned a = TIFFGetA(abgr);
          const unsigned rgb[] = {TIFFGetR(abgr), TIFFGetG(abgr), TIFFGetB(abgr)};
          for (std::size_t c = 0; c < 3; ++c)
            px[c] = std::uint8_t(a == 255 || a == 0 ? rgb[c] : std::min(255u, (rgb[c] * 255 + a / 2) / a));
          px[3] = std::uint8_t(a);
        }
      },
      1 << 14);
  return picture;
}

struct Opened {
  std::vector<Page> all;
  std::size_t directories = 0;
  std::vector<const Page*> pages;
};

tl::expected<Opened, Why> open_pages(std::span<const std::uint8_t> bytes) {
  auto found = read_pages(bytes);
  if (!found) return tl::unexpected(found.error());
  if (found->pages.empty() || !found->pages[0].number(256)) return error("El archivo TIFF no tiene imágenes");
  Opened o{std::move(found->pages), found->count, {}};
  o.pages = channel_pages(o.all);
  return o;
}

// The bits a sample takes while it is read: samples of other depths than the
// whole bytes of the stretch are widened to 16.
double held_bits(const Page& page) {
  const double bits = page.number(258).value_or(1);
  return bits < 16 && bits != 8 ? 16 : bits;
}

tl::expected<TiffPicture, Why> read_opened(std::span<const std::uint8_t> bytes, const Opened& opened,
                                           const DecodeWatch& watch);

}  // namespace

std::optional<double> unit_to_micrometres(std::string_view text) {
  std::string unit;
  for (const char c : trim(text)) unit += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  const auto replace = [&](std::string_view from, std::string_view to) {
    for (std::size_t i = unit.find(from); i != std::string::npos; i = unit.find(from, i + to.size()))
      unit.replace(i, from.size(), to);
  };
  replace("\xC3\x93", "\xC3\xB3");  // Ó
  replace("\xCE\x9C", "\xCE\xBC");  // capital mu
  replace("\\u00b5", "\xC2\xB5");
  replace("\xCE\xBC", "\xC2\xB5");  // Greek mu, the micro sign
  static const std::map<std::string, double, std::less<>> units = {
      {"nm", 0.001},     {"\xC2\xB5m", 1},         {"um", 1},    {"micron", 1}, {"microns", 1},
      {"micrometer", 1}, {"micr\xC3\xB3metro", 1}, {"mm", 1000}, {"cm", 10000}, {"m", 1000000}};
  const auto it = units.find(unit);
  if (it == units.end()) return std::nullopt;
  return it->second;
}

tl::expected<std::optional<std::vector<Plane>>, TiffFailure> read_tiff_planes(std::span<const std::uint8_t> bytes) {
  auto opened = open_pages(bytes);
  if (!opened && opened.error().converted) return std::optional<std::vector<Plane>>();
  if (!opened) return tl::unexpected(TiffFailure{opened.error().text});
  const DecodeWatch unwatched;
  TiffFile file(bytes, unwatched);
  if (auto ok = file.open(); !ok) return tl::unexpected(TiffFailure{ok.error()});
  auto found = sample_planes(file, opened->pages);
  if (!found && found.error().converted) return std::optional<std::vector<Plane>>();
  if (!found) return tl::unexpected(TiffFailure{found.error().text});
  if (!*found) return std::optional<std::vector<Plane>>();
  return std::optional<std::vector<Plane>>(std::move((*found)->planes));
}

tl::expected<TiffPicture, TiffFailure> read_tiff(std::span<const std::uint8_t> bytes, const DecodeWatch& watch) {
  // Asked at many points: once it has said stop, the answer is kept. The
  // budget is told again only when libtiff's conversion needs more than the
  // tags as read here promised.
  bool stopped = false;
  std::uint64_t held = 0;
  const DecodeWatch latched{[&](std::uint64_t bytes) {
                              if (bytes <= held) return;
                              held = bytes;
                              watch.hold(bytes);
                            },
                            [&] { return stopped || (stopped = watch.stop()); }};
  auto opened = open_pages(bytes);
  tl::expected<TiffPicture, Why> picture;
  if (opened) {
    picture = read_opened(bytes, *opened, latched);
  } else if (opened.error().converted) {
    // Tags read here cannot be: libtiff's reading alone draws the page.
    TiffFile file(bytes, latched);
    if (auto ok = file.open(); !ok) return tl::unexpected(TiffFailure{ok.error()});
    picture = converted(file, nullptr);
  } else {
    picture = tl::unexpected(opened.error());
  }
  if (picture) return std::move(*picture);
  return tl::unexpected(TiffFailure{picture.error().text});
}

namespace {

tl::expected<TiffPicture, Why> read_opened(std::span<const std::uint8_t> bytes, const Opened& opened,
                                           const DecodeWatch& watch) {
  const auto& pages = opened.pages;
  const Page& first = *pages[0];
  // The samples of the pages read, as they are held, before libtiff reads a
  // strip: the planes cut from them and the RGBA picture come on top.
  double sample_bytes = 0;
  for (const Page* page : pages) sample_bytes += page->number(277).value_or(1) * held_bits(*page) / 8;
  sample_bytes = std::max(sample_bytes, 4.0);
  const double width = first.number(256).value_or(0), height = first.number(257).value_or(0);
  if (!(width >= 0 && height >= 0)) return error("El archivo TIFF no tiene imágenes");
  if (auto fits = check_picture_size(static_cast<std::uint64_t>(std::min(width, 4294967295.0)),
                                     static_cast<std::uint64_t>(std::min(height, 4294967295.0)), sample_bytes);
      !fits)
    return error(fits.error());
  watch.hold(static_cast<std::uint64_t>(width * height * (2 * sample_bytes + 4)));
  const auto cancelled = [] { return error(std::string(kCancelled)); };
  if (watch.stop()) return cancelled();
  TiffFile file(bytes, watch);
  if (auto ok = file.open(); !ok) return error(ok.error());
  const tdir_t directories = TIFFNumberOfDirectories(file.get());
  if (file.cancelled() || watch.stop()) return cancelled();
  // libtiff counts the directories otherwise: its reading draws the page.
  if (directories != opened.directories) return converted(file, &first);

  TiffPicture picture;
  picture.width = static_cast<std::uint32_t>(first.number(256).value_or(0));
  picture.height = static_cast<std::uint32_t>(first.number(257).value_or(0));
  const double spp = first.number(277).value_or(1);
  picture.bit_depth = static_cast<int>(first.number(258).value_or(1));
  picture.channels = static_cast<int>(spp);
  picture.pixel_size_um = pixel_size(first);
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  if (pixels == 0) return error("El archivo TIFF no tiene imágenes");

  auto found = sample_planes(file, pages);
  if (!found && !found.error().converted) return tl::unexpected(found.error());
  if (!found || !*found) {
    if (found) {
      auto rgba = draw_page(file, first, picture.width, picture.height);
      if (!rgba && !rgba.error().converted) return tl::unexpected(rgba.error());
      if (rgba) {
        picture.rgba = std::move(*rgba);
        return picture;
      }
    }
    if (file.cancelled() || watch.stop()) return cancelled();
    return converted(file, &first);
  }
  auto& [planes, separate] = **found;
  for (const Plane& p : planes)
    if (plane_size(p) < pixels) return error("El TIFF tiene menos datos que píxeles");
  // Each step below runs over the whole picture: the watch is asked between
  // them and within the longer ones.
  const Stop stop = [&watch] { return watch.stop(); };
  std::vector<std::vector<std::uint8_t>> eight(planes.size());
  if (separate) {
    for (std::size_t i = 0; i < planes.size(); ++i) {
      if (watch.stop()) return cancelled();
      eight[i] = is_byte_plane(planes[i]) ? std::get<0>(planes[i])
                                          : to_eight_bit(planes[i], percentile_range({&planes[i]}), stop);
    }
  } else if (std::all_of(planes.begin(), planes.end(), is_byte_plane)) {
    for (std::size_t i = 0; i < planes.size(); ++i) eight[i] = std::get<0>(planes[i]);
  } else {
    // One range for all samples of an RGB page keeps its colour balance.
    std::vector<const Plane*> all;
    for (const Plane& p : planes) all.push_back(&p);
    const Range range = percentile_range(all);
    for (std::size_t i = 0; i < planes.size(); ++i) {
      if (watch.stop()) return cancelled();
      eight[i] = to_eight_bit(planes[i], range, stop);
    }
  }
  planes.clear();
  if (watch.stop()) return cancelled();
  std::vector<const std::vector<std::uint8_t>*> refs;
  for (const auto& e : eight) refs.push_back(&e);
  picture.rgba = compose_rgba(refs, pixels, stop);
  if (watch.stop()) return cancelled();
  if (separate && pages.size() > 1) picture.channels = static_cast<int>(eight.size());
  if (pages.size() > 1 || spp > 1) picture.channel_names = channel_names(pages);
  return picture;
}

}  // namespace

}  // namespace vireta::media
