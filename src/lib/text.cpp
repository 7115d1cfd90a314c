/*
 * Byte-level text helpers that depend on no locale: UTF-8 repair, form decoding that ends in that
 * repair, ASCII-only case-insensitive comparison and search, a size formatter, white-space
 * trimming and errno text.
 */
#include "lib/text.h"

#include <algorithm>
#include <cstring>

namespace vireta {

// Each lead byte fixes the length of its sequence. For E0, ED, F0 and F4 the range of the second
// byte is narrowed, which rejects overlong forms, surrogates and values beyond U+10FFFF.
std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // Maximal subparts of an invalid sequence become one replacement each.
    size_t j = 1;
    for (; j < len && i + j < s.size(); ++j) {
      const auto b = static_cast<unsigned char>(s[i + j]);
      const unsigned char min = j == 1 ? lo : 0x80, max = j == 1 ? hi : 0xBF;
      if (b < min || b > max) break;
    }
    if (j == len) {
      out.append(s.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += j;
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string form_decode(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      bytes.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      bytes.push_back(s[i]);
    }
  }
  // Decoded bytes can be any value, so the repair keeps the result valid UTF-8.
  return utf8_lossy(bytes);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // This early return makes the time depend on the lengths, but never on the contents.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Mismatches are ORed together without stopping early, so every byte is always looked at.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool same_letter(char x, char y) { return ascii_lower(x) == ascii_lower(y); }

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

bool ascii_icontains(std::string_view haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), same_letter) != haystack.end();
}

// Example: 1,500,000 bytes is at least 1024², so the unit is MB. Then tenths = ceil(15,000,000 /
// 1,048,576) = 15, giving "1,5 MB". Exactly 1024 bytes gives "1 KB".
std::string size_text(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  int unit = 0;
  std::uint64_t scale = 1024;
  // The unit stops at TB, so larger sizes only make the number grow.
  while (unit < 3 && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  // Tenths of the unit, rounded up; in 128-bit so the largest sizes cannot overflow.
  const auto tenths = static_cast<std::uint64_t>((static_cast<unsigned __int128>(bytes) * 10 + scale - 1) / scale);
  std::string text = std::to_string(tenths / 10);
  // A zero tenth is left out, so the text reads "2 GB" and not "2,0 GB".
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + " " + kUnits[unit];
}

std::string_view trim_space(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Copied into a std::string at once, so the caller keeps its own text.
std::string errno_text(int err) { return std::strerror(err); }

}  // namespace vireta
