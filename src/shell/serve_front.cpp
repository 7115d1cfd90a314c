#include "shell/serve_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace vireta {

namespace {

using Clock = std::chrono::steady_clock;

// A refused peer may still be sending its body: it is read and dropped for this
// long, so that it sees the answer rather than a reset.
constexpr auto kLinger = std::chrono::seconds(2);

int millis_until(Clock::time_point t) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

bool wait_fd(int fd, short events, time_t sec, time_t usec) {
  pollfd p{fd, events, 0};
  const int ms = static_cast<int>(sec * 1000 + usec / 1000);
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

std::string address_of(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

// One accepted connection as httplib sees it: first the bytes the gate already
// read (the head, perhaps more), then the socket, with httplib's time-outs.
class ConnStream final : public httplib::Stream {
 public:
  ConnStream(int fd, std::string buffered, time_t read_sec, time_t read_usec, time_t write_sec, time_t write_usec)
      : fd_(fd),
        buffered_(std::move(buffered)),
        read_sec_(read_sec),
        read_usec_(read_usec),
        write_sec_(write_sec),
        write_usec_(write_usec) {}

  bool is_readable() const override {
    return offset_ < buffered_.size() || wait_fd(fd_, POLLIN, read_sec_, read_usec_);
  }
  bool is_writable() const override { return wait_fd(fd_, POLLOUT, write_sec_, write_usec_); }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ < buffered_.size()) {
      const size_t n = std::min(size, buffered_.size() - offset_);
      std::copy_n(buffered_.data() + offset_, n, ptr);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_fd(fd_, POLLIN, read_sec_, read_usec_)) return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_fd(fd_, POLLOUT, write_sec_, write_usec_)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      ip = address_of(a);
      port = ntohs(a.sin_port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      ip = address_of(a);
      port = ntohs(a.sin_port);
    }
  }
  socket_t socket() const override { return fd_; }

  // What was read ahead of the next request.
  std::string rest() && { return std::move(buffered_).substr(std::min(offset_, buffered_.size())); }

 private:
  int fd_;
  std::string buffered_;
  size_t offset_ = 0;
  time_t read_sec_, read_usec_, write_sec_, write_usec_;
};

const char* reason_of(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

std::string refusal(int status, std::string_view message) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(message.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(message);
}

}  // namespace

// A connection while its next head is being read, or while a refused peer drains.
struct PendingConn {
  int fd = -1;
  std::string buffered;
  Clock::time_point deadline;
  bool draining = false;
};

struct ServeFront::Gate {
  int listen_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  asio::thread_pool workers;

  std::mutex mutex;
  std::vector<PendingConn> returned;  // guarded by mutex: connections back from a worker

  explicit Gate(std::size_t n) : workers(n) {}

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
  }
};

