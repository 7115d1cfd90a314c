// The real test-build executable in serve mode, spoken to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "integration/app_process.h"
#include "integration/raw_http.h"
#include "lib/channel.h"

namespace vireta {
namespace {

using namespace std::chrono_literals;
using testing::AppProcess;
using testing::RawConn;

// The page's encodeURIComponent: every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX.
std::string uri_component(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned char, so UTF-8 bytes above 0x7F give nibbles 0..15 for kHex and a
  // value std::isalnum accepts.
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
      out += static_cast<char>(c);
    } else {
      // Example: é is the bytes C3 A9, both outside the kept set, so it becomes %C3%A9, high
      // nibble first, then the low one.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A 2×2 8-bit grey PNG whose top-left pixel is white: one cell for the Cellpose stand-in.
const std::string kOneCellPng(
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x02\x00\x00\x00\x02\x08\x00\x00\x00\x00\x57\xdd\x52"
    "\xf8\x00\x00\x00\x0cIDAT\x78\x9c\x63\xf8\xcf\x00\x04\x00\x05\x01\x01\x00\xbb\x19\x10\xae\x00\x00\x00"
    "\x00IEND\xae\x42\x60\x82",
    69);

// An event stream read in a thread of its own from its answer to its end, which
// comes when the process ends it: what it carried can be counted over its whole life.
class EventStream {
 public:
  // client_ and every guarded field are declared before reader_, so they exist before the thread
  // starts. The thread's Get blocks until the server ends the stream or the client is stopped.
  EventStream(int port, const std::string& token)
      : client_("127.0.0.1", port), reader_([this, token] {
          // The read gives up after 120 s of silence on the stream.
          client_.set_read_timeout(120, 0);
          client_.Get(
              "/__events?t=" + token, httplib::Headers{},
              [this](const httplib::Response& res) {
                // Runs once the head arrives; only a 200 counts as connected, and returning true
                // goes on to read the body.
                note([&] { connected_ = res.status == 200; });
                return true;
              },
              [this](const char* data, size_t n) {
                // Each chunk is appended as it comes, so waiters see events before the stream
                // ends.
                note([&] { text_.append(data, n); });
                return true;
              });
          // Reached however the request finishes, whether refused, stopped or ended by the
          // process, so no waiter hangs on a stream that is gone.
          note([&] { ended_ = true; });
        }) {}
  ~EventStream() {
    client_.stop();  // a stream the process never ended
    // Joined only after stop, so the thread is never left using members that are being destroyed.
    reader_.join();
  }
  // The thread holds this, so a copy would leave it writing into the original.
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // The server holds the stream once it has answered it.
  bool wait_connected() {
    // An ended stream also wakes the wait, and connected_ then tells a refusal from a connection.
    return wait([this] { return connected_ || ended_; }) && connected_;
  }
  bool wait_for(const std::string& what) {
    // The wait stops on the text or on the end, and the second find tells which came.
    return wait([&] { return text_.find(what) != std::string::npos || ended_; }) &&
           text_.find(what) != std::string::npos;
  }
  // Everything the stream carried, once it has ended.
  std::string wait_end() {
    // After a time-out, the text so far is returned even if the stream has not ended.
    wait([this] { return ended_; });
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  template <class F>
  void note(F change) {
    {
      std::lock_guard lock(mutex_);
      // The change is made under the lock, and waiters are woken only after it is released.
      change();
    }
    changed_.notify_all();
  }
  // A generous bound that only a hung process reaches.
  template <class P>
  bool wait(P ready) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns the predicate's value at the deadline, so false means the
    // condition never held.
    return changed_.wait_for(lock, testing::kConditionBudget, ready);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;        // guarded by mutex_
  bool connected_ = false;  // guarded by mutex_
  bool ended_ = false;      // guarded by mutex_
  httplib::Client client_;
  std::thread reader_;
};

// Counts occurrences that do not overlap, moving past each whole match: aa in aaaa counts 2, not
// 3.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Printed when the watchdog, not the page, ends the process after a close request, so its count
// tells which path ended it.
constexpr const char* kWatchdogLine = "la página no respondió al pedido de cierre";

class ServeTest : public ::testing::Test {
 protected:
  // Each test starts the default serve-mode process, and fails at once, showing its output, if no
  // address line with port and token appears.
  void SetUp() override { ASSERT_TRUE(app.wait_for_address()) << app.output(); }

  // A fresh client each time, with its read time-out raised to the shared condition budget.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", app.port);
    c.set_read_timeout(testing::kConditionBudget);
    return c;
  }
  // Adds the token taken from the printed address as x-vireta-token.
  httplib::Headers auth(httplib::Headers h = {}) {
    h.emplace("x-vireta-token", app.token);
    return h;
  }

  AppProcess app;
};

TEST_F(ServeTest, CallsWithoutTheRightTokenHostOrOriginAreRefusedAndNeverRun) {
  const std::string host = "127.0.0.1:" + std::to_string(app.port);
  const struct {
    const char* name;
    httplib::Headers headers;
  } cases[] = {
      {"no token", {}},
      {"wrong token", {{"x-vireta-token", std::string(64, '0')}}},
      {"token prefix", {{"x-vireta-token", app.token.substr(0, 63)}}},
      {"foreign host", {{"x-vireta-token", app.token}, {"Host", "evil.example:" + std::to_string(app.port)}}},
      {"localhost host", {{"x-vireta-token", app.token}, {"Host", "localhost:" + std::to_string(app.port)}}},
      {"foreign origin", {{"x-vireta-token", app.token}, {"Origin", "http://evil.example"}}},
      {"other port origin", {{"x-vireta-token", app.token}, {"Origin", "http://127.0.0.1:1"}}},
  };
  auto c = client();
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    // app_exit would end the process at once if it ran.
    auto res = c.Post("/__ipc/app_exit", cs.headers, "{}", "application/json");
    ASSERT_TRUE(res);
    // Each refusal is a 403 without a CORS allow header, so a page on another origin cannot read
    // it either.
    EXPECT_EQ(res->status, 403);
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  }
  // The process must still run 300 ms later, which shows that no refused call ran app_exit.
  EXPECT_FALSE(app.wait_exit(300ms));
  // Event streams take the token from the query; 64 a's have the right length but are not the
  // token.
  auto events = c.Get("/__events?t=" + std::string(64, 'a'));
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
}

TEST_F(ServeTest, EveryPathAnswersThePageWithThePolicy) {
  auto c = client();
  // The page, its file name, a missing asset and an unknown route all get the same HTML page with
  // the policy, so a mistyped asset gives the page and not a 404.
  for (const char* path : {"/", "/index.html", "/assets/index-mistyped.js", "/no/such/page"}) {
    SCOPED_TRACE(path);
    auto res = c.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const auto csp = res->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
    // connect-src must name this exact port, known only once the process has bound port 0.
    EXPECT_NE(csp.find("connect-src 'self' vireta://app http://127.0.0.1:" + std::to_string(app.port)),
              std::string::npos);
    EXPECT_NE(res->body.find("<div id=\"root\">"), std::string::npos);
  }
}

TEST_F(ServeTest, AssetsAnswerTheirExactBytesAsModules) {
  const std::filesystem::path dist = VIRETA_DIST_DIR;
  auto c = client();
  int checked = 0;
  // Compares every regular file under the built assets folder with what the server answers for its
  // file name.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist / "assets")) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto res = c.Get("/assets/" + e.path().filename().string());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, bytes) << e.path();
    if (e.path().extension() == ".js") {
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    }
    // The policy header goes out with the page only.
    EXPECT_FALSE(res->has_header("Content-Security-Policy"));
    ++checked;
  }
  // Keeps an empty assets folder from passing without checking anything.
  EXPECT_GT(checked, 0);
}

// The embedded brotli bytes go out as they are to a peer that takes them;
// nothing is compressed while the page waits.
TEST_F(ServeTest, APeerThatTakesBrotliGetsTheEmbeddedBytesAndNoOneElseAnyCompression) {
  const std::filesystem::path dist = VIRETA_DIST_DIR;
  std::filesystem::path script;
  // Picks the largest JavaScript asset.
  for (const auto& e : std::filesystem::directory_iterator(dist / "assets")) {
    if (e.path().extension() == ".js" && (script.empty() || e.file_size() > std::filesystem::file_size(script)))
      script = e.path();
  }
  ASSERT_FALSE(script.empty());
  std::ifstream in(script, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // br is used whenever Accept-Encoding lists it with a non-zero q, header name in any case. q=0,
  // no br, or identity alone gives no encoding, even with the Vireta-Accepts-Brotli mark.
  const struct {
    httplib::Headers headers;
    const char* encoding;
  } cases[] = {
      {{{"Accept-Encoding", "gzip, deflate, br, zstd"}}, "br"},
      {{{"accept-encoding", "br;q=0.5"}}, "br"},
      {{{"Accept-Encoding", "gzip, br;q=0"}}, ""},
      {{{"Accept-Encoding", "gzip, deflate"}}, ""},
      {{{"Accept-Encoding", "identity"}}, ""},
      {{{"Accept-Encoding", "identity"}, {"Vireta-Accepts-Brotli", "1"}}, ""},
  };
  auto c = client();
  for (const auto& cs : cases) {
    // Labels each case by its first header value and notes when the mark header was added.
    SCOPED_TRACE(cs.headers.begin()->second + (cs.headers.size() > 1 ? " + mark" : ""));
    auto res = c.Get("/assets/" + script.filename().string(), cs.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), cs.encoding);
    // Vary is set even when nothing is compressed, since the answer depends on the header either
    // way.
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(res->body, bytes);  // the client undoes brotli
  }
  // The page itself always goes out plain.
  auto page = c.Get("/", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Encoding"), "");
  EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
}

TEST_F(ServeTest, CommandsAnswerJsonBytesAndErrorTexts) {
  auto c = client();
  // 3 << 20 is 3 145 728 bytes filled with i*7 modulo 256; 7 is odd, so every byte value appears,
  // NUL included, and any text handling would change the body.
  std::string body(3 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  auto echo = c.Post("/__ipc/test_echo", auth(), body, "application/octet-stream");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->status, 200);
  EXPECT_EQ(echo->get_header_value("Content-Type"), "application/octet-stream");
  // Raw commands answer with the raw bytes unchanged.
  EXPECT_EQ(echo->body, body);

  auto empty = c.Post("/__ipc/test_echo", auth(), "", "application/octet-stream");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");

  // A JSON body sent to a raw-bytes command is refused, with the user-facing text as the whole
  // body.
  auto json_to_raw = c.Post("/__ipc/test_echo", auth(), "{}", "application/json");
  ASSERT_TRUE(json_to_raw);
  EXPECT_GE(json_to_raw->status, 400);
  EXPECT_EQ(json_to_raw->body, "Se esperaba un cuerpo binario");

  auto missing = c.Post("/__ipc/list_project", auth(), "{}", "application/json");
  ASSERT_TRUE(missing);
  // The command name is taken from the path as is; list_project has no s and is unknown.
  EXPECT_EQ(missing->body, "command list_project not found");

  // x-path is percent-decoded to /tmp/a b; x-name carries raw UTF-8 bytes rather than escapes and
  // comes back null.
  auto header = c.Post("/__ipc/test_header", auth({{"x-path", "%2Ftmp%2Fa%20b"}, {"x-name", "caf\xC3\xA9"}}),
                       std::string("x"), "application/octet-stream");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->body, R"({"name":null,"path":"/tmp/a b"})");

  auto version = c.Post("/__ipc/app.version", auth(), "{}", "application/json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->body, "\"0.3.0\"");
  auto exit_op = c.Post("/__ipc/process.exit", auth(), "{}", "application/json");
  ASSERT_TRUE(exit_op);
  // process.exit is refused with 403 even with the right token.
  EXPECT_EQ(exit_op->status, 403);
  auto file_url = c.Post("/__ipc/opener.open_url", auth(), R"({"url":"file:///etc/passwd"})", "application/json");
  ASSERT_TRUE(file_url);
  EXPECT_GE(file_url->status, 400);
}

TEST_F(ServeTest, HeaderValuesAndCommandNamesAreDecodedExactlyOnce) {
  auto c = client();
  // Each value is encoded once by uri_component and must come back exactly: %41 stays %41 and not
  // A, and + stays + and not a space.
  const char* values[] = {"/datos/José",
                          "/datos/Año ñu",
                          "/datos/Lab+Data",
                          "/datos/a&b=c",
                          "/datos/a b",
                          "/datos/%41",
                          "/datos/x%2By",
                          "+",
                          "&",
                          "%"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    auto res = c.Post("/__ipc/test_header", auth({{"x-path", uri_component(value)}, {"x-name", uri_component(value)}}),
                      std::string("x"), "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    // The expected body is the JSON dump of both decoded values.
    EXPECT_EQ(res->body, Json({{"path", value}, {"name", value}}).dump());
  }
  // The page encodes the name once, so an escape in what it sends is part of the name.
  auto twice = c.Post("/__ipc/%2561pp.version", auth(), "{}", "application/json");
  ASSERT_TRUE(twice);
  // %2561 decodes once to %61, so the command sought is literally %61pp.version, and it is not
  // found.
  EXPECT_EQ(twice->status, 404);
  EXPECT_EQ(twice->body, "command %61pp.version not found");
  // %2E decodes to the dot, which names app.version.
  auto once = c.Post("/__ipc/app%2Eversion", auth(), "{}", "application/json");
  ASSERT_TRUE(once);
  EXPECT_EQ(once->body, "\"0.3.0\"");
}

TEST_F(ServeTest, StorageExportAndCellposeWorkThroughAFolderWithAccentsPlusAmpersandAndBlank) {
  // The folder name holds accents, a plus, an ampersand and spaces, each of which breaks a decoder
  // that treats + as a space or & as a separator.
  const std::filesystem::path folder = app.home() / "Laboratorio José+Ñu & Co";
  std::filesystem::create_directories(folder / "p_00000000000000aa");  // the project, as after its first save
  // The interpreter path given to the segmentation command is a symlink to the test script, inside
  // the same folder.
  const std::filesystem::path python = folder / "python 3+&é";
  std::filesystem::create_symlink(std::filesystem::path(VIRETA_SOURCE_DIR) / "testing/cellpose/fake_cellpose.py",
                                  python);
  auto c = client();
  // Returns status and body, or 0 and empty text when no answer came, so a failed call shows as a
  // mismatch.
  auto call = [&](const std::string& command, httplib::Headers headers, const std::string& body, const char* type) {
    auto res = c.Post("/__ipc/" + command, auth(std::move(headers)), body, type);
    EXPECT_TRUE(res) << command;
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  };
  const std::string report = (folder / "Informe ñ+&.csv").string();
  // dialog.choose is answered with the folder and the report path and must succeed before the
  // storage calls below use them.
  const auto chosen = call("dialog.choose", {}, Json{{"paths", {folder.string(), report}}}.dump(), "application/json");
  ASSERT_EQ(chosen.first, 200) << chosen.second;

  // Raw-body commands take their paths percent-encoded in headers; the read below takes the same
  // values as JSON, so both ways must reach one folder.
  const httplib::Headers image{{"x-root", uri_component(folder.string())},
                               {"x-project", "p_00000000000000aa"},
                               {"x-image", "img_00000000000000bb"}};
  EXPECT_EQ(call("write_image", image, kOneCellPng, "application/octet-stream"),
            std::make_pair(200, std::string("null")));
  const auto read =
      call("read_image", {},
           Json{{"root", folder.string()}, {"project", "p_00000000000000aa"}, {"image", "img_00000000000000bb"}}.dump(),
           "application/json");
  // The image read back must match the written bytes exactly.
  EXPECT_EQ(read, std::make_pair(200, kOneCellPng));

  const httplib::Headers doc{{"x-root", uri_component(folder.string())},
                             {"x-project", "p_00000000000000aa"},
                             {"x-doc", "doc_00000000000000cc"}};
  EXPECT_EQ(call("write_doc", doc, "%PDF-1.4 prueba", "application/octet-stream"),
            std::make_pair(200, std::string("null")));

  EXPECT_EQ(call("write_file", {{"x-path", uri_component(report)}}, "a;b\n", "application/octet-stream"),
            std::make_pair(200, std::string("null")));
  std::ifstream in(report);
  // The report is read from disk directly, which checks the path the server used.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a;b\n");

  const auto cells =
      call("cellpose_segment", {{"x-python", uri_component(python.string())}}, kOneCellPng, "application/octet-stream");
  ASSERT_EQ(cells.first, 200) << cells.second;
  // One cell is expected from the image with one white pixel.
  EXPECT_EQ(Json::parse(cells.second)["cells"].size(), 1u);
}

TEST_F(ServeTest, SavesWaitingForAFolderAnotherProcessHoldsStopNoOtherCall) {
  auto c = client();
  // A missing answer becomes status 0 with a marker text, so it fails the comparison.
  auto call = [&](const std::string& command, const Json& args) {
    auto res = c.Post("/__ipc/" + command, auth(), args.dump(), "application/json");
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string("sin respuesta"));
  };
  // Projects go in the folder the process reports as its default.
  const auto dir = call("default_projects_dir", Json::object());
  ASSERT_EQ(dir.first, 200) << dir.second;
  const std::string root = Json::parse(dir.second).get<std::string>();
  for (const char* id : {"p_uno", "p_otro"}) {
    ASSERT_EQ(call("write_project", {{"root", root}, {"id", id}, {"data", {{"name", id}}}}),
              std::make_pair(200, std::string("null")));
  }
  // Another process in the middle of its save of p_uno (a stuck window, a slow
  // mount): a descriptor of its own holds the folder's lock.
  const int held = ::open((std::filesystem::path(root) / "p_uno").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // More saves of it than the runtime has workers, each on its own connection.
  std::vector<std::pair<int, std::string>> saved(16);
  std::vector<std::thread> savers;
  for (size_t i = 0; i < saved.size(); ++i) {
    // Each thread writes only its own slot of saved, and all are joined before saved is read.
    savers.emplace_back([&, i] {
      auto own = client();
      // n marks these saves, so the read after the joins can tell whether any of them landed.
      const Json args = {{"root", root}, {"id", "p_uno"}, {"data", {{"name", "p_uno"}, {"n", i}}}};
      auto res = own.Post("/__ipc/write_project", auth(), args.dump(), "application/json");
      saved[i] = res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string("sin respuesta"));
    });
  }
  // Every other call answers meanwhile...
  EXPECT_EQ(call("app.version", Json::object()), std::make_pair(200, std::string("\"0.3.0\"")));
  // Another project's read and the project list still answer while the 16 saves wait on the lock.
  const auto other = call("read_project", {{"root", root}, {"id", "p_otro"}});
  ASSERT_EQ(other.first, 200) << other.second;
  EXPECT_EQ(Json::parse(other.second)["name"], "p_otro");
  const auto listed = call("list_projects", {{"root", root}});
  ASSERT_EQ(listed.first, 200) << listed.second;
  EXPECT_EQ(Json::parse(listed.second).size(), 2u);
  // ...and every save gives up, in words for the user, while the lock is still held.
  for (auto& t : savers) t.join();
  for (const auto& [status, body] : saved) {
    // Each save is refused with the BUSY text instead of hanging until the lock is released.
    EXPECT_GE(status, 400);
    EXPECT_EQ(
        body,
        "BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto; se puede volver a "
        "intentar en un momento");
  }
  const auto unchanged = call("read_project", {{"root", root}, {"id", "p_uno"}});
  // No save landed while the lock was held.
  EXPECT_EQ(Json::parse(unchanged.second).contains("n"), false) << unchanged.second;
  ::close(held);
  // Once the descriptor is closed, its lock is released and the same save succeeds.
  EXPECT_EQ(call("write_project", {{"root", root}, {"id", "p_uno"}, {"data", {{"name", "p_uno"}, {"n", 1}}}}),
            std::make_pair(200, std::string("null")));
}

TEST_F(ServeTest, RefusalsAnswerTheHeadBeforeAnyBodyIsSent) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(app.port) + "\r\n";
  const std::string token = "x-vireta-token: " + app.token + "\r\n";
  // Builds only a head: Content-Length announces a body that is never sent.
  const auto post = [&](const std::string& path, const std::string& headers, long long length) {
    return "POST " + path + " HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // A refusal over token, host or origin gives 403. A size over a command's limit gives 413: 17
  // MiB for a JSON command, 600 MiB for a project, 2 GiB for a file, or a large body to the page
  // address. With Expect: 100-continue, an over-limit body gets 413 and a 20 MiB body within the
  // limit gets 100 Continue.
  const struct {
    const char* name;
    std::string head;
    const char* answer;
  } cases[] = {
      {"no token", post("/__ipc/write_image", host, 512ll << 20), "HTTP/1.1 403"},
      {"foreign host", post("/__ipc/write_image", "Host: evil.example\r\n" + token, 512ll << 20), "HTTP/1.1 403"},
      {"foreign origin", post("/__ipc/test_echo", host + token + "Origin: http://evil.example\r\n", 1 << 20),
       "HTTP/1.1 403"},
      {"JSON command over its limit", post("/__ipc/list_projects", host + token, 17ll << 20), "HTTP/1.1 413"},
      {"project over its limit", post("/__ipc/write_project", host + token, 600ll << 20), "HTTP/1.1 413"},
      {"file over its limit", post("/__ipc/write_image", host + token, 2ll << 30), "HTTP/1.1 413"},
      {"a body for a page address", post("/", host, 512ll << 20), "HTTP/1.1 413"},
      {"over the limit, asking to continue",
       post("/__ipc/write_project", host + token + "Expect: 100-continue\r\n", 600ll << 20), "HTTP/1.1 413"},
      {"within the limit, asking to continue",
       post("/__ipc/test_echo", host + token + "Expect: 100-continue\r\n", 20 << 20), "HTTP/1.1 100 Continue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh connection for each case, so one refusal cannot affect the next.
    RawConn conn(app.port);
    ASSERT_TRUE(conn.send(c.head));
    // No body byte has been sent: the answer can only come from the head.
    EXPECT_TRUE(conn.read_head(testing::kConditionBudget).starts_with(c.answer)) << conn.received();
  }
  // One byte over 16 MiB, sent in full, gets 413 with a text naming the command and the limit.
  auto over = client().Post("/__ipc/list_projects", auth(), std::string((16 << 20) + 1, ' '), "application/json");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_EQ(over->body, "TOO_LARGE: El cuerpo de la llamada a list_projects supera el máximo de 16 MB");
  EXPECT_FALSE(app.wait_exit(0ms));
}

TEST_F(ServeTest, ABigBodyWithoutTheTokenLeavesTheServersMemoryAsItWas) {
  // One page request first, so the baseline peak is that of a server that has already answered.
  ASSERT_TRUE(client().Get("/"));
  // VmHWM is the peak resident size, so any buffering of the body would raise it even if the
  // memory were freed later.
  const long long before = testing::peak_memory(app.pid());
  ASSERT_GT(before, 0);
  const long long length = 256ll << 20;
  RawConn conn(app.port);
  ASSERT_TRUE(conn.send("POST /__ipc/write_image HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port) +
                        "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"));
  // The whole body, as a careless client sends it, until the server stops taking it.
  const std::string chunk(1 << 20, 'x');
  // Stops when all 256 MiB are sent or when send fails because the server stopped taking bytes.
  for (long long sent = 0; sent < length && conn.send(chunk); sent += chunk.size()) {
  }
  EXPECT_TRUE(conn.read_head(testing::kConditionBudget).starts_with("HTTP/1.1 403")) << conn.received();
  // A 256 MiB body must raise the peak by less than 64 MiB, which shows the body was never held in
  // memory.
  EXPECT_LT(testing::peak_memory(app.pid()) - before, 64ll << 20);
}

TEST_F(ServeTest, CallsSentBackToBackOnOneConnectionAnswerInOrder) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(app.port) + "\r\n";
  const std::string token = "x-vireta-token: " + app.token + "\r\n";
  // Builds one whole request with its body; extra adds header lines before the blank line.
  const auto call = [&](const std::string& command, const std::string& type, const std::string& body,
                        const std::string& extra = "") {
    return "POST /__ipc/" + command + " HTTP/1.1\r\n" + host + token + "Content-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
  };
  // 300 000 bytes of i*31 modulo 256, every byte value, large enough to take several reads.
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  RawConn conn(app.port);
  // Three calls in one write: each body ends where the next head begins.
  ASSERT_TRUE(conn.send(call("test_echo", "application/octet-stream", "abc") +
                        call("test_echo", "application/octet-stream", big) +
                        call("test_json", "application/json", R"({"root":"/r"})", "Connection: close\r\n")));
  // Connection: close on the last call makes the server close after it, so reading to the close
  // collects all three answers.
  ASSERT_TRUE(conn.closed_within(testing::kConditionBudget));
  const std::string& got = conn.received();
  // Each body is found right after a head's blank line; test_json answers with an id member set to
  // null.
  const size_t first = got.find("\r\n\r\nabc");
  const size_t second = got.find("\r\n\r\n" + big);
  const size_t third = got.find("\r\n\r\n{\"id\":null,\"root\":\"/r\"}");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  // Increasing positions mean the answers came back in the order they were sent.
  EXPECT_TRUE(first < second && second < third);
  EXPECT_NE(got.find("Connection: close"), std::string::npos);
}

TEST_F(ServeTest, AnAnswerWaitsForAPageThatStopsReadingForSomeSeconds) {
  // Larger than the loopback socket buffers, so the server must wait on the
  // reader; the pause is longer than httplib's own 5 s cut.
  std::string big(48u << 20, '\0');
  // Only every 4096th byte is set, to its page number i >> 12, so a misplaced page shows in the
  // comparison.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
  RawConn conn(app.port);
  ASSERT_TRUE(conn.send("POST /__ipc/test_echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port) +
                        "\r\nx-vireta-token: " + app.token +
                        "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(big.size()) + "\r\n\r\n" + big));
  // Seven seconds without reading, while the server's writes block on full buffers.
  std::this_thread::sleep_for(7s);
  // Reads everything until the server closes, as Connection: close asks.
  ASSERT_TRUE(conn.closed_within(120s));
  const std::string& got = conn.received();
  const size_t body = got.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos) << got.substr(0, 200);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200"));
  // body + 4 skips the blank line, and the length must match exactly.
  EXPECT_EQ(got.size() - body - 4, big.size());
  EXPECT_TRUE(std::string_view(got).substr(body + 4) == big);
}

TEST_F(ServeTest, SlowHeadsHoldNoWorkerThatAnswersThePage) {
  // More callers than there are workers, each writing its head a line at a time.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(app.port) + "\r\n";
  std::vector<RawConn> slow;
  // 80 connections, alternating page GETs and command POSTs, each sending a request line and Host
  // but never the blank line that ends the head.
  for (int i = 0; i < 80; ++i) {
    slow.emplace_back(app.port);
    ASSERT_TRUE(slow.back().send(i % 2 ? "POST /__ipc/app.version HTTP/1.1\r\n" + host : "GET / HTTP/1.1\r\n" + host));
  }
  // A full command and the page must still answer.
  auto res = client().Post("/__ipc/app.version", auth(), "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "\"0.3.0\"");
  auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Answered while every slow caller is still connected and waiting.
  for (auto& conn : slow) EXPECT_TRUE(conn.quiet());
}

TEST_F(ServeTest, StalledBodiesAndOpenEventStreamsLeaveWorkersForThePage) {
  // As many bodies that stop after their first bytes as there are command
  // workers, and nearly as many event streams: the page's calls still answer.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(app.port) + "\r\n";
  std::vector<RawConn> stalled, streams;
  // Each stalled call announces 1000 bytes and sends 10.
  for (int i = 0; i < 64; ++i) {
    stalled.emplace_back(app.port);
    ASSERT_TRUE(stalled.back().send("POST /__ipc/test_echo HTTP/1.1\r\n" + host + "x-vireta-token: " + app.token +
                                    "\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n" +
                                    std::string(10, 'x')));
  }
  // 63 event streams, the later ones past the bound on open streams.
  for (int i = 0; i < 63; ++i) {
    streams.emplace_back(app.port);
    ASSERT_TRUE(streams.back().send("GET /__events?t=" + app.token + " HTTP/1.1\r\n" + host + "\r\n"));
  }
  // Repeated three times while every stalled body and stream is still open.
  for (int i = 0; i < 3; ++i) {
    auto res = client().Post("/__ipc/app.version", auth(), "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "\"0.3.0\"");
  }
  // Answered while every stalled caller is still connected and waiting.
  for (auto& conn : stalled) EXPECT_TRUE(conn.quiet());
  // Streams past the bound are refused, not left holding a worker.
  EXPECT_TRUE(streams.back().closed_within(testing::kConditionBudget));
  EXPECT_TRUE(streams.back().received().starts_with("HTTP/1.1 503")) << streams.back().received();
  // A stalled body that goes on is answered whole.
  ASSERT_TRUE(stalled.back().send(std::string(990, 'y')));
  // The remaining 990 bytes complete the 1000 announced, so the echo answers 200.
  EXPECT_TRUE(stalled.back().read_head(testing::kConditionBudget).starts_with("HTTP/1.1 200"))
      << stalled.back().received();
}

TEST(ServeStartup, AStreamWhosePageWentAwayFreesItsPlaceAtOnce) {
  // A heartbeat far longer than the test: no write can tell the server that a
  // page has gone, only its hang-up can.
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_SERVE_HEARTBEAT_MS=600000"});
  ASSERT_TRUE(app.wait_for_address()) << app.output();
  // The event-stream request head, reused for every stream.
  const std::string ask =
      "GET /__events?t=" + app.token + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port) + "\r\n\r\n";
  // The answer's head to one more stream asked for on `conn`.
  const auto open = [&](RawConn& conn) {
    // A failed send gives a marker text that matches neither 200 nor 503.
    return conn.send(ask) ? conn.read_head(testing::kConditionBudget) : std::string("(not sent)");
  };
  // A page that stays sees whether a heartbeat went out meanwhile; 15 others come and go.
  RawConn witness(app.port);
  // The witness takes one place and 15 more fill the bound of 16, so a 17th is refused; leaving
  // the block below closes all of those 16 connections.
  ASSERT_TRUE(open(witness).starts_with("HTTP/1.1 200"));
  {
    std::vector<RawConn> gone;
    for (int i = 0; i < 15; ++i) {
      gone.emplace_back(app.port);
      ASSERT_TRUE(open(gone.back()).starts_with("HTTP/1.1 200"));
    }
    RawConn over(app.port);
    ASSERT_TRUE(open(over).starts_with("HTTP/1.1 503")) << over.received();
  }

  // The closed streams' places must come back, so up to 15 new streams are asked for until the
  // budget runs out.
  std::vector<RawConn> back;
  const auto deadline = std::chrono::steady_clock::now() + testing::kConditionBudget;
  while (back.size() < 15 && std::chrono::steady_clock::now() < deadline) {
    RawConn next(app.port);
    const std::string head = open(next);
    if (head.starts_with("HTTP/1.1 200")) {
      back.push_back(std::move(next));
    } else {
      // Refused while the server has yet to notice a hang-up: ask again after a pause.
      ASSERT_TRUE(head.starts_with("HTTP/1.1 503")) << head;
      // Also serves as a 20 ms pause before the next try, and the witness must stay open
      // meanwhile.
      ASSERT_FALSE(witness.closed_within(20ms));
    }
  }
  EXPECT_EQ(back.size(), 15u);
  // No ping reached the witness, so no heartbeat write can have revealed the hang-ups.
  EXPECT_EQ(witness.received().find("ping"), std::string::npos) << witness.received();
  // The places are counted right: the bound holds as before.
  RawConn over(app.port);
  // A 17th stream is still refused, so freed places were not counted twice.
  EXPECT_TRUE(open(over).starts_with("HTTP/1.1 503")) << over.received();
}

TEST(ServeStartup, TheOldestWaitingConnectionsMakeRoomForNewOnes) {
  // A head time far longer than the test: only the bound on waiting connections closes any.
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_SERVE_HEAD_MS=600000"});
  ASSERT_TRUE(app.wait_for_address());
  std::vector<RawConn> idle;
  // 300 connections that send nothing, opened oldest first.
  for (int i = 0; i < 300; ++i) idle.emplace_back(app.port);
  httplib::Client c("127.0.0.1", app.port);
  // The command still answers with 300 connections waiting.
  auto res = c.Post("/__ipc/app.version", {{"x-vireta-token", app.token}}, "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "\"0.3.0\"");
  // The oldest waiting connection is closed to make room, while the newest stays open.
  EXPECT_TRUE(idle.front().closed_within(testing::kConditionBudget));
  EXPECT_TRUE(idle.back().quiet());
}

TEST(ServeStartup, AHeadThatTricklesInIsCutOffAtTheHeadTime) {
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_SERVE_HEAD_MS=500"});
  ASSERT_TRUE(app.wait_for_address());
  RawConn trickle(app.port);
  ASSERT_TRUE(trickle.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port) + "\r\n"));
  // Another header line each time the server has stayed quiet for a while.
  int lines = 0;
  // Sends a new header line whenever 100 ms pass with no close; 200 lines would take at least 20 s
  // against a 500 ms head time.
  while (lines < 200 && !trickle.closed_within(100ms) && trickle.send("x-line: " + std::to_string(lines) + "\r\n")) {
    ++lines;
  }
  // The loop ended on the close, not on the line cap.
  EXPECT_LT(lines, 200);
  EXPECT_TRUE(trickle.closed_within(0ms));
  // The server closes without writing any answer.
  EXPECT_EQ(trickle.received(), "");
}

