// The loopback listener that receives the browser's return from Google's
// consent page: a TCP listener on 127.0.0.1 with a port the system chooses.
// Requests without `code` or `error` (a site icon, a stray connection) get a
// 404 and the wait goes on; the first callback, the time limit or stop() ends
// it, and the listener is closed before `done` runs.
//
//   auto listener = CallbackListener::open(runtime.io(), state, [](Result<std::string> code) { ... });
//   if (!listener) return fail(listener.error());      // the system's text
//   std::string redirect = "http://127.0.0.1:" + std::to_string((*listener)->port());
//   (*listener)->start(300s);
//   (*listener)->stop("CANCELLED: ...");               // from any thread
//
// Thread rules: every member may be called from any thread; the waits hold no
// thread. `done` runs exactly once, on the listener's strand of the runtime.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "lib/result.h"

namespace vireta::oauth {

class CallbackListener : public std::enable_shared_from_this<CallbackListener> {
 public:
  // The authorisation code, or the failure text that ends the sign-in.
  using Done = std::function<void(Result<std::string>)>;

  [[nodiscard]] static Result<std::shared_ptr<CallbackListener>> open(asio::io_context& io, std::string expected_state,
                                                                      Done done);

  [[nodiscard]] unsigned short port() const { return port_; }

  // Accepts connections until one decides; after `limit` the sign-in fails with
  // "Se agotó el tiempo de espera". Does nothing once the wait has ended.
  void start(std::chrono::milliseconds limit);
  // Ends the wait with `text` unless it has already ended.
  void stop(std::string text);

  CallbackListener(asio::io_context& io, std::string expected_state, Done done);

 private:
  struct Connection;

  void accept_next();
  void serve(std::shared_ptr<Connection> connection);
  void finish(Result<std::string> outcome);

  // Every member below is touched only on strand_.
  asio::strand<asio::io_context::executor_type> strand_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::set<std::shared_ptr<Connection>> connections_;
  std::string expected_state_;
  Done done_;
  bool finished_ = false;
  unsigned short port_ = 0;
};

}  // namespace vireta::oauth
