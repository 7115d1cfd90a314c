// Serve mode's HTTP front: cpp-httplib answers the requests (routes, bodies,
// responses, the event stream), but the connections are ours. One gate thread
// accepts them and reads every request head without blocking; only a whole
// head, admitted by the caller's rules, goes to a worker, which hands the
// connection to httplib with the head's raw header values and path. So header
// values reach the handlers undecoded and a refused call costs no worker.
//
//   ServeFront front(options);
//   front.Get("/.*", handler);                   // httplib routes, as usual
//   front.set_admission([](const RequestHead& h) { return Admission{}; });
//   if (int port = front.bind(0); port > 0) front.start();
//   ...
//   front.stop();
//
// Thread rules: routes and admission are set before `start`; `stop` from any
// thread. Handlers run on the workers; `stop` does not wait for them.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/http_head.h"

namespace vireta {

class ServeFront : public httplib::Server {
 public:
  struct Options {
    std::size_t workers = 64;
    // A connection that goes this long without sending a byte of its next head is closed.
    std::chrono::milliseconds idle = std::chrono::seconds(5);
  };

  explicit ServeFront(Options options);
  ~ServeFront() override;

  // Judges a whole head before anything else is read; refusals are answered at once.
  void set_admission(std::function<Admission(const RequestHead&)> admit);

  // Listens on 127.0.0.1; port 0 picks a free port. Returns the port, or -1.
  int bind(int port);
  void start();
  void stop();

 private:
  struct Gate;
  Options options_;
  std::function<Admission(const RequestHead&)> admit_;
  std::unique_ptr<Gate> gate_;
  std::thread gate_thread_;

  void serve(int fd, std::string buffered, RequestHead head);
};

}  // namespace vireta
