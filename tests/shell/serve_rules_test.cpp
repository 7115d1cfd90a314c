/*
 * Checks admit_head, which judges a request from its head alone against ServeRules built from the
 * port, the token and a body limit per command. Each Admission carries a status (0 to admit,
 * otherwise 403, 411 or 413), the lane that serves the request and, on refusal, a message. Command
 * calls under /__ipc/ need exactly one matching x-vireta-token header and at most one Origin,
 * which must be the server's own. The event stream takes its token in the query, and page files
 * may carry no body.
 */
#include "shell/serve_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace vireta {
namespace {

// The wrong-token cases use 64 'b's so that only the content differs; the prefix case is one byte
// short.
const std::string kToken(64, 'a');

// write_image is allowed 1000 bytes and every other command 100, so each limit case can sit on
// either side of its boundary.
ServeRules rules() {
  return ServeRules(8080, kToken,
                    [](std::string_view command) -> std::size_t { return command == "write_image" ? 1000 : 100; });
}

// Every head starts with one Host that matches the port. Extra headers are appended after it, so
// passing another Host makes two.
RequestHead head(std::string method, std::string target, std::vector<std::pair<std::string, std::string>> extra) {
  RequestHead h{std::move(method), std::move(target), "HTTP/1.1", {{"Host", "127.0.0.1:8080"}}};
  for (auto& e : extra) h.headers.push_back(std::move(e));
  return h;
}

TEST(ServeRules, JudgesEveryCallOnItsHead) {
  const std::pair<std::string, std::string> token{"x-vireta-token", kToken};
  // A command's limit is looked up by its percent-decoded name, so write%5Fimage gets
  // write_image's 1000. A length that is too big, repeated, signed or chunked answers 411. Any
  // body on a page file answers 413.
  const struct {
    const char* name;
    RequestHead head;
    int status;
  } cases[] = {
      {"command with token", head("POST", "/__ipc/app.version", {token, {"Content-Length", "2"}}), 0},
      {"no body declared", head("POST", "/__ipc/app.version", {token}), 0},
      {"own origin", head("POST", "/__ipc/app.version", {token, {"Origin", "http://127.0.0.1:8080"}}), 0},
      {"no token", head("POST", "/__ipc/app.version", {{"Content-Length", "2"}}), 403},
      {"wrong token", head("POST", "/__ipc/app.version", {{"x-vireta-token", std::string(64, 'b')}}), 403},
      {"token twice", head("POST", "/__ipc/app.version", {token, token}), 403},
      {"foreign origin", head("POST", "/__ipc/app.version", {token, {"Origin", "http://evil.example"}}), 403},
      {"two origins", head("POST", "/__ipc/app.version", {token, {"Origin", "http://127.0.0.1:8080"}, {"Origin", "x"}}),
       403},
      {"foreign host", {"GET", "/", "HTTP/1.1", {{"Host", "evil.example:8080"}}}, 403},
      {"no host", {"GET", "/", "HTTP/1.1", {}}, 403},
      {"two hosts", head("GET", "/", {{"Host", "127.0.0.1:8080"}}), 403},
      {"body at its command's limit", head("POST", "/__ipc/write_image", {token, {"Content-Length", "1000"}}), 0},
      {"body over its command's limit", head("POST", "/__ipc/write_image", {token, {"Content-Length", "1001"}}), 413},
      {"JSON body over the default", head("POST", "/__ipc/read_image", {token, {"Content-Length", "101"}}), 413},
      {"limit of the decoded name", head("POST", "/__ipc/write%5Fimage", {token, {"Content-Length", "1000"}}), 0},
      {"huge length", head("POST", "/__ipc/write_image", {token, {"Content-Length", "99999999999999999999"}}), 411},
      {"two lengths", head("POST", "/__ipc/app.version", {token, {"Content-Length", "1"}, {"Content-Length", "1"}}),
       411},
      {"signed length", head("POST", "/__ipc/app.version", {token, {"Content-Length", "+1"}}), 411},
      {"chunked body", head("POST", "/__ipc/app.version", {token, {"Transfer-Encoding", "chunked"}}), 411},
      {"events with token", head("GET", "/__events?t=" + kToken, {}), 0},
      {"events without token", head("GET", "/__events?t=" + std::string(64, 'b'), {}), 403},
      {"events token prefix", head("GET", "/__events?t=" + kToken.substr(1), {}), 403},
      {"page file", head("GET", "/assets/index.js", {}), 0},
      {"page file with a body", head("POST", "/", {{"Content-Length", "5"}}), 413},
      {"page file with a chunked body", head("POST", "/", {{"Transfer-Encoding", "chunked"}}), 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh ServeRules, and only the status is compared.
    EXPECT_EQ(admit_head(c.head, rules()).status, c.status);
  }
}

TEST(ServeRules, CommandCallsAndTheEventStreamTakeTheCommandWorkersPageFilesTheirOwn) {
  const std::pair<std::string, std::string> token{"x-vireta-token", kToken};
  // The lane is checked only on admitted heads, one per kind of target.
  EXPECT_EQ(admit_head(head("POST", "/__ipc/app.version", {token}), rules()).lane, Admission::Lane::commands);
  EXPECT_EQ(admit_head(head("GET", "/__events?t=" + kToken, {}), rules()).lane, Admission::Lane::events);
  EXPECT_EQ(admit_head(head("GET", "/assets/index.js", {}), rules()).lane, Admission::Lane::page);
}

TEST(ServeRules, OversizedBodiesAreRefusedWithTheCommandAndItsLimit) {
  const auto a =
      admit_head(head("POST", "/__ipc/write_image", {{"x-vireta-token", kToken}, {"Content-Length", "3000000"}}),
                 ServeRules(8080, kToken, [](std::string_view) { return std::size_t{2} << 20; }));
  EXPECT_EQ(a.status, 413);
  // The refusal names both the command and its limit in MB.
  EXPECT_EQ(a.message, "TOO_LARGE: El cuerpo de la llamada a write_image supera el máximo de 2 MB");
}

}  // namespace
}  // namespace vireta
