// Serve mode: the interface and the command channel over HTTP on 127.0.0.1,
// for machines without a display (an SSH tunnel) and for the end-to-end tests.
//
// Every command call carries the per-launch token in `x-vireta-token`; the
// event stream carries it in its query (an EventSource cannot send headers).
// Host must be our loopback address and port, a foreign Origin is refused, and
// no CORS header is ever sent, so no other web page can call in.
#include <glib-unix.h>
#include <glib.h>
#include <httplib.h>
#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "lib/test_seams.h"
#include "shell/embedded.h"
#include "shell/serve_front.h"
#include "shell/serve_rules.h"
#include "shell/shell.h"
#include "shell/transport.h"

namespace vireta {

namespace {

constexpr int kDefaultPort = 47615;
#ifdef VIRETA_TEST_HOOKS
constexpr const char* kTestPageScript = "/__vireta_test/page.js";
#endif

Result<std::string> make_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return fail("no random source");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// One connected event stream.
struct Subscriber {
  std::deque<std::string> queue;  // guarded by EventHub::mutex_
};

class EventHub {
 public:
  void publish(const std::string& frame) {
    {
      std::lock_guard lock(mutex_);
      for (auto* s : subscribers_) s->queue.push_back(frame);
    }
    wake_.notify_all();
  }
  Subscriber* subscribe() {
    std::lock_guard lock(mutex_);
    return subscribers_.emplace_back(new Subscriber), subscribers_.back();
  }
  void unsubscribe(Subscriber* s) {
    std::lock_guard lock(mutex_);
    subscribers_.remove(s);
    delete s;
  }
  // The next frame, or an empty one when none came within `wait`; nothing once closed.
  std::optional<std::string> next(Subscriber* s, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, wait, [&] { return closed_ || !s->queue.empty(); });
    if (closed_) return std::nullopt;
    if (s->queue.empty()) return std::string();
    std::string frame = std::move(s->queue.front());
    s->queue.pop_front();
    return frame;
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Subscriber*> subscribers_;  // guarded by mutex_
  bool closed_ = false;                 // guarded by mutex_
};

// A comment line this often keeps an idle stream open through proxies and tunnels.
constexpr auto kHeartbeat = std::chrono::seconds(15);
// How often an idle stream looks whether its page is still there: a page that
// went away frees its place among the few streams at once, not when a
// heartbeat fails to go out.
constexpr auto kHangupCheck = std::chrono::milliseconds(250);

ServeFront::Options front_options() {
  ServeFront::Options options;
  if (auto head_time = test_millis("VIRETA_TEST_SERVE_HEAD_MS")) options.head_time = *head_time;
  return options;
}

class ServeShell final : public Shell {
 public:
  ServeShell(ShellDeps deps, int port, std::string token)
      : deps_(std::move(deps)), requested_port_(port), token_(std::move(token)) {}

  void attach(ExitHandshake& exit) override { exit_ = &exit; }

  void emit(std::string_view event, const nlohmann::json& payload) override {
    const Json message = {{"event", event}, {"payload", payload}};
    events_.publish("data: " + message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n");
  }

  void request_exit(int code) override {
    run_on_main([this, code] {
      exit_code_ = code;
      if (loop_) g_main_loop_quit(loop_);
    });
  }

  Result<void> listen() {
    port_ = server_.bind(requested_port_);
    if (port_ <= 0) return fail("no se pudo escuchar en 127.0.0.1:" + std::to_string(requested_port_));
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    // Every call is judged on its head, before its body is read; httplib's own
    // cap only backs the declared lengths up.
    server_.set_admission([rules = ServeRules(port_, token_, [this](std::string_view command) {
                             return deps_.dispatcher.body_limit(command);
                           })](const RequestHead& head) { return admit_head(head, rules); });
    server_.set_payload_max_length(std::size_t{1} << 30);
    routes();
    return {};
  }

  int run() override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    for (int sig : {SIGINT, SIGTERM}) g_unix_signal_add(sig, on_signal, this);
    server_.start();
    std::printf("Vireta sirve la interfaz en %s/#t=%s\n", origin_.c_str(), token_.c_str());
    std::fflush(stdout);
    g_main_loop_run(loop_);
    events_.close();
    server_.stop();
    // The process ends with _exit as soon as run() returns: give answers being
    // written (app_exit's own among them) a moment, but never wait on a slow
    // command such as a provider call.
    server_.wait_answered(std::chrono::seconds(2));
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    return exit_code_;
  }

