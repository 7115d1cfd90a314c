/*
 * Tests the project's JSON text reader and printer. parse_json_text turns text into a Json or a
 * Spanish error text. print_project_json prints a Json with two-space indent and keys in byte
 * order. is_json_text says whether the reader would accept a text. The reader and the printer
 * share one nesting limit of 1000 levels and one error text for it, too_deep_text(), and the
 * printer must give the same bytes as nlohmann's dump(2).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "storage/internal/json_text.h"

namespace vireta::storage {
namespace {

// Each case is parsed and then printed, so key order and number forms come from the printer, not
// the input. Keys sort by bytes: "Z" (0x5A) comes before "a" (0x61), and "é", whose first UTF-8
// byte is 0xC3, comes last.
TEST(PrintProjectJson, Golden) {
  const struct {
    const char* name;
    const char* input;
    const char* printed;
  } cases[] = {
      {"keys by bytes", R"({"name":1,"id":2,"analyses":3})", "{\n  \"analyses\": 3,\n  \"id\": 2,\n  \"name\": 1\n}"},
      {"capitals first, then small, then non-ASCII", R"({"é":1,"b":2,"Z":3,"a":4,"ab":5})",
       "{\n  \"Z\": 3,\n  \"a\": 4,\n  \"ab\": 5,\n  \"b\": 2,\n  \"é\": 1\n}"},
      {"createdAt before labels", R"({"labels":[],"createdAt":0})", "{\n  \"createdAt\": 0,\n  \"labels\": []\n}"},
      {"nesting", R"({"b":{"y":[1,{"k":null}],"x":{}},"a":[]})",
       "{\n  \"a\": [],\n  \"b\": {\n    \"x\": {},\n    \"y\": [\n      1,\n      {\n        \"k\": null\n      }\n    ]\n  }\n}"},
      {"escapes", R"(["q\"b\\s/\n\t\r\b\f\u0001\u001f\u007f", "ñ€😀\u2028"])",
       "[\n  \"q\\\"b\\\\s/\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\",\n  \"ñ€😀\xE2\x80\xA8\"\n]"},
      {"integers intact", "[9007199254740993,-9223372036854775808,18446744073709551615,0,-1]",
       "[\n  9007199254740993,\n  -9223372036854775808,\n  18446744073709551615,\n  0,\n  -1\n]"},
      {"other numbers shortest", "[0.1,1.5,-2.25,1e300,5e-324,1.0]",
       "[\n  0.1,\n  1.5,\n  -2.25,\n  1e+300,\n  5e-324,\n  1.0\n]"},
      {"literals", "[true,false,null]", "[\n  true,\n  false,\n  null\n]"},
      {"empty object", "{}", "{}"},
      {"empty array", "[]", "[]"},
      {"scalar", "\"x\"", "\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = parse_json_text(c.input);
    ASSERT_TRUE(value) << value.error();
    const auto printed = print_project_json(*value);
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(*printed, c.printed);
    // No case, scalars included, ends in a newline.
    EXPECT_NE(printed->back(), '\n');
    // What is printed reads back to the same value.
    EXPECT_EQ(*parse_json_text(*printed), *value);
  }
}

// Gives depth openers then depth closers, so nested(2, '[', ']') is "[[]]".
std::string nested(size_t depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

// The limit counts levels as they open: 1001 unclosed brackets and a million of them both fail
// with the depth error, not the truncation error. Brackets inside strings, even after an escaped
// quote, are string content and do not count.
TEST(ParseJsonText, NestingIsBounded) {
  const struct {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"1000 arrays", nested(1000, '[', ']'), true},
      {"1001 arrays", nested(1001, '[', ']'), false},
      {"1001 unclosed", std::string(1001, '['), false},
      {"a million", std::string(1000000, '['), false},
      {"brackets in strings do not count", "[\"" + std::string(5000, '[') + "\"]", true},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(5000, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = parse_json_text(c.text);
    EXPECT_EQ(value.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(value.error(), too_deep_text());
    }
  }
  // Pins the exact text that the other tests compare through too_deep_text().
  EXPECT_EQ(too_deep_text(), "JSON con más de 1000 niveles de anidamiento");
}

// The value is built in memory, not parsed, so only the printer's own depth check can refuse it.
TEST(PrintProjectJson, RefusesValuesNestedTooDeep) {
  Json deep = Json::array();
  // Each pass wraps the previous array in a new one, so the loop ends at 5001 levels.
  for (int i = 0; i < 5000; ++i) deep = Json::array({std::move(deep)});
  const auto printed = print_project_json(deep);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), too_deep_text());
  // The printer's boundary is the reader's: 1000 levels print, 1001 are refused.
  EXPECT_TRUE(print_project_json(Json::parse(nested(1000, '[', ']'))));
  EXPECT_FALSE(print_project_json(Json::parse(nested(1001, '[', ']'))));
  // This starts from an empty object, which is one level, and wraps it depth-1 times in {"k":
  // ...}, so objects(1000) has exactly 1000 levels.
  const auto objects = [](int depth) {
    Json v = Json::object();
    for (int i = 1; i < depth; ++i) v = Json{{"k", std::move(v)}};
    return v;
  };
  EXPECT_TRUE(print_project_json(objects(1000)));
  EXPECT_FALSE(print_project_json(objects(1001)));
}

// The printer must give exactly what nlohmann's dump(2) gives, only faster.
TEST(PrintProjectJson, SameBytesAsTheLibrary) {
  // The fixed seed gives the same 20000 doubles on every run.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> exponent(-330, 310);
  Json doubles = Json::array();
  // Exponents reach below and above the double range, and the sign alternates with i's parity.
  for (int i = 0; i < 20000; ++i) doubles.push_back(unit(rng) * std::pow(10.0, exponent(rng)) * (i % 2 ? -1 : 1));
  // Adds -0.0, the smallest subnormal, the largest double, 0.1+0.2, and values around the switch
  // to exponent form.
  for (double d : {0.0, -0.0, 1.0, 100.0, 1e15, 1e16, 1e17, 1e21, 1e22, 0.001, 1e-5, 1e-7, 123456789012345680.0, 5e-324,
                   1.7976931348623157e308, 0.1 + 0.2})
    doubles.push_back(d);
  std::string all_bytes;
  // Every ASCII byte but NUL; the NUL comes next as its own one-character string.
  for (int c = 1; c < 0x80; ++c) all_bytes.push_back(static_cast<char>(c));
  Json strings = Json::array({all_bytes, "ñandú €uro 😀 \xE2\x80\xA8", "", std::string(1, '\0')});
  Json keys = Json::object();
  // 127 keys, one per ASCII byte followed by "k", so the printer's key order is checked against
  // the library's for every first byte.
  for (int c = 1; c < 0x80; ++c) keys[std::string(1, static_cast<char>(c)) + "k"] = c;
  keys["ñ"] = nullptr;
  keys["Z"] = Json::array({Json::object(), Json::array(), true, false, -1, std::uint64_t{18446744073709551615u}});
  for (const Json& v : {doubles, strings, keys}) {
    const auto printed = print_project_json(v);
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(*printed, v.dump(2));
  }
  // The literal is split so that "b" is not read as part of the \xFF hex escape.
  const auto bad =
      print_project_json(Json("a\xFF"
                              "b"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "texto que no es UTF-8 válido en el proyecto");
}

TEST(ParseJsonText, ErrorTextsSayWhereInSpanish) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"0xFF bytes", "{\"a\": \xFF\xFE}", "no es JSON válido en la línea 1, columna 7"},
      {"a comma lost, on the third line", "{\n  \"a\": 1\n  \"b\": 2\n}", "no es JSON válido en la línea 3, columna 5"},
      {"columns count letters, not bytes", "[\"ñandú\" x]", "no es JSON válido en la línea 1, columna 10"},
      {"truncated", "{\"a\": [1, 2", "el JSON está cortado: el archivo termina antes de cerrarlo"},
      {"empty", " \n", "el archivo está vacío"},
      {"trailing garbage", "{} x", "no es JSON válido en la línea 1, columna 4"},
      {"bad UTF-8 in a string", "[\"\xC3\x28\"]", "no es JSON válido en la línea 1, columna 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = parse_json_text(c.text);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), c.error);
    // The answer goes out as JSON: dumping the text must not throw.
    EXPECT_NO_THROW((void)Json(value.error()).dump());
  }
  // Trailing whitespace after the value is accepted.
  EXPECT_TRUE(parse_json_text("{}  \n\t"));
}

TEST(IsJsonText, AgreesWithTheReader) {
  // One case has 1002 levels, over the limit, so the depth check must agree as well. "01" and
  // "[1,]" must be refused by both.
  const std::string cases[] = {"{}",
                               "[1, 2.5, \"x\", null]  \n",
                               "{",
                               "{} x",
                               "",
                               "\"\xFF\"",
                               "[" + std::string(1001, '[') + std::string(1001, ']') + "]",
                               "{\"a\": [true, false, {\"b\": -1e5}]}",
                               "01",
                               "[1,]"};
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(is_json_text(text), parse_json_text(text).has_value());
  }
}

}  // namespace
}  // namespace vireta::storage
