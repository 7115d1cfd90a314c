// The slice printer against the DOM printer, and write_project's fast path
// against the path through nlohmann's DOM.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "storage/internal/json_spans.h"
#include "storage/internal/json_text.h"
#include "storage_fixture.h"

namespace vireta::testing {
namespace {

using storage::JsonSpans;

// For example, depth 3 gives {"k":{"k":{}}}. Depth must be at least 1, because depth - 1 is
// unsigned.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += "{\"k\":";
  return text + "{}" + std::string(depth - 1, '}');
}

// For example, depth 2 gives [[]].
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Values the slices must print exactly as the DOM does.
const std::vector<std::pair<std::string, std::string>>& printable() {
  // The 1000-level values are the deepest accepted. The reading tests below refuse 1001 levels.
  static const std::vector<std::pair<std::string, std::string>> cases = {
      {"unicode", R"({"ñandú":"€uro 😀 ","日本":["語"]})"},
      {"escapes", R"({"q":"a\"b\\c\/d\b\f\n\r\t","k\"ey\n":1})"},
      {"\\u escapes", R"(["\u00f1\u20AC\u2028\u0041", "\u0000x\u001f\u007f"])"},
      {"surrogate pairs", R"(["\ud83d\ude00", "a\uD834\uDD1Eb"])"},
      {"escaped control characters", R"(["\u0001\u0002\u0008\u000b\u000c\u001e"])"},
      {"big integers", "[9007199254740993,18446744073709551615,-9223372036854775808,0,-1]"},
      {"integers beyond 64 bits", "[18446744073709551616,-9223372036854775809,123456789012345678901234567890]"},
      {"negative zero", "[-0,-0.0,0.0,0e0,-0e-0]"},
      {"exponents", "[1e5,1E5,1e+5,2.5e-3,1e-7,1e21,1e22,1.7976931348623157e308,-3E+10]"},
      {"floats", "[0.1,0.2,0.30000000000000004,1.5,-2.25,100.0,1e15,1e16,123456.789e3,0.001,5e-324]"},
      {"literals", "[true,false,null]"},
      {"empty", R"({"a":{},"b":[],"c":"","d":[{}],"e":[[]]})"},
      {"nested arrays", "[[1,[2,[3,[]]]],[[[[\"x\"]]]]]"},
      {"duplicate keys, last wins", R"({"a":1,"b":2,"a":{"x":3},"a":[4]})"},
      {"duplicates once decoded", R"({"a":1,"\u0061":2,"b":{"c":1,"c":2},"\u0062":3})"},
      {"bytes, not UTF-16, order keys", R"({"\uff61":1,"😀":2,"\ue000":3,"a":4,"Z":5,"é":6,"":7})"},
      {"white space", " \t\r\n{ \"b\" : [ 1 , 2 ] , \"a\" :\n null } \n"},
      {"a scalar", "\"x\""},
      {"1000 levels of objects", nested_objects(1000)},
      {"1000 levels of arrays", nested_arrays(1000)},
  };
  return cases;
}

// Joins the chunks that print_to passes to the writer into one string. A failed print passes its
// error on.
Result<std::string> print_spans(const JsonSpans& spans) {
  std::string out;
  // This writer never fails, so any failure comes from print_to itself.
  const storage::ChunkWriter append = [&out](std::string_view piece) -> Result<void> {
    out.append(piece);
    return {};
  };
  if (auto printed = spans.print_to(0, append); !printed) return fail(printed.error());
  return out;
}

// For each printable case, the span reader must accept the text, and its printed output must equal
// print_project_json of nlohmann's DOM for that text.
TEST(JsonSpans, PrintsWhatTheDomPrints) {
  for (const auto& [name, text] : printable()) {
    SCOPED_TRACE(name);
    const auto spans = JsonSpans::read(text);
    ASSERT_TRUE(spans);
    const auto dom = storage::parse_json_text(text);
    ASSERT_TRUE(dom) << dom.error();
    const auto expected = storage::print_project_json(*dom);
    ASSERT_TRUE(expected) << expected.error();
    const auto printed = print_spans(*spans);
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(*printed, *expected);
  }
}