TEST(ServeStartup, CloseRequestReachesThePageOnceAndOnlyAppExitEndsTheProcess) {
  // A watchdog far longer than the test: only the page's app_exit can end the process.
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_EXIT_WATCHDOG_MS=600000"});
  ASSERT_TRUE(app.wait_for_address()) << app.output();
  EventStream stream(app.port, app.token);
  ASSERT_TRUE(stream.wait_connected());
  // Two signals in a row, each of which asks for the app to close.
  app.signal(SIGTERM);
  app.signal(SIGINT);
  // The page hears of the close request on its event stream.
  ASSERT_TRUE(stream.wait_for("app-close-requested"));

  // Held back: after both signals the process still answers, and ends only once the page says so.
  httplib::Client c("127.0.0.1", app.port);
  c.set_read_timeout(testing::kConditionBudget);
  const httplib::Headers auth{{"x-vireta-token", app.token}};
  auto version = c.Post("/__ipc/app.version", auth, "{}", "application/json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  auto exit = c.Post("/__ipc/app_exit", auth, "{}", "application/json");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->status, 200);
  // app_exit ends the process with status 0.
  EXPECT_EQ(app.wait_exit(testing::kConditionBudget), 0);

  // The stream ends with the process: over its whole life it carried the request once.
  const std::string carried = stream.wait_end();
  // Once, despite the two signals.
  EXPECT_EQ(count_of(carried, "app-close-requested"), 1u) << carried;
  // The watchdog never fired.
  EXPECT_EQ(count_of(app.output(), kWatchdogLine), 0u) << app.output();
}

TEST(ServeStartup, OpenerHandsOnlyWebAndMailAddressesToTheSystem) {
  char tmpl[] = "/tmp/vireta-opener-XXXXXX";
  // A temporary folder for the file where the test build logs each address it would open.
  const std::string log = std::string(mkdtemp(tmpl)) + "/opened";
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_OPENER_LOG=" + log});
  ASSERT_TRUE(app.wait_for_address());
  httplib::Client c("127.0.0.1", app.port);
  const httplib::Headers auth{{"x-vireta-token", app.token}};
  const struct {
    const char* url;
    bool opens;
  } cases[] = {{"https://example.org/a", true}, {"mailto:lab@example.org", true}, {"tel:+5411", true},
               {"file:///etc/passwd", false},   {"javascript:alert(1)", false},   {"vireta://app/", false}};
  // Web, mail and phone addresses open; file, javascript and the app's own scheme are refused.
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.url);
    auto res = c.Post("/__ipc/opener.open_url", auth, Json{{"url", cs.url}}.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status == 200, cs.opens) << res->body;
  }
  std::ifstream in(log);
  const std::string opened{std::istreambuf_iterator<char>(in), {}};
  // Only the three accepted addresses were logged, in order, each on its own line.
  EXPECT_EQ(opened, "https://example.org/a\nmailto:lab@example.org\ntel:+5411\n");
  std::filesystem::remove_all(std::filesystem::path(log).parent_path());
}

