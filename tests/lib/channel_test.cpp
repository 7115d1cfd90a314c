/*
 * Drives the command dispatcher through a small command table. Each test builds a Request, hands
 * it to Dispatcher::dispatch and blocks on the reply. The fixture registers JSON, raw-body and
 * main-thread commands, and two of them count their runs, so a test can prove that argument and
 * header checks answer before any body does. Separate tests exercise header lookup, percent
 * decoding and body access directly, then the runtime's blocking work and the per-command body
 * limits.
 */
#include "lib/channel.h"

#include <gtest/gtest.h>

#include <future>

#include "lib/runtime.h"
#include "support/condition_budget.h"

namespace vireta {
namespace {

Request json_call(std::string command, Json args) {
  Request r;
  r.command = std::move(command);
  r.args = std::move(args);
  return r;
}

Request raw_call(std::string command, Bytes body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Request r;
  r.command = std::move(command);
  r.raw = true;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

// A table shaped like the program's: JSON commands, raw-body commands with
// their check orders, and a main-thread command.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add("read_project", [this](const Request& req) {
      // args_of parses root and then id, and the first one that is missing or mistyped becomes the
      // failure. bodies_run only moves once both have parsed.
      auto args = args_of<std::string, std::string>(req, "root", "id");
      if (!args) return Answer::failure(args.error());
      ++bodies_run;
      return Answer::json(std::get<1>(*args));
    });
    table.add("provider_request", [](const Request& req) {
      auto key = arg<std::optional<std::string>>(req, "keyOverride");
      if (!key) return Answer::failure(key.error());
      // An absent key and an explicit null both arrive as an empty optional, so both answer
      // "stored".
      return Answer::json(key->value_or("stored"));
    });
    table.add("write_image", [this](const Request& req) {
      // The headers are checked in this fixed order and the body last, so a request missing
      // several of them fails on the first missing name.
      for (const char* h : {"x-root", "x-project", "x-image"}) {
        if (auto v = required_header(req, h); !v) return Answer::failure(v.error());
      }
      auto body = raw_body(req);
      if (!body) return Answer::failure(body.error());
      ++bodies_run;
      return Answer::json(body->size());
    });
    table.add("decode_raw", [](const Request& req) {
      auto body = raw_body(req);
      if (!body) return Answer::failure(body.error());
      return Answer::json(optional_header(req, "x-name").value_or("imagen.raw"));
    });
    table.add_main("app_exit", [this](const Request&) {
      main_thread_id = std::this_thread::get_id();
      return Answer::null();
    });
  }

  // Blocks the test thread until the reply callback fires, on whatever thread the dispatcher
  // answers from. Capturing done by reference holds because get() cannot return before set_value.
  Answer call(Request req) {
    std::promise<Answer> done;
    dispatcher.dispatch(std::move(req), [&done](Answer a) { done.set_value(std::move(a)); });
    return done.get_future().get();
  }

  CommandTable table;
  Runtime runtime{2, 2};
  std::thread::id main_thread_id;
  std::atomic<int> bodies_run{0};
  // Declared after table and runtime, so both are built before the dispatcher that takes them. The
  // hop calls each function at once on the thread that hands it over.
  Dispatcher dispatcher{table, runtime, [](std::function<void()> fn) { fn(); }};
};

TEST_F(ChannelTest, UnknownNamesFailNamingWhatWasSent) {
  for (const char* name : {"read_projec", "READ_PROJECT", "read_project ", ""}) {
    SCOPED_TRACE(name);
    const Answer a = call(json_call(name, Json::object()));
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, command_not_found(name));
    // The name must appear between blanks, so for the empty name the search is for two blanks in a
    // row.
    EXPECT_NE(a.error.find(std::string(" ") + name + " "), std::string::npos);
  }
}