ServeFront::ServeFront(Options options) : options_(options), gate_(std::make_unique<Gate>(options.workers)) {
  gate_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ServeFront::~ServeFront() {
  stop();
  gate_->workers.join();
  if (gate_->listen_fd >= 0) ::close(gate_->listen_fd);
  if (gate_->wake_fd >= 0) ::close(gate_->wake_fd);
}

void ServeFront::set_admission(std::function<Admission(const RequestHead&)> admit) { admit_ = std::move(admit); }

int ServeFront::bind(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  gate_->listen_fd = fd;
  // httplib's streaming answers (the event stream) run while this is a socket.
  svr_sock_ = fd;
  return ntohs(a.sin_port);
}

void ServeFront::stop() {
  if (gate_->stopping.exchange(true)) return;
  svr_sock_ = INVALID_SOCKET;
  gate_->wake();
  if (gate_thread_.joinable()) gate_thread_.join();
}

void ServeFront::start() {
  gate_thread_ = std::thread([this] {
    Gate& g = *gate_;
    std::vector<PendingConn> conns;
    std::vector<pollfd> fds;
    std::vector<char> chunk(64 * 1024);

    auto close_conn = [](PendingConn& c) {
      ::close(c.fd);
      c.fd = -1;
    };
    auto refuse = [](PendingConn& c, int status, std::string_view message) {
      const std::string answer = refusal(status, message);
      // A fresh connection's send buffer takes a short answer whole.
      [[maybe_unused]] const auto n = ::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::shutdown(c.fd, SHUT_WR);
      c.buffered.clear();
      c.draining = true;
      c.deadline = Clock::now() + kLinger;
    };
    // A whole head: refused here, or the connection leaves the gate for a worker.
    auto on_head = [&](PendingConn& c, std::size_t length) {
      auto head = parse_head(std::string_view(c.buffered).substr(0, length));
      if (!head) return refuse(c, 400, "Solicitud HTTP mal formada");
      if (admit_) {
        if (Admission a = admit_(*head); a.status != 0) return refuse(c, a.status, a.message);
      }
      asio::post(g.workers, [this, fd = c.fd, buffered = std::move(c.buffered), head = std::move(*head)]() mutable {
        serve(fd, std::move(buffered), std::move(head));
      });
      c.fd = -1;
    };
    auto took_bytes = [&](PendingConn& c) {
      if (const std::size_t length = head_length(c.buffered)) return on_head(c, length);
      if (c.buffered.size() > kMaxHeadBytes) refuse(c, 431, "Encabezados demasiado largos");
    };

    while (!g.stopping) {
      {
        std::lock_guard lock(g.mutex);
        for (auto& c : g.returned) conns.push_back(std::move(c));
        g.returned.clear();
      }
      for (auto& c : conns) {
        // A pipelined request may already be whole.
        if (c.fd >= 0 && !c.draining && head_length(c.buffered)) took_bytes(c);
      }
      std::erase_if(conns, [](const PendingConn& c) { return c.fd < 0; });

      auto next = Clock::now() + std::chrono::minutes(1);
      fds.assign({{g.wake_fd, POLLIN, 0}, {g.listen_fd, POLLIN, 0}});
      for (const auto& c : conns) {
        fds.push_back({c.fd, POLLIN, 0});
        next = std::min(next, c.deadline);
      }
      if (::poll(fds.data(), fds.size(), millis_until(next)) < 0 && errno != EINTR) break;

      if (fds[0].revents) {
        std::uint64_t count;
        [[maybe_unused]] const auto n = ::read(g.wake_fd, &count, sizeof count);
      }
      if (fds[1].revents & POLLIN) {
        for (;;) {
          const int fd = ::accept4(g.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          // httplib writes a head and its body apart; Nagle would hold the body
          // for the peer's delayed acknowledgement.
          const int yes = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
          conns.push_back({fd, {}, Clock::now() + options_.idle, false});
        }
      }
      const auto now = Clock::now();
      for (size_t i = 0; i < conns.size(); ++i) {
        PendingConn& c = conns[i];
        if (i + 2 < fds.size() && fds[i + 2].fd == c.fd && fds[i + 2].revents) {
          const ssize_t n = ::recv(c.fd, chunk.data(), chunk.size(), 0);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            close_conn(c);
            continue;
          }
          if (n > 0 && !c.draining) {
            c.buffered.append(chunk.data(), static_cast<size_t>(n));
            c.deadline = now + options_.idle;
            took_bytes(c);
            continue;
          }
        }
        if (c.fd >= 0 && now >= c.deadline) close_conn(c);
      }
      std::erase_if(conns, [](const PendingConn& c) { return c.fd < 0; });
    }
    for (auto& c : conns) close_conn(c);
    std::lock_guard lock(g.mutex);
    for (auto& c : g.returned) close_conn(c);
    g.returned.clear();
  });
}

void ServeFront::serve(int fd, std::string buffered, RequestHead head) {
  ConnStream stream(fd, std::move(buffered), read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                    write_timeout_usec_);
  bool closed = false;
  const bool ok = process_request(stream, gate_->stopping, closed, [&head](httplib::Request& req) {
    // The head as sent: the channel decodes header values and the command once.
    req.path = std::string(head.path());
    req.headers.clear();
    for (auto& [name, value] : head.headers) req.headers.emplace(std::move(name), std::move(value));
  });
  if (!ok || closed || gate_->stopping) {
    ::close(fd);
    return;
  }
  std::lock_guard lock(gate_->mutex);
  gate_->returned.push_back({fd, std::move(stream).rest(), Clock::now() + options_.idle, false});
  gate_->wake();
}

}  // namespace vireta
