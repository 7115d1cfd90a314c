// Serve mode's command front with the real import and storage commands behind
// it: a page that hangs up (a reload, a closed tab) while its import works.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "integration/raw_http.h"
#include "media/media_harness.h"
#include "shell/serve_front.h"
#include "shell/transport.h"

namespace vireta {
namespace {

using testing::encoded;
using testing::gray_png;
using testing::images_left;
using testing::RawConn;

// Where the import is held until serve mode has seen its page hang up.
enum class Stage { none, decode, encode, before_write, write };

class ImportOverHttp {
 public:
  explicit ImportOverHttp(Stage stage) : stage_(stage) {
    h_.on_event = [this](std::string_view, const Json& payload) {
      const double share = payload.value("share", 0.0);
      if ((stage_ == Stage::decode && share == 0.1) || (stage_ == Stage::encode && share == 0.5) ||
          (stage_ == Stage::before_write && share == 0.85))
        hold();
    };
    const CommandTable::Command write = *h_.table.find("write_image");
    h_.table.add_raw("write_image", kFileBodyLimit, [this, write](const Request& req) {
      if (stage_ == Stage::write) hold();
      Answer written;
      write.run(req, [&written](Answer a) { written = std::move(a); });
      return written;
    });
    front_.set_admission([](const RequestHead&) { return Admission{0, {}, Admission::Lane::commands}; });
    front_.set_commands("/__ipc/", [this](Request req, ServeFront::Send send) {
      {
        std::lock_guard lock(mutex_);
        abandoned_ = req.abandoned;
      }
      h_.dispatcher.dispatch(std::move(req), [this, send](Answer a) {
        answer_.set_value(a);
        send(encode_answer(std::move(a)));
      });
    });
    port_ = front_.bind(0);
    front_.start();
  }
  ~ImportOverHttp() { front_.stop(); }

  // Sends `picture` on a connection of its own: to the native import, or, as the
  // page's own import does, straight to write_image.
  RawConn send(const Bytes& picture, const std::string& command = "import_image") {
    RawConn conn(port_);
    EXPECT_TRUE(conn.send("POST /__ipc/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nContent-Type: application/octet-stream\r\nx-root: " + encoded(h_.root) +
                          "\r\nx-project: p_1\r\nx-image: img_a\r\nx-name: campo.png\r\nx-job: import_1"
                          "\r\nContent-Length: " +
                          std::to_string(picture.size()) + "\r\n\r\n" + std::string(picture.begin(), picture.end())));
    return conn;
  }

  // The import has come to its stage and waits there.
  bool held() { return held_.get_future().wait_for(testing::kConditionBudget) == std::future_status::ready; }

  // What the import command answered, whether or not it reached the page.
  std::optional<Answer> answer() {
    auto future = answer_.get_future();
    if (future.wait_for(testing::kConditionBudget) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  const std::string& root() const { return h_.root; }

 private:
  // Holds the import until serve mode tells it that its page has gone.
  void hold() {
    held_.set_value();
    const auto give_up = std::chrono::steady_clock::now() + testing::kConditionBudget;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        // A request that carries no way to tell would hold the import for the whole budget.
        if (!abandoned_ || abandoned_()) return;
      }
      if (std::chrono::steady_clock::now() > give_up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  const Stage stage_;
  testing::PixelsHarness h_;
  std::promise<void> held_;
  std::promise<Answer> answer_;
  std::mutex mutex_;
  std::function<bool()> abandoned_;  // guarded by mutex_: the serve request's
  ServeFront front_{ServeFront::Options{}};
  int port_ = 0;
};

TEST(ServeHangup, AnImportWhosePageHangsUpStopsAndLeavesNoPicture) {
  std::vector<std::vector<unsigned>> rows(300, std::vector<unsigned>(400));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) rows[y][x] = unsigned((x * 7 + y * 13) % 65536);
  const Bytes picture = gray_png(rows, 16);

  {
    SCOPED_TRACE("a page that stays gets its record and the picture");
    ImportOverHttp serve(Stage::none);
    RawConn conn = serve.send(picture);
    EXPECT_TRUE(conn.read_head(testing::kConditionBudget).starts_with("HTTP/1.1 200")) << conn.received();
    const auto answer = serve.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::json) << answer->error;
    EXPECT_EQ(images_left(serve.root()), std::vector<std::string>{"img_a.png"});
  }

  const struct {
    const char* name;
    Stage stage;
    const char* command;
  } cases[] = {
      {"while the picture is decoded", Stage::decode, "import_image"},
      {"while the PNG is made", Stage::encode, "import_image"},
      {"before the picture is written", Stage::before_write, "import_image"},
      {"while the picture file is written", Stage::write, "import_image"},
      {"while the page's own PNG is written", Stage::write, "write_image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOverHttp serve(c.stage);
    {
      RawConn conn = serve.send(picture, c.command);
      ASSERT_TRUE(serve.held());
    }
    // The page closed its connection: the work ends, cancelled, with nothing in images/.
    const auto answer = serve.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::error);
    EXPECT_EQ(answer->error, "Cancelado");
    EXPECT_EQ(images_left(serve.root()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vireta