TEST_F(ChannelTest, ArgumentErrorsComeBeforeTheCommandBody) {
  const struct {
    const char* name;
    Request req;
    const char* key;
    const char* detail;
  } cases[] = {
      {"missing id", json_call("read_project", {{"root", "/p"}}), "id", "missing required key id"},
      {"id as number", json_call("read_project", {{"root", "/p"}, {"id", 7}}), "id", "type must be string"},
      {"id as null", json_call("read_project", {{"root", "/p"}, {"id", nullptr}}), "id", "type must be string"},
      {"bytes payload", raw_call("read_project", {1, 2}), "root", "carried a bytes payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = call(c.req);
    ASSERT_EQ(a.kind, Answer::Kind::error);
    // For the bytes payload the reported key is root, the first one args_of asks for, not id.
    EXPECT_NE(a.error.find(std::string("`") + c.key + "` for command `read_project`"), std::string::npos) << a.error;
    EXPECT_NE(a.error.find(c.detail), std::string::npos) << a.error;
  }
  EXPECT_EQ(bodies_run, 0);
}

TEST_F(ChannelTest, OptionalArgumentsMayBeAbsentOrNull) {
  EXPECT_EQ(call(json_call("provider_request", Json::object())).value, "stored");
  EXPECT_EQ(call(json_call("provider_request", {{"keyOverride", nullptr}})).value, "stored");
  EXPECT_EQ(call(json_call("provider_request", {{"keyOverride", "k"}})).value, "k");
}

// The helpers every raw-body command reads its request with (the commands' own orders
// are checked with the real commands in their modules' tests).
TEST(ChannelHelpers, HeadersAndBodiesAreReadAsSent) {
  const Request plain = json_call("write_image", Json::object());
  EXPECT_EQ(required_header(plain, "x-root").error(), "Falta el encabezado x-root");
  EXPECT_EQ(optional_header(plain, "x-root"), std::nullopt);
  EXPECT_EQ(raw_body(plain).error(), "Se esperaba un cuerpo binario");

  // Names in any case; values percent-decoded.
  const Request sent = raw_call("write_image", {7, 8, 9}, {{"X-Root", "%2Fr%20s"}, {"x-IMAGE", "i"}});
  // The stored name X-Root matches the lookup x-root. Its value is percent-decoded: %2F gives a
  // slash and %20 a blank, so the result is "/r s".
  EXPECT_EQ(required_header(sent, "x-root").value(), "/r s");
  EXPECT_EQ(required_header(sent, "X-Image").value(), "i");
  EXPECT_EQ(required_header(sent, "x-project").error(), "Falta el encabezado x-project");
  EXPECT_EQ(raw_body(sent).value(), (Bytes{7, 8, 9}));
  EXPECT_EQ(raw_body_view(sent).value().size(), 3u);
}

TEST_F(ChannelTest, EmptyRawBodyReachesTheCommandAsZeroBytes) {
  // All three headers are present and the body is empty. An empty raw body still counts as a body,
  // and write_image answers its size, 0.
  const Answer a = call(raw_call("write_image", {}, {{"x-root", "r"}, {"x-project", "p"}, {"x-image", "i"}}));
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(a.value, 0);
}

TEST_F(ChannelTest, UndecodableOptionalHeaderFallsBackToTheDefault) {
  // Unencoded non-ASCII bytes make x-name undecodable, so it counts as absent and the default is
  // used. The percent-encoded spelling of the same name decodes and is used.
  EXPECT_EQ(call(raw_call("decode_raw", {1}, {{"x-name", "caf\xC3\xA9.dng"}})).value, "imagen.raw");
  EXPECT_EQ(call(raw_call("decode_raw", {1}, {{"x-name", "caf%C3%A9.dng"}})).value, "café.dng");
}

TEST_F(ChannelTest, MainThreadCommandsRunThroughTheMainHop) {
  // Answer::null() reports the json kind. The command ran on the test's thread because the
  // fixture's hop calls the function directly.
  EXPECT_EQ(call(json_call("app_exit", Json::object())).kind, Answer::Kind::json);
  EXPECT_EQ(main_thread_id, std::this_thread::get_id());
}

// + becomes a blank, and %FF becomes the three bytes utf8_lossy also puts in place of an invalid
// byte. The value ends at the first &, a leading = and a trailing lone % stay as written, and a
// tab is kept. Raw non-ASCII bytes or a line break make the whole value undecodable.
TEST(HeaderDecoding, Table) {
  const struct {
    const char* raw;
    std::optional<std::string> decoded;
  } cases[] = {
      {"a%2Bb%20c", "a+b c"},
      {"a+b", "a b"},
      {"%C3%B1", "\xC3\xB1"},
      {"%FF", "\xEF\xBF\xBD"},
      {"a&b", "a"},
      {"=x", "=x"},
      {"100%", "100%"},
      {"tab\there", "tab\there"},
      {"\xC3\xB1", std::nullopt},
      {"line\nbreak", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(decode_header_value(c.raw), c.decoded);
  }
}

TEST(HeaderDecoding, RequiredHeaderWithForbiddenByteFails) {
  Request r;
  r.command = "write_file";
  r.headers = {{"x-path", "/tmp/\xC3\xB1"}};
  auto v = required_header(r, "x-path");
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().find("x-path"), std::string::npos);
}

}  // namespace
}  // namespace vireta

namespace vireta {
namespace {

// Five blocking jobs hang on one gate, yet a task posted after them must still run within the
// budget.
TEST(Runtime, LongBlockingWorkNeverStarvesTasks) {
  Runtime runtime(2, 8);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Four provider transfers and a Cellpose run, all hanging.
  for (int i = 0; i < 5; ++i) runtime.blocking([gate] { gate.wait(); });
  std::promise<int> answered;
  runtime.post([&answered] { answered.set_value(42); });
  auto f = answered.get_future();
  EXPECT_EQ(f.wait_for(testing::kConditionBudget), std::future_status::ready);
  release.set_value();
}

TEST_F(ChannelTest, BodyLimitsComeWithTheRegistration) {
  const auto none = [](const Request&) { return Answer::null(); };
  // These are registered after the dispatcher was built, and body_limit still sees them. The
  // shifts give 1 GiB, 2 MiB, 64 MiB and 3 MiB.
  table.add_raw("write_blob", std::size_t{1} << 30, none);
  table.add_raw_async("decode_blob", std::size_t{2} << 20, [](Request, Reply reply) { reply(Answer::null()); });
  table.add("big_json", none, std::size_t{64} << 20);
  table.add_text("big_text", std::size_t{3} << 20, [](Request&) { return Answer::null(); });
  EXPECT_EQ(dispatcher.body_limit("write_blob"), std::size_t{1} << 30);
  EXPECT_EQ(dispatcher.body_limit("decode_blob"), std::size_t{2} << 20);
  EXPECT_EQ(dispatcher.body_limit("big_json"), std::size_t{64} << 20);
  EXPECT_EQ(dispatcher.body_limit("big_text"), std::size_t{3} << 20);
  // A command registered without a limit, and a name never registered, both fall back to
  // kJsonBodyLimit.
  EXPECT_EQ(dispatcher.body_limit("read_project"), kJsonBodyLimit);
  EXPECT_EQ(dispatcher.body_limit("no_such_command"), kJsonBodyLimit);
}

}  // namespace
}  // namespace vireta