TEST(JsonSpans, DoublesReadAndPrintAsTheDomDoes) {
  // The fixed seed 7 gives the same 20000 doubles on every run, with magnitudes from 10^-300 to
  // 10^300 and alternating signs.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> exponent(-300, 300);
  Json doubles = Json::array();
  for (int i = 0; i < 20000; ++i) doubles.push_back(unit(rng) * std::pow(10.0, exponent(rng)) * (i % 2 ? -1 : 1));
  // Also as people and other programs write them, not only as nlohmann does.
  std::string text = doubles.dump();
  text.back() = ',';
  for (int i = 0; i < 2000; ++i)
    text += std::to_string(unit(rng) * 1000) + "," + std::to_string(i) + "e-" + std::to_string(i % 30) + ",";
  text.back() = ']';
  const auto spans = JsonSpans::read(text);
  ASSERT_TRUE(spans);
  EXPECT_EQ(*print_spans(*spans), *storage::print_project_json(Json::parse(text)));
}

// JsonSpans::read must refuse each of these texts. The 1001-level cases are one level past the
// deepest accepted.
TEST(JsonSpans, RefusesWhatItIsNotSureOf) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"truncated", R"({"a":[1,2)"},
      {"truncated string", R"({"a":"bc)"},
      {"trailing text", "{} x"},
      {"invalid UTF-8", "[\"\xC3\x28\"]"},
      {"overlong UTF-8", "[\"\xC0\xAF\"]"},
      {"encoded surrogate", "[\"\xED\xA0\x80\"]"},
      {"raw control character", "[\"a\tb\"]"},
      {"unknown escape", R"(["\x41"])"},
      {"short \\u escape", R"(["\u12"])"},
      {"lone high surrogate", R"(["\ud83d"])"},
      {"high surrogate before a letter", R"(["\ud83dx"])"},
      {"lone low surrogate", R"(["\ude00"])"},
      {"leading zero", "[01]"},
      {"bare minus", "[-]"},
      {"fraction without digits", "[1.]"},
      {"exponent without digits", "[1e]"},
      {"out of the double range", "[1e400]"},
      {"below the double range", "[1e-400]"},
      {"trailing comma", "[1,]"},
      {"single quotes", "{'a':1}"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"1001 levels of objects", nested_objects(1001)},
      {"1001 levels of arrays", nested_arrays(1001)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(JsonSpans::read(c.text));
  }
}

// write_project with its body unparsed against the same body parsed by the
// dispatcher first, as every command's body used to be.
class WriteProjectFastPath : public ::testing::Test {
 protected:
  static std::string body(const StorageHarness& h, const std::string& rest) {
    // dump turns the projects path into a quoted JSON string, so the body starts as
    // {"root":"<path>", followed by rest.
    return "{\"root\":" + Json(h.projects.string()).dump() + "," + rest + "}";
  }

  Answer fast_call(const std::string& rest) {
    Request req;
    req.command = "write_project";
    // The body stays unparsed text, so write_project reads it itself.
    req.text = body(fast, rest);
    return fast.call(std::move(req));
  }

  Answer slow_call(const std::string& rest) {
    Request req;
    req.command = "write_project";
    req.text = body(slow, rest);
    // This parses the way the dispatcher does, and a parse failure answers 400 with that error, as
    // the dispatcher would.
    if (auto parsed = parse_json_args(req); !parsed) return Answer::failure(parsed.error(), 400);
    return slow.call(std::move(req));
  }

