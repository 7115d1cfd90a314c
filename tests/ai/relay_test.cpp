/*
 * Checks the provider relay's helper functions against tables of inputs and expected outputs:
 * Retry-After parsing and the wait built on it, which HTTP statuses are retried and which error
 * code each maps to, how an error body becomes a short message, how the API key is masked out of
 * error texts and successful answers, the nesting limit on answers, which request paths are
 * allowed, and the auth headers for each provider. Each table runs its cases under SCOPED_TRACE,
 * so a failure names its case. Expected error texts take the form code, colon, message, and the
 * key is masked before the 300-character cut.
 */
#include "ai/relay.h"

#include <gtest/gtest.h>

namespace vireta::ai {
namespace {

// Space or tab around the number and a leading plus are accepted, and the result is clamped to
// 1..60 seconds, so 0 gives 1 and 120 gives 60. A minus sign, a decimal, an HTTP date, a lone plus
// or empty text gives nullopt. 2^64−1 still parses and clamps to 60, while 2^64 overflows and is
// refused. Two non-ASCII trailing bytes are not trimmed as space.
TEST(Relay, RetryAfter) {
  const struct {
    const char* value;
    std::optional<std::uint64_t> seconds;
  } cases[] = {
      {"0", 1},
      {"120", 60},
      {" 7 ", 7},
      {"+3", 3},
      {"\t5", 5},
      {"-1", {}},
      {"", {}},
      {"+", {}},
      {"1.5", {}},
      {"Wed, 21 Oct 2015 07:28:00 GMT", {}},
      {"18446744073709551615", 60},
      {"18446744073709551616", {}},
      {"3\xC2\xA0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_retry_after(c.value), c.seconds);
  }
}

// With no usable Retry-After, the wait doubles from 2 with each attempt: 0 gives 2, 1 gives 4, 2
// gives 8 and 3 gives 16, as when the header is a date or negative; a header that parses, such as
// 2, replaces the doubling.
TEST(Relay, RetryWaitFallsBackToDoubling) {
  EXPECT_EQ(retry_wait(0, std::nullopt), 2u);
  EXPECT_EQ(retry_wait(1, std::nullopt), 4u);
  EXPECT_EQ(retry_wait(2, std::string("a date")), 8u);
  EXPECT_EQ(retry_wait(3, std::string("-1")), 16u);
  EXPECT_EQ(retry_wait(3, std::string("2")), 2u);
}

// 429 and the 500, 502, 503, 504 and 529 statuses are retried; success, client errors including
// 408, and the 501 and 505 server statuses are not.
TEST(Relay, Retryable) {
  for (int status : {429, 500, 502, 503, 504, 529}) EXPECT_TRUE(is_retryable(status)) << status;
  for (int status : {200, 400, 401, 404, 408, 501, 505}) EXPECT_FALSE(is_retryable(status)) << status;
}

// 401 and 403 map to INVALID_KEY, and a 400 does too when its message mentions an API key in any
// letter case; the same wording under 422 stays PROVIDER_ERROR. Every 5xx in the table maps to
// PROVIDER_DOWN, retryable or not, and informational or redirect statuses fall to PROVIDER_ERROR.
TEST(Relay, StatusToCode) {
  const struct {
    int status;
    const char* message;
    const char* code;
  } cases[] = {
      {401, "x", "INVALID_KEY"},
      {403, "x", "INVALID_KEY"},
      {400, "Bad API Key given", "INVALID_KEY"},
      {400, "bad field", "PROVIDER_ERROR"},
      {404, "x", "MODEL_NOT_FOUND"},
      {408, "x", "PROVIDER_ERROR"},
      {422, "API key wrong", "PROVIDER_ERROR"},
      {429, "x", "RATE_LIMIT"},
      {501, "x", "PROVIDER_DOWN"},
      {503, "x", "PROVIDER_DOWN"},
      {505, "x", "PROVIDER_DOWN"},
      {529, "x", "PROVIDER_DOWN"},
      {302, "x", "PROVIDER_ERROR"},
      {100, "x", "PROVIDER_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(error_code(c.status, c.message), c.code);
  }
}

TEST(Relay, ErrorMessage) {
  std::string accents;
  // Each é is two bytes in UTF-8, so a byte cut at 300 would keep only 150 of them.
  for (int i = 0; i < 310; ++i) accents += "é";
  std::string first300;
  for (int i = 0; i < 300; ++i) first300 += "é";
  // 299 ASCII letters plus one four-byte character make exactly 300 characters, so that character
  // stays whole and the tail is dropped.
  const std::string emoji = std::string(299, 'a') + "\xF0\x9F\x98\x80" + "tail";

  // Takes error.message from an object, or error when it is a string, or else the raw body, and
  // cuts it at 300 characters, not bytes: 310 é come back as 300 of them, 600 bytes.
  const struct {
    const char* name;
    std::string body;
    std::string message;
  } cases[] = {
      {"object", R"({"error":{"message":"Quota exceeded","code":429}})", "Quota exceeded"},
      {"text", R"({"error":"model busy"})", "model busy"},
      {"object without message", R"({"error":{"code":5}})", R"({"error":{"code":5}})"},
      {"HTML", "<html><body>Bad gateway</body></html>", "<html><body>Bad gateway</body></html>"},
      {"empty", "", ""},
      {"multi-byte cut at 300 characters", accents, first300},
      {"four-byte character kept whole", emoji, std::string(299, 'a') + "\xF0\x9F\x98\x80"},
      // Stored with every image it fails: a 20 MB message would fill the project.
      {"long JSON message", R"({"error":{"message":")" + std::string(400'000, 'm') + R"("}})", std::string(300, 'm')},
      {"long JSON error text", R"({"error":")" + accents + R"("})", first300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_message(c.body), c.message);
  }
}

TEST(Relay, ErrorTextNeverQuotesTheKey) {
  const std::string key = "sk-live-0123456789abcdef";
  // The key starts 290 characters in, so a cut at 300 keeps its first ten.
  const std::string straddling = std::string(290, 'x') + key + " tail";
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string text;
  } cases[] = {
      {"JSON message", 400, R"({"error":{"message":"API key )" + key + R"( not valid"}})",
       "INVALID_KEY: API key *** not valid"},
      {"JSON-escaped key in the message", 401, R"({"error":{"message":"key sk\u002dlive-0123456789abcdef"}})",
       "INVALID_KEY: key ***"},
      {"non-JSON body, key across the cut", 502, straddling, "PROVIDER_DOWN: " + std::string(290, 'x') + "*** tail"},
      {"non-JSON body, key twice", 500, key + key + "!", "PROVIDER_DOWN: ******!"},
      {"JSON message, escaped key across the cut", 400,
       R"({"error":{"message":")" + std::string(290, 'x') + R"(sk\u002dlive-0123456789abcdef tail"}})",
       "PROVIDER_ERROR: " + std::string(290, 'x') + "*** tail"},
      {"error object without message", 422, R"({"error":{"key":")" + key + R"("}})",
       R"(PROVIDER_ERROR: {"error":{"key":"***"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = error_text(c.status, c.body, key);
    EXPECT_EQ(text, c.text);
    // In no case may even the key's first six characters survive into the text.
    EXPECT_EQ(text.find(key.substr(0, 6)), std::string::npos);
  }
}

// Masking reaches string values, member names and JSON-escaped strings. A body that is not JSON
// becomes a JSON string with the key masked, and an empty body becomes an empty string.
TEST(Relay, SuccessValueNeverQuotesTheKey) {
  using nlohmann::json;
  const std::string key = "sk-test-openai-key";
  const struct {
    const char* name;
    std::string body;
    json value;
  } cases[] = {
      {"echoed in a text", R"({"choices":[{"message":{"content":"your key is )" + key + R"("}}],"n":3})",
       json{{"choices", {{{"message", {{"content", "your key is ***"}}}}}}, {"n", 3}}},
      {"as a member name", R"({")" + key + R"(":true})", json{{"***", true}}},
      {"JSON-escaped", R"(["sk-test\u002dopenai-key"])", json::array({"***"})},
      {"plain text", "echo " + key, json("echo ***")},
      {"JSON without the key", R"({"a":[1,null,"b"]})", json{{"a", {1, nullptr, "b"}}}},
      {"empty", "", json("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(success_value(c.body, key), c.value);
  }
  // An empty key masks nothing, so the answer comes back unchanged.
  EXPECT_EQ(success_value(R"({"k":"v"})", ""), json({{"k", "v"}}));
}

// Nesting up to kMaxAnswerDepth is accepted, and one more level is refused with the BAD_RESPONSE
// text, as are 20 000 arrays, 50 000 objects and 100 000 unclosed brackets. Brackets inside a
// string add no depth.
TEST(Relay, DeepAnswersAreRefusedNotRecursedInto) {
  const auto nested = [](std::size_t levels, const char* open, const char* close) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  const std::string too_deep = "BAD_RESPONSE: La respuesta del proveedor tiene más de 128 niveles de anidamiento";
  const struct {
    const char* name;
    std::string body;
    bool ok;
  } cases[] = {
      {"arrays at the limit", nested(kMaxAnswerDepth, "[", "]"), true},
      {"arrays one past it", nested(kMaxAnswerDepth + 1, "[", "]"), false},
      {"20 000 arrays", nested(20000, "[", "]"), false},
      {"50 000 objects", nested(50000, "{\"a\":", "}"), false},
      {"unclosed, 100 000 levels", std::string(100000, '['), false},
      {"brackets inside a text", "[\"" + std::string(100000, '[') + "\"]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = success_value(c.body, "sk-key");
    EXPECT_EQ(value.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(value.error(), too_deep);
    }
  }
  // A refusal's body is only searched for a message; a deep one yields its start.
  EXPECT_EQ(error_text(500, std::string(50000, '['), ""), "PROVIDER_DOWN: " + std::string(300, '['));
}

// Accepted paths start with one slash and may carry a query whose value holds %2F. Refused: empty
// or relative paths, .. segments literal or encoded, a leading double slash literal or encoded,
// any scheme with :// even inside the query, and a space, backslash or CR LF in the path.
TEST(Relay, PathValidation) {
  const struct {
    const char* path;
    bool ok;
  } cases[] = {
      {"/v1/models", true},
      {"/v1beta/models?pageSize=200", true},
      {"/v1beta/models/gemini-3.8-flash:generateContent", true},
      {"/v1beta/models?pageToken=ab%2Fcd", true},
      {"", false},
      {"x", false},
      {"v1/models", false},
      {"/a/../b", false},
      {"//evil.com/x", false},
      {"/%2F%2Fevil", false},
      {"/v1/%2e%2e/x", false},
      {"http://x", false},
      {"/redirect?to=http://x", false},
      {"/v1 models", false},
      {"/v1\\models", false},
      {"/v1/models\r\nHost: x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_valid_path(c.path), c.ok);
  }
}

// Gemini gets the key in x-goog-api-key, OpenAI as a Bearer Authorization, and Anthropic in
// x-api-key together with a fixed anthropic-version.
TEST(Relay, AuthHeaders) {
  using H = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(auth_headers("gemini", "k"), (H{{"x-goog-api-key", "k"}}));
  EXPECT_EQ(auth_headers("openai", "k"), (H{{"Authorization", "Bearer k"}}));
  EXPECT_EQ(auth_headers("anthropic", "k"), (H{{"x-api-key", "k"}, {"anthropic-version", "2023-06-01"}}));
}

}  // namespace
}  // namespace vireta::ai
