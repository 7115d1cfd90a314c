#include "oauth/callback_listener.h"

#include <array>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "oauth/google_oauth.h"

namespace vireta::oauth {

// One accepted socket with its read buffer and reply. The reply lives here because async_write
// needs its bytes until the write completes.
struct CallbackListener::Connection {
  explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}
  asio::ip::tcp::socket socket;
  std::array<char, 8192> buffer{};
  std::string answer;
};

CallbackListener::CallbackListener(asio::io_context& io, std::string expected_state, Done done)
    : strand_(asio::make_strand(io)),
      acceptor_(strand_),
      timer_(strand_),
      expected_state_(std::move(expected_state)),
      done_(std::move(done)) {}

Result<std::shared_ptr<CallbackListener>> CallbackListener::open(asio::io_context& io, std::string expected_state,
                                                                 Done done) {
  // Made shared before anything starts, since every handler calls shared_from_this.
  auto listener = std::make_shared<CallbackListener>(io, std::move(expected_state), std::move(done));
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  asio::error_code ec;
  listener->acceptor_.open(endpoint.protocol(), ec);
  if (!ec) listener->acceptor_.bind(endpoint, ec);
  if (!ec) listener->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  const auto local = listener->acceptor_.local_endpoint(ec);
  if (ec) return fail(ec.message());
  listener->port_ = local.port();
  return listener;
}

void CallbackListener::start(std::chrono::milliseconds limit) {
  // Posted to the strand so start may be called from any thread. If stop ran first, finished_ is
  // set and this does nothing.
  asio::post(strand_, [self = shared_from_this(), limit] {
    if (self->finished_) return;
    self->timer_.expires_after(limit);
    self->timer_.async_wait([self](const asio::error_code& ec) {
      // Cancelling the timer in finish completes this wait with an error, which is ignored here.
      if (!ec) self->finish(fail(std::string(kTimedOut)));
    });
    self->accept_next();
  });
}

void CallbackListener::stop(std::string text) {
  asio::post(strand_,
             [self = shared_from_this(), text = std::move(text)]() mutable { self->finish(fail(std::move(text))); });
}

void CallbackListener::accept_next() {
  acceptor_.async_accept(strand_,
                         [self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::socket socket) {
                           // finish closes the acceptor, which wakes this handler with an error.
                           // The finished_ test comes first, so that error never reaches finish
                           // again.
                           if (self->finished_) return;
                           if (ec) return self->finish(fail(ec.message()));
                           // A browser may open a spare connection and send nothing on it, so every
                           // connection is read on its own and accepting goes on meanwhile.
                           auto connection = std::make_shared<Connection>(std::move(socket));
                           // The set keeps the connection alive and lets finish close it if the
                           // wait ends first.
                           self->connections_.insert(connection);
                           self->serve(connection);
                           self->accept_next();
                         });
}

void CallbackListener::serve(std::shared_ptr<Connection> connection) {
  auto& c = *connection;
  c.socket.async_read_some(
      asio::buffer(c.buffer),
      asio::bind_executor(strand_, [self = shared_from_this(), connection](const asio::error_code& ec, std::size_t n) {
        if (self->finished_) return;
        // A connection closed without a request reads as an empty one.
        if (ec && ec != asio::error::eof) return self->finish(fail(ec.message()));
        // Only this one read's bytes, at most 8192, are parsed. At eof zero bytes give the target
        // "/", no query, and an ignored outcome with a 404.
        auto outcome = read_callback(std::string_view(connection->buffer.data(), ec ? 0 : n), self->expected_state_);
        connection->answer = std::move(outcome.response);
        asio::async_write(connection->socket, asio::buffer(connection->answer),
                          asio::bind_executor(self->strand_, [self, connection, outcome = std::move(outcome)](
                                                                 const asio::error_code&, std::size_t) mutable {
                            // Write failures are ignored: the browser's page is a courtesy.
                            asio::error_code ignored;
                            connection->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                            connection->socket.close(ignored);
                            self->connections_.erase(connection);
                            // An ignored outcome leaves the wait open and the accept loop running.
                            if (outcome.kind == CallbackOutcome::Kind::code)
                              return self->finish(std::move(outcome.value));
                            if (outcome.kind == CallbackOutcome::Kind::failure)
                              return self->finish(fail(std::move(outcome.value)));
                          }));
      }));
}

void CallbackListener::finish(Result<std::string> outcome) {
  if (finished_) return;
  finished_ = true;
  asio::error_code ignored;
  acceptor_.close(ignored);
  timer_.cancel();
  for (const auto& connection : connections_) connection->socket.close(ignored);
  connections_.clear();
  // Released before it runs: it holds the sign-in's secrets and its reply.
  Done done = std::move(done_);
  done_ = nullptr;
  done(std::move(outcome));
}

}  // namespace vireta::oauth