  // Compares every field of the two answers and, when written, the bytes of each harness's
  // project.json. The two harnesses use separate folders, so one path never sees the other's file.
  void expect_same(const std::string& rest) {
    const Answer a = fast_call(rest);
    const Answer b = slow_call(rest);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.value, b.value);
    const fs::path file = fs::path("p_1") / "project.json";
    ASSERT_EQ(fs::exists(fast.projects / file), fs::exists(slow.projects / file));
    if (fs::exists(fast.projects / file)) {
      EXPECT_EQ(read_file(fast.projects / file), read_file(slow.projects / file));
    }
  }

  StorageHarness fast;
  StorageHarness slow;
};

// An array of `n` records such as a project's detections: keys out of order,
// a repeated key, numbers of every kind, strings with escapes, nested values.
std::string records(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    out += i ? "," : "";
    // Each record repeats "id", and the later "last" wins. std::to_string(i * 0.37) prints six
    // decimals.
    out += R"({"y":)" + std::to_string(i * 0.37) + R"(,"id":"d_)" + std::to_string(i) +
           R"(","x":1e-7,"label":"c\u00e9lula \"a\"","w":)" + std::to_string(i) +
           R"(,"tags":[true,null,{"b":1,"a":[]}],"id":"last","h":-0.5})";
  }
  return out + "]";
}

// The dispatcher's parse of every JSON body against nlohmann's own parse: the same value,
// the same failure text, and nesting refused past 1000 levels.
TEST(ParseJsonArgs, ReadsAsJsonParseDoes) {
  // The printable cases plus a 2000-record array must come out as Json::parse gives them.
  std::vector<std::pair<std::string, std::string>> cases = printable();
  cases.push_back({"an array of objects", records(2000)});
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    Request req;
    req.text = text;
    ASSERT_TRUE(parse_json_args(req));
    EXPECT_EQ(req.args, Json::parse(text));
    // A successful parse consumes req.text.
    EXPECT_TRUE(req.text.empty());
  }
  const std::string invalid[] = {R"({"a":[1,2)", "{} x", "[01]", "[1e400]", "{'a':1}", "[\"\xC3\x28\"]", "[1,]"};
  for (const auto& text : invalid) {
    SCOPED_TRACE(text);
    std::string expected;
    try {
      // The expected failure is nlohmann's own exception text with a prefix. If nlohmann ever
      // accepted a text, the "parsed:" value would make the comparison fail visibly.
      expected = "parsed: " + Json::parse(text).dump();
    } catch (const Json::exception& e) {
      expected = std::string("invalid JSON arguments: ") + e.what();
    }
    Request req;
    req.text = text;
    const auto parsed = parse_json_args(req);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), expected);
  }
  // The third text wraps 1000 object levels in an array, giving 1001 levels.
  for (const auto& deep : {nested_objects(1001), nested_arrays(1001), "[" + nested_objects(1000) + "]"}) {
    Request req;
    req.text = deep;
    const auto parsed = parse_json_args(req);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "invalid JSON arguments: JSON nesting deeper than 1000 levels");
  }
}

struct SameBytesCase {
  std::string name;
  std::string rest;
};

// Every printable value inside a body, and bodies shaped as the page sends them; one test
// each, so that CTest runs them side by side.
std::vector<SameBytesCase> same_bytes_cases() {
  std::vector<SameBytesCase> cases;
  for (const auto& [name, text] : printable()) {
    // Nested inside a body under data and v, a 1000-level value would go past the limit.
    if (name.starts_with("1000 levels")) continue;  // one level too deep inside a body
    cases.push_back({name, R"("id":"p_1","data":{"v":)" + text + "}"});
  }
  // The outer body object plus 999 object levels makes 1000, the deepest a body may hold.
  cases.push_back({"999 levels inside the body", R"("id":"p_1","data":)" + nested_objects(999)});
  cases.push_back({"escaped id", R"("id":"p\u005f1","data":{"a":1})"});
  cases.push_back({"the last data wins", R"("id":"p_1","data":[],"data":{"b":2})"});
  cases.push_back({"other arguments", R"("id":"p_1","extra":[1,{"x":null}],"data":{"c":3})"});
  // Arrays this large are printed in runs by several threads.
  cases.push_back({"a large array", R"("id":"p_1","data":{"images":)" + records(20000) + "}"});
  cases.push_back({"a large array of two large elements",
                   R"("id":"p_1","data":{"analyses":[)" + records(12000) + "," + records(12000) + "]}"});
  return cases;
}

