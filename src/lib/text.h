// Small text helpers shared by the commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vireta {

// Reads bytes as UTF-8, replacing every invalid sequence with U+FFFD, so a
// text that quotes outside bytes is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// Form-decoding of one value ("+" is a blank, %XX a byte; a "%" without two
// hex digits stays as it is), read as UTF-8 with invalid sequences replaced.
std::string form_decode(std::string_view s);

// Equal when they differ at most in the case of the ASCII letters (header
// names, protocol tokens); other bytes compare as they are.
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);
// True when `haystack` holds `needle`, compared as ascii_iequals compares.
[[nodiscard]] bool ascii_icontains(std::string_view haystack, std::string_view needle);

// A file size as a user reads it: "999 bytes", "30 MB", "2,1 GB" (binary
// units, one decimal with a comma, rounded up so that a size over a limit
// never reads as the limit itself).
std::string size_text(std::uint64_t bytes);

// Compares two secrets in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

// `s` without the ASCII white space (blank, tab, line breaks, form feed) at its ends.
[[nodiscard]] std::string_view trim_space(std::string_view s);

// The system's text for an errno value, to join to a message.
std::string errno_text(int err);

}  // namespace vireta
