/*
 * Tests http_perform against local servers built with cpp-httplib: a plain server that records the
 * headers of each request it gets and offers ok, echo, redirect, slow and busy paths, and a TLS
 * server with an untrusted self-signed certificate that counts handshakes. The tests cover which
 * headers go out, header checks before any connection, redirect rules, telling timeouts from
 * connection failures, and dropping a body the caller declines. Slow handlers block until the
 * server object is destroyed, so their client always times out first.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/ssl.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/ports.h"

namespace vireta::platform {
namespace {

using vireta::testing::closed_port;

using namespace std::chrono_literals;

// A loopback server that records the heads it received.
class Server {
 public:
  Server() {
    // The server closes each connection after a single request.
    server_.set_keep_alive_max_count(1);
    server_.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(R"({"ok":true})", "application/json");
    });
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    server_.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 302;
      // Redirects to the "to" parameter when given, otherwise to /ok on this plain http server.
      res.set_header("Location", req.has_param("to") ? req.get_param_value("to") : "/ok");
    });
    // The slow paths hold their answer until the test is over, so a client's time-out
    // always comes first, however busy the machine.
    server_.Get("/slow-head", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      hold();
      res.set_content("late", "text/plain");
    });
    server_.Get("/slow-body", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Sends four bytes and then holds, so the client already has the head when its time-out
      // hits.
      res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("part", 4);
          return true;
        }
        hold();
        sink.done();
        return true;
      });
    });
    server_.Get("/busy", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 503;
      res.set_header("retry-after", "3");
      // A 100000-byte body, so a skipped body cannot be mistaken for one that was simply short.
      res.set_content(std::string(100000, 'x'), "text/plain");
    });
    // Binding before listening makes the port known at once, and the loop below keeps a test's
    // first request from racing the server's start.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Server() {
    {
      // Setting the flag under the lock and notifying before stop lets every handler held in
      // hold() return, so stop and join can finish.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<httplib::Headers> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    heads_.push_back(req.headers);
  }
  void hold() {
    std::unique_lock lock(mutex_);
    release_.wait(lock, [this] { return released_; });
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;  // guarded by mutex_
  std::vector<httplib::Headers> heads_;
};

// An https server on the loopback whose certificate, made for the test, nobody
// trusts: a client that reaches it can only fail its certificate check. It counts
// the TLS handshakes that began.
class TlsServer {
 public:
  TlsServer() {
    std::string name = (std::filesystem::temp_directory_path() / "vireta-tls-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why name's own buffer is passed.
    dir_ = ::mkdtemp(name.data());
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (dir_ / "key.pem").string() + "' -out '" + (dir_ / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(), (dir_ / "key.pem").c_str());
    // The counter is static because the info callback is a captureless lambda turned into a plain
    // function pointer; it is reset for each new server.
    handshakes_ = 0;
    SSL_CTX_set_info_callback(server_->ssl_context(), [](const SSL*, int where, int) {
      if (where & SSL_CB_HANDSHAKE_START) ++handshakes_;
    });
    server_->Get("/ok",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
  }
  ~TlsServer() {
    server_->stop();
    thread_.join();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  static int handshakes() { return handshakes_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  inline static std::atomic<int> handshakes_{0};
};

TEST(HttpClient, SendsOnlyTheGivenHeadersAndNoExpect) {
  Server server;
  // A 2 MiB body; the server must see no Expect and no User-Agent header, only the given headers,
  // and response header lookup ignores case.
  const std::string big(2 * 1024 * 1024, 'a');
  auto res = http_perform({.method = "POST",
                           .url = server.url("/echo"),
                           .headers = {{"x-api-key", "k1"}, {"Content-Type", "application/json"}},
                           .body = big,
                           .timeout = 5s});
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, std::to_string(big.size()));
  EXPECT_EQ(res->header("CONTENT-TYPE"), "text/plain");
  const auto heads = server.heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].count("Expect"), 0u);
  EXPECT_EQ(heads[0].count("User-Agent"), 0u);
  EXPECT_EQ(heads[0].find("x-api-key")->second, "k1");
  EXPECT_EQ(heads[0].find("Content-Type")->second, "application/json");
}

TEST(HttpClient, PostWithoutBodyCarriesNoFormContentType) {
  Server server;
  // A POST without a body must carry no Content-Type at all.
  auto res = http_perform({.method = "POST", .url = server.url("/echo"), .timeout = 5s});
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(server.heads().at(0).count("Content-Type"), 0u);
}

TEST(HttpClient, RefusesUnsafeHeadersBeforeSending) {
  Server server;
  const struct {
    const char* name;
    std::string header;
    std::string value;
  } cases[] = {
      {"line feed", "x-api-key", "abc\r\nx-injected: 1"},
      {"non-ASCII", "x-api-key", "cl\xC3\xA9"},
      {"NUL", "x-api-key", std::string("a\0b", 3)},
      {"bad name", "x api key", "abc"},
  };
  // CR/LF, non-ASCII bytes or a NUL in a value, or a space in a name, are refused before
  // connecting: the server records no request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = http_perform({.method = "GET", .url = server.url("/ok"), .headers = {{c.header, c.value}}});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind, HttpFailure::refused);
  }
  EXPECT_TRUE(server.heads().empty());
}

TEST(HttpClient, FollowsNoRedirectUnlessAskedAndThenOnlyToHttps) {
  Server server;
  TlsServer tls;
  const std::string to_https = server.url("/redirect?to=" + tls.url("/ok"));

  // Without the follow flag a 302 comes back as it is, even when it points at https, and no TLS
  // handshake happens.
  for (const std::string& url : {server.url("/redirect"), to_https}) {
    SCOPED_TRACE(url);
    auto res = http_perform({.method = "GET", .url = url, .timeout = 5s});
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->status, 302);
  }
  EXPECT_EQ(server.heads().size(), 2u);
  EXPECT_EQ(tls.handshakes(), 0);

  // With the flag, a redirect to plain http fails as a transfer error and the http target is never
  // requested.
  auto to_http =
      http_perform({.method = "GET", .url = server.url("/redirect"), .timeout = 5s, .follow_https_redirects = true});
  ASSERT_FALSE(to_http);
  EXPECT_EQ(to_http.error().kind, HttpFailure::transfer);
  EXPECT_EQ(server.heads().size(), 3u);  // the http target was never asked

  // Followed to the https address, whose certificate is then checked (and refused).
  auto followed = http_perform({.method = "GET", .url = to_https, .timeout = 5s, .follow_https_redirects = true});
  ASSERT_FALSE(followed);
  EXPECT_NE(followed.error().text.find("certificate"), std::string::npos) << followed.error().text;
  EXPECT_EQ(server.heads().size(), 4u);
  EXPECT_EQ(tls.handshakes(), 1);
}

TEST(HttpClient, TellsTimeoutsAndConnectionFailuresApart) {
  Server server;
  // A refused connection is a connect failure with a text; a silent head is a timeout with
  // head_received false; a stalled body is a timeout with head_received true.
  auto refused = http_perform({.method = "GET", .url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpFailure::connect);
  EXPECT_FALSE(refused.error().text.empty());

  auto head = http_perform({.method = "GET", .url = server.url("/slow-head"), .timeout = 300ms});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, HttpFailure::timeout);
  EXPECT_FALSE(head.error().head_received);

  auto body = http_perform({.method = "GET", .url = server.url("/slow-body"), .timeout = 500ms});
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, HttpFailure::timeout);
  EXPECT_TRUE(body.error().head_received);
}

TEST(HttpClient, DropsADeclinedBodyUnread) {
  Server server;
  // The predicate sees the status; returning true leaves the body unread and empty with
  // body_skipped set, while the headers are still returned.
  auto res = http_perform({.method = "GET", .url = server.url("/busy"), .timeout = 5s, .skip_body = [](int status) {
                             return status == 503;
                           }});
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->status, 503);
  EXPECT_TRUE(res->body_skipped);
  EXPECT_TRUE(res->body.empty());
  EXPECT_EQ(res->header("Retry-After"), "3");

  // Without the predicate the same 100000-byte body is read in full.
  auto kept = http_perform({.method = "GET", .url = server.url("/busy"), .timeout = 5s});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body.size(), 100000u);
}

}  // namespace
}  // namespace vireta::platform