 private:
  static gboolean on_signal(gpointer self) noexcept {
    auto* shell = static_cast<ServeShell*>(self);
    if (shell->exit_ && shell->exit_->on_exit_requested(std::nullopt)) shell->request_exit(0);
    return G_SOURCE_CONTINUE;
  }

  // Host, Origin and the token were checked on the head (ServeRules) before
  // any of these runs.
  void routes() {
    // The body arrives whole, read once into the request; the answer's bytes
    // leave from the buffer the command made.
    server_.set_commands(std::string(kCommandPrefix), [this](Request req, ServeFront::Send send) {
      deps_.dispatcher.dispatch(std::move(req),
                                [send = std::move(send)](Answer a) { send(encode_answer(std::move(a))); });
    });

    server_.Get("/__events", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      Subscriber* sub = events_.subscribe();
      res.set_chunked_content_provider(
          "text/event-stream",
          [this, sub](size_t, httplib::DataSink& sink) {
            const auto ping_at = std::chrono::steady_clock::now() + heartbeat_;
            for (;;) {
              auto frame = events_.next(sub, kHangupCheck);
              if (!frame) {
                sink.done();
                return false;
              }
              if (!frame->empty()) return sink.write(frame->data(), frame->size());
              if (!sink.is_writable()) return false;
              if (std::chrono::steady_clock::now() >= ping_at) {
                constexpr std::string_view kPing = ": ping\n\n";
                return sink.write(kPing.data(), kPing.size());
              }
            }
          },
          [this, sub](bool) { events_.unsubscribe(sub); });
    });

#ifdef VIRETA_TEST_HOOKS
    // Benchmarks run a script in the page as the window's test build does,
    // with no browser driver attached (one slows uploads several times over).
    if (const char* script = std::getenv("VIRETA_TEST_PAGE_SCRIPT")) {
      server_.Get(kTestPageScript, [script = std::string(script)](const httplib::Request&, httplib::Response& res) {
        res.set_content(script, "text/javascript; charset=utf-8");
      });
    }
#endif
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      auto asset = find_asset(req.path, ServeFront::accepts_brotli(req));
      if (!asset) {
        res.status = 500;
        res.set_content("interface files missing", "text/plain");
        return;
      }
      if (asset->is_html) {
        res.set_header("Content-Security-Policy", deps_.config.content_security_policy(origin_));
        res.set_header("Cache-Control", "no-cache");
#ifdef VIRETA_TEST_HOOKS
        if (const auto end = asset->body.rfind("</body>");
            std::getenv("VIRETA_TEST_PAGE_SCRIPT") && end != std::string::npos)
          asset->body.insert(end, "<script type=\"module\" src=\"" + std::string(kTestPageScript) + "\"></script>");
#endif
      }
      if (asset->brotli) res.set_header("Content-Encoding", "br");
      res.set_header("Vary", "Accept-Encoding");
      res.set_content(asset->body, asset->content_type);
    });
  }

  ShellDeps deps_;
  int requested_port_;
  int port_ = 0;
  std::string token_;
  std::string origin_;
  ServeFront server_{front_options()};
  EventHub events_;
  const std::chrono::milliseconds heartbeat_ = test_millis("VIRETA_TEST_SERVE_HEARTBEAT_MS").value_or(kHeartbeat);
  ExitHandshake* exit_ = nullptr;
  GMainLoop* loop_ = nullptr;  // main thread only
  int exit_code_ = 0;          // main thread only
};

}  // namespace

Result<std::unique_ptr<Shell>> make_serve_shell(ShellDeps deps, int port) {
  auto token = make_token();
  if (!token) return fail(token.error());
  auto shell = std::make_unique<ServeShell>(std::move(deps), port < 0 ? kDefaultPort : port, std::move(*token));
  if (auto ok = shell->listen(); !ok) return fail(ok.error());
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace vireta
