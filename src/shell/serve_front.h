// Serve mode's HTTP front: cpp-httplib answers the requests (routes, bodies,
// responses, the event stream), but the connections are ours. One gate thread
// accepts them and reads every request head without blocking, within a bounded
// time and up to a bounded number of connections; only a whole head, admitted
// by the caller's rules, goes to a worker of the lane the rules name, which
// hands the connection to httplib with the head's raw header values and path.
// So header values reach the handlers undecoded, a refused or slow request
// costs no worker, and page files and event streams never take the workers
// that answer commands.
// Command calls (POSTs under the commands' prefix) skip httplib altogether: the
// worker reads the body once into the request, reserved from its declared
// length, and sends the answer's bytes from the buffer the command made. While
// the command works, the worker watches the connection: a caller that hangs up
// marks the request abandoned (`Request::abandoned`), and no answer is sent.
//
//   ServeFront front(ServeFront::Options{});
//   front.Get("/.*", handler);                   // httplib routes, as usual
//   front.set_admission([](const RequestHead& h) { return Admission{}; });
//   front.set_commands("/__ipc/", [](Request req, ServeFront::Send send) {
//     dispatcher.dispatch(std::move(req), [send](Answer a) { send(encode_answer(std::move(a))); });
//   });
//   if (int port = front.bind(0); port > 0) front.start();
//   ...
//   front.stop();
//
// Thread rules: routes and admission are set before `start`; `stop` from any
// thread. Handlers run on the workers; `stop` does not wait for them. A
// command's `send` may be called from any thread, exactly once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/http_head.h"
#include "shell/transport.h"

namespace vireta {

class ServeFront : public httplib::Server {
 public:
  struct Options {
    std::size_t command_workers = 64;  // admitted command calls
    // Command workers never given to a call whose body has yet to arrive:
    // beyond the others, such a body is read by the gate, which holds no
    // worker, so calls whose senders stall never starve the page's.
    std::size_t reserved_workers = 16;
    std::size_t page_workers = 8;    // page files
    std::size_t event_streams = 16;  // event streams open at once; more are refused
    // Time for a whole head, from the connection (or its previous answer) on;
    // a connection that has not sent one by then is closed.
    std::chrono::milliseconds head_time = std::chrono::seconds(10);
    // Connections waiting for their head beyond this many close, oldest first.
    std::size_t max_waiting = 256;
    // How long a body or an answer may go without a byte moving before the
    // connection closes. The page's network thread stops taking an answer while
    // its own thread is busy, for seconds on a loaded machine; httplib's 5 s cut
    // 30 MB reads short there.
    std::chrono::seconds stall_time = std::chrono::seconds(120);
  };

  explicit ServeFront(Options options);
  ~ServeFront() override;

  // Judges a whole head before anything else is read; refusals are answered at once.
  void set_admission(std::function<Admission(const RequestHead&)> admit);

  // Answers admitted POSTs whose path begins with `prefix`: the request carries
  // the command named by the rest of the path (percent-decoded once), the
  // head's header values as sent, and the whole body. `answer` starts on a
  // command worker, which waits for `send` and watches the caller meanwhile.
  using Send = std::function<void(EncodedAnswer)>;
  void set_commands(std::string prefix, std::function<void(Request, Send)> answer);

  // Listens on 127.0.0.1; port 0 picks a free port. Returns the port, or -1.
  int bind(int port);
  void start();
  void stop();
  // Waits up to `limit` for command answers already being worked on to be
  // written, so a call that ends the process (app_exit) still gets its answer.
  void wait_answered(std::chrono::milliseconds limit);

  // httplib compresses every text answer for a peer that takes brotli, at
  // brotli's slowest quality: 1.5 s of processor for the page's 900 KB script,
  // at every start of the page. So Accept-Encoding never reaches httplib; a
  // route asks here instead and sends bytes already compressed.
  [[nodiscard]] static bool accepts_brotli(const httplib::Request& req);

 private:
  struct Gate;
  std::function<Admission(const RequestHead&)> admit_;
  std::string command_prefix_;
  std::function<void(Request, Send)> answer_command_;
  std::unique_ptr<Gate> gate_;
  std::thread gate_thread_;

  std::mutex answering_mutex_;
  std::condition_variable answering_done_;
  int answering_ = 0;  // guarded by answering_mutex_

  void serve(int fd, std::string buffered, RequestHead head);
  // False when the connection must close (a short body, a failed write, Connection: close).
  bool serve_command(int fd, std::string& buffered, RequestHead head);
  void give_back(int fd, std::string buffered);
};

}  // namespace vireta
