/*
 * Checks the HTTP request-head parser. head_length gives the byte count of a complete
 * CRLF-terminated head, or 0. parse_head keeps the method, target and header values byte for byte,
 * leaving percent escapes encoded, and refuses heads whose framing is ambiguous. query_value finds
 * a query key's raw value.
 */
#include "shell/http_head.h"

#include <gtest/gtest.h>

namespace vireta {
namespace {

TEST(HttpHead, KeepsTargetAndHeaderValuesExactlyAsSent) {
  const std::string text =
      "POST /__ipc/%2561pp.version?t=a%20b HTTP/1.1\r\n"
      "Host: 127.0.0.1:8080\r\n"
      "x-root:   %2Fdatos%2FJos%C3%A9%2BLab \t\r\n"
      "X-Name: caf\xC3\xA9\r\n"
      "x-empty:\r\n"
      "\r\n";
  // The text is a head with no body after it, so its length is the whole string.
  ASSERT_EQ(head_length(text), text.size());
  const auto head = parse_head(text);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->path(), "/__ipc/%2561pp.version");
  EXPECT_EQ(head->query(), "t=a%20b");
  // Header names match regardless of case. The value loses the blanks after the colon and the
  // trailing " \t" but keeps every escape as sent.
  EXPECT_EQ(*head->find("X-ROOT"), "%2Fdatos%2FJos%C3%A9%2BLab");
  EXPECT_EQ(*head->find("x-name"), "caf\xC3\xA9");
  EXPECT_EQ(*head->find("x-empty"), "");
  EXPECT_EQ(head->find("x-path"), nullptr);
  EXPECT_EQ(head->count("host"), 1u);
}

TEST(HttpHead, LengthCountsOnlyAWholeHead) {
  // Without the blank line that closes a head, nothing counts yet.
  EXPECT_EQ(head_length("GET / HTTP/1.1\r\nHost: a\r\n"), 0u);
  // 18 is the 16 bytes of "GET / HTTP/1.1\r\n" plus the closing "\r\n"; "body" is not counted.
  EXPECT_EQ(head_length("GET / HTTP/1.1\r\n\r\nbody"), 18u);
  // Bare LF line endings never complete a head.
  EXPECT_EQ(head_length("GET / HTTP/1.1\n\n"), 0u);
}

TEST(HttpHead, RefusesHeadsTwoParsersCouldReadDifferently) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"no version", "GET /\r\n\r\n"},
      {"other version", "GET / HTTP/2.0\r\n\r\n"},
      {"absolute target", "GET http://a/ HTTP/1.1\r\n\r\n"},
      {"blank in target", "GET /a b HTTP/1.1\r\n\r\n"},
      {"folded line", "GET / HTTP/1.1\r\nx-a: 1\r\n 2\r\n\r\n"},
      {"no colon", "GET / HTTP/1.1\r\nx-a\r\n\r\n"},
      {"blank before colon", "GET / HTTP/1.1\r\nx-a : 1\r\n\r\n"},
      {"bare LF in a line", "GET / HTTP/1.1\r\nx-a: 1\nx-b: 2\r\n\r\n"},
      {"bare CR in a value", "GET / HTTP/1.1\r\nx-a: 1\r2\r\n\r\n"},
      {"control byte in a value", "GET / HTTP/1.1\r\nx-a: 1\x01\r\n\r\n"},
      {"empty", "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse_head(c.text));
  }
}

TEST(HttpHead, QueryValuesAreFoundUndecoded) {
  EXPECT_EQ(query_value("t=ab&x=1", "t"), "ab");
  EXPECT_EQ(query_value("x=1&t=a%2Bb", "t"), "a%2Bb");
  // A key with no "=" gives an empty value, and "tt" is not taken as "t".
  EXPECT_EQ(query_value("tt=1&t", "t"), "");
  EXPECT_EQ(query_value("tt=1", "t"), std::nullopt);
  // nullopt means the key is absent, which is distinct from an empty value.
  EXPECT_EQ(query_value("", "t"), std::nullopt);
}

}  // namespace
}  // namespace vireta