// Each parameter gets the fixture's two fresh harnesses.
class WriteProjectSameBytes : public WriteProjectFastPath, public ::testing::WithParamInterface<SameBytesCase> {};

TEST_P(WriteProjectSameBytes, AsThroughTheDom) {
  const auto& c = GetParam();
  // The fast reader must accept every one of these bodies, so each case covers the unparsed path
  // and not only matching answers.
  EXPECT_TRUE(storage::read_project_write_body(body(fast, c.rest)));
  expect_same(c.rest);
}

INSTANTIATE_TEST_SUITE_P(Bodies, WriteProjectSameBytes, ::testing::ValuesIn(same_bytes_cases()),
                         [](const ::testing::TestParamInfo<SameBytesCase>& info) {
                           // The index prefix keeps names unique. Any character that is not a
                           // letter or digit becomes '_', because gtest test names allow only
                           // those.
                           std::string name = std::to_string(info.index) + "_";
                           for (const char ch : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// Bodies that fail, or that carry checks, must answer exactly as the parsed path does.
TEST_F(WriteProjectFastPath, OtherBodiesAnswerAsBefore) {
  const struct {
    const char* name;
    std::string rest;
  } cases[] = {
      {"truncated", R"("id":"p_1","data":{"a":[1,2)"},
      {"invalid UTF-8", "\"id\":\"p_1\",\"data\":{\"a\":\"\xFF\"}"},
      {"data missing", R"("id":"p_1")"},
      {"data an array", R"("id":"p_1","data":[1])"},
      {"data a string", R"("id":"p_1","data":"x")"},
      {"the last data is not an object", R"("id":"p_1","data":{},"data":null)"},
      {"id a number", R"("id":7,"data":{})"},
      {"id missing", R"("data":{})"},
      {"root a number, written last", R"("id":"p_1","data":{},"root":1)"},
      {"id not an identifier", R"("id":"../x","data":{})"},
      {"1000 levels inside the body", R"("id":"p_1","data":)" + nested_objects(1000)},
      {"1001 levels inside the body", R"("id":"p_1","data":)" + nested_objects(1001)},
      {"a number out of range", R"("id":"p_1","data":{"a":1e400})"},
      {"the version a string", R"("id":"p_1","data":{},"expectedUpdatedAt":"1")"},
      {"the version true", R"("id":"p_1","data":{},"expectedUpdatedAt":true)"},
      {"a version of a project not on disk", R"("id":"p_1","data":{},"expectedUpdatedAt":17)"},
      {"the version null", R"("id":"p_1","data":{},"expectedUpdatedAt":null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(c.rest);
  }
  // These whole bodies are refused by the fast reader. Only the error text and status are compared
  // with the answer the parsed path gives.
  const std::string bodies[] = {"[]", "{}", "{", "null", "{\"root\":\"/tmp\"} x"};
  for (const auto& text : bodies) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(storage::read_project_write_body(text));
    Request a;
    a.command = "write_project";
    a.text = text;
    Request b = a;
    const Answer fast_answer = fast.call(std::move(a));
    const auto parsed = parse_json_args(b);
    // The slow answer is made as slow_call makes it, with 400 when parsing fails.
    const Answer slow_answer = parsed ? slow.call(std::move(b)) : Answer::failure(parsed.error(), 400);
    EXPECT_EQ(fast_answer.error, slow_answer.error);
    EXPECT_EQ(fast_answer.status, slow_answer.status);
  }
}

}  // namespace
}  // namespace vireta::testing