TEST(ServeStartup, RelaunchStartsAgainWithANewToken) {
  AppProcess app;
  ASSERT_TRUE(app.wait_for_address());
  const std::string first = app.token;
  httplib::Client c("127.0.0.1", app.port);
  auto res = c.Post("/__ipc/process.relaunch", {{"x-vireta-token", app.token}}, "{}", "application/json");
  // The second address line is the first #t= after the first token, whose 64 characters are
  // skipped.
  const auto second_address = [&](const std::string& out) { return out.find("#t=", out.find(first) + 64); };
  // The new instance writes to the same output, whether or not the old one has ended.
  ASSERT_TRUE(app.wait_for_output([&](const std::string& out) { return second_address(out) != std::string::npos; }))
      << app.output();
  const auto second = second_address(app.output());
  // +3 skips #t= to reach the new 64-character token, which must differ from the first.
  EXPECT_NE(app.output().substr(second + 3, 64), first);
}

TEST(ServeStartup, UnansweredCloseEndsThroughTheWatchdogWithZero) {
  // The watchdog's time comes from the test build's seam; what counts is the order.
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_EXIT_WATCHDOG_MS=300"});
  ASSERT_TRUE(app.wait_for_address()) << app.output();
  EventStream stream(app.port, app.token);
  ASSERT_TRUE(stream.wait_connected());
  app.signal(SIGTERM);
  // With the page never answering, the watchdog ends the process with status 0.
  EXPECT_EQ(app.wait_exit(testing::kConditionBudget), 0);
  // The page was told and never answered; the watchdog ended the process and said so.
  EXPECT_EQ(count_of(stream.wait_end(), "app-close-requested"), 1u);
  // The watchdog prints its line exactly once.
  EXPECT_EQ(count_of(app.output(), kWatchdogLine), 1u) << app.output();
}

TEST(ServeStartup, FailingConfigurationExitsWith101BeforeServing) {
  AppProcess app({"--serve", "--port", "0"}, {"VIRETA_TEST_FAIL_CONFIG=1"});
  // Exits with status 101 before any address is printed, and the output names the configuration
  // problem.
  EXPECT_EQ(app.wait_exit(testing::kConditionBudget), 101);
  EXPECT_EQ(app.output().find("127.0.0.1"), std::string::npos);
  EXPECT_NE(app.output().find("configuración"), std::string::npos);
}

}  // namespace
}  // namespace vireta
