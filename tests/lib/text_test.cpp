/*
 * Table tests for the text helpers: lossy UTF-8 repair, ASCII-only case folding, whole-string
 * equality and byte-size formatting.
 */
#include "lib/text.h"

#include <gtest/gtest.h>

namespace vireta {
namespace {

// Each invalid byte is replaced on its own, so the two-byte overlong form yields two replacements
// and the three-byte surrogate three. A sequence cut short at the end yields one.
TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ascii", "abc", "abc"},
      {"valid two-byte", "\xC3\xB1", "\xC3\xB1"},
      {"valid four-byte", "\xF0\x9F\x94\xAC", "\xF0\x9F\x94\xAC"},
      {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated at end", "a\xE2\x82", "a\xEF\xBF\xBD"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"0xFF", "\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.in), c.out);
  }
}

TEST(AsciiCase, OnlyTheAsciiLettersFold) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Content-Type", "content-type", true},
      {"KEEP-ALIVE", "keep-alive", true},
      {"close", "closed", false},
      {"", "", true},
      {"\xC3\x91", "\xC3\xB1", false},  // Ñ and ñ: not ASCII, compared as they are
      {"[", "{", false},                // 0x5B and 0x7B differ by the case bit but are no letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal);
  }
  // ascii_icontains folds case but not punctuation, so a hyphen never matches a blank, and an
  // empty needle is found.
  EXPECT_TRUE(ascii_icontains("Invalid API Key given", "api key"));
  EXPECT_TRUE(ascii_icontains("abc", ""));
  EXPECT_FALSE(ascii_icontains("api-key", "api key"));
}

TEST(ConstantTimeEqual, ComparesWholeStrings) {
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  // A prefix of the other string still compares unequal, so lengths count as well as bytes.
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  EXPECT_FALSE(constant_time_equal("", "a"));
}

// Below 1024 the value stays in bytes. Above that, the quotient is rounded up to one decimal
// written with a comma, and a zero decimal is dropped. 1025 bytes is about 1.001 KB, which becomes
// 1,1. The largest value, just under 16 EiB, rounds up to 16777216 TB.
TEST(SizeText, BinaryUnitsRoundedUpToOneDecimal) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1 KB"},
      {1025, "1,1 KB"},
      {std::uint64_t{30} << 20, "30 MB"},
      {(std::uint64_t{256} << 20) + 1, "256,1 MB"},
      {std::uint64_t{3} << 29, "1,5 GB"},
      {std::uint64_t{2} << 40, "2 TB"},
      {~std::uint64_t{0}, "16777216 TB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(size_text(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace vireta
