#include "shell/serve_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/text.h"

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

// What happened on `fd` within the time given: poll's revents, 0 when nothing did.
short poll_fd(int fd, short events, time_t sec, time_t usec) {
  pollfd p{fd, events, 0};
  const int ms = static_cast<int>(sec * 1000 + usec / 1000);
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 ? p.revents : 0;
  }
}

bool wait_fd(int fd, short events, time_t sec, time_t usec) { return poll_fd(fd, events, sec, usec) != 0; }

std::string address_of(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

// Stands for the peer's Accept-Encoding in what httplib sees; a peer's own
// header of this name is dropped.
constexpr std::string_view kBrotliMark = "Vireta-Accepts-Brotli";

// Whether an Accept-Encoding value names br without q=0.
bool takes_brotli(std::string_view value) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    const auto semi = item.find(';');
    if (trim_space(item.substr(0, semi)) != "br") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view q = trim_space(item.substr(semi + 1));
    if (!q.starts_with("q=")) return true;
    q.remove_prefix(2);
    return q.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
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
  // A peer that has hung up takes nothing more. httplib asks before each piece
  // of a streamed answer (the event stream); a page that went away would
  // otherwise be noticed only by a failed write, the second one after it left.
  bool is_writable() const override {
    const short got = poll_fd(fd_, POLLOUT | POLLRDHUP, write_sec_, write_usec_);
    return (got & POLLOUT) && !(got & (POLLRDHUP | POLLHUP | POLLERR));
  }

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
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return status < 400 ? "OK" : "Error";
  }
}

// As httplib decides it: HTTP/1.0 closes unless asked to keep the connection.
bool keeps_alive(const RequestHead& head) {
  const std::string* connection = head.find("Connection");
  if (connection && ascii_iequals(*connection, "close")) return false;
  return head.version != "HTTP/1.0" || (connection && ascii_iequals(*connection, "keep-alive"));
}

// Fills `room` from the socket; false at the end of the stream, on an error, or
// when no byte came within the read time.
bool recv_all(int fd, std::span<char> room, time_t sec, time_t usec) {
  std::size_t got = 0;
  while (got < room.size()) {
    const ssize_t n = ::recv(fd, room.data() + got, room.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_fd(fd, POLLIN, sec, usec)) return false;
  }
  return true;
}

// Sends the head and the body as they are, in as few calls as the socket takes.
bool send_all(int fd, std::string_view head, std::string_view body, time_t sec, time_t usec) {
  iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
  iovec* next = parts;
  int count = body.empty() ? 1 : 2;
  while (count > 0) {
    msghdr message{};
    message.msg_iov = next;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_fd(fd, POLLOUT, sec, usec)) return false;
      continue;
    }
    auto sent = static_cast<std::size_t>(n);
    while (count > 0 && sent >= next->iov_len) {
      sent -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + sent;
      next->iov_len -= sent;
    }
  }
  return true;
}

// One command call between its start and its answer. The worker waits here for
// the answer while watching the caller's socket: a page that reloads or closes
// hangs up, and the command, told so, stops instead of finishing work that no
// one will read (an import would leave a picture that no record names).
class CallInFlight {
 public:
  CallInFlight() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CallInFlight() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
  }
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;

  [[nodiscard]] bool gone() const { return gone_; }

  void answer(EncodedAnswer a) {
    {
      std::lock_guard lock(mutex_);
      answer_ = std::move(a);
    }
    answered_.notify_all();
    if (wake_fd_ >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
    }
  }

  // The answer, once it comes; meanwhile a hang-up of `socket` is noted.
  EncodedAnswer wait(int socket) {
    // POLLIN is not asked for: a request sent behind this one is no hang-up.
    while (wake_fd_ >= 0 && !gone_) {
      {
        std::lock_guard lock(mutex_);
        if (answer_) break;
      }
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {socket, POLLRDHUP, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) gone_ = true;
    }
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return answer_.has_value(); });
    return std::move(*answer_);
  }

 private:
  const int wake_fd_;
  std::atomic<bool> gone_{false};
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<EncodedAnswer> answer_;  // guarded by mutex_
};

std::string refusal(int status, std::string_view message) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(message.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(message);
}

}  // namespace

// A connection while its next head is being read, while a refused peer
// drains, or while the gate reads a command's body (then `head` is set).
struct PendingConn {
  int fd = -1;
  std::string buffered;
  Clock::time_point since;     // waiting from here on; the oldest close first
  Clock::time_point deadline;  // closed when reached
  bool draining = false;
  std::optional<RequestHead> head;
  std::size_t body_end = 0;  // bytes of `buffered` that make the head and the whole body
};

struct ServeFront::Gate {
  Gate(ServeFront& owner, const Options& o)
      : front(owner),
        options(o),
        command_workers(o.command_workers),
        page_workers(o.page_workers),
        event_workers(o.event_streams) {}

  ServeFront& front;
  const Options options;
  int listen_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  asio::thread_pool command_workers;
  asio::thread_pool page_workers;
  asio::thread_pool event_workers;
  // Command workers given a call whose body had not all arrived; event streams open.
  std::atomic<std::size_t> body_readers{0};
  std::atomic<std::size_t> streams{0};

  std::mutex mutex;
  std::vector<PendingConn> returned;  // guarded by mutex: connections back from a worker

  // Gate thread only.
  std::vector<PendingConn> waiting;
  Clock::time_point accept_paused_until;

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
  }

  void run();
  void add(int fd, std::string buffered);
  void accept_all();
  void read_from(PendingConn& c, std::vector<char>& chunk);
  void took_bytes(PendingConn& c);
  void on_head(PendingConn& c, std::size_t length);
  void post_command(PendingConn& c, RequestHead head, bool reads_body);
  void close_oldest();
};

namespace {

void close_conn(PendingConn& c) {
  ::close(c.fd);
  c.fd = -1;
}

void refuse(PendingConn& c, int status, std::string_view message) {
  const std::string answer = refusal(status, message);
  // A fresh connection's send buffer takes a short answer whole.
  [[maybe_unused]] const auto n = ::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  ::shutdown(c.fd, SHUT_WR);
  c.buffered.clear();
  c.draining = true;
  c.deadline = Clock::now() + kLinger;
}

}  // namespace

void ServeFront::Gate::add(int fd, std::string buffered) {
  if (waiting.size() >= options.max_waiting) close_oldest();
  const auto now = Clock::now();
  waiting.push_back({fd, std::move(buffered), now, now + options.head_time, false});
  // A pipelined request may already be whole.
  took_bytes(waiting.back());
}

void ServeFront::Gate::close_oldest() {
  auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const PendingConn& a, const PendingConn& b) {
    return (a.fd < 0) != (b.fd < 0) ? a.fd >= 0 : a.since < b.since;
  });
  if (oldest != waiting.end() && oldest->fd >= 0) close_conn(*oldest);
  std::erase_if(waiting, [](const PendingConn& c) { return c.fd < 0; });
}

void ServeFront::Gate::accept_all() {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // httplib writes a head and its body apart; Nagle would hold the body
      // for the peer's delayed acknowledgement.
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      add(fd, {});
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE) {
      // Out of descriptors: the oldest waiting connection makes room, or,
      // without one, accepting rests a moment instead of spinning.
      if (!waiting.empty()) {
        close_oldest();
        continue;
      }
      accept_paused_until = Clock::now() + std::chrono::milliseconds(100);
    }
    return;
  }
}

void ServeFront::Gate::read_from(PendingConn& c, std::vector<char>& chunk) {
  const ssize_t n = ::recv(c.fd, chunk.data(), chunk.size(), 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return close_conn(c);
  if (n < 0 || c.draining) return;
  c.buffered.append(chunk.data(), static_cast<size_t>(n));
  took_bytes(c);
}

void ServeFront::Gate::took_bytes(PendingConn& c) {
  if (c.head) {
    if (c.buffered.size() >= c.body_end) return post_command(c, std::move(*c.head), false);
    // The stall rule of the workers: a body may pause, not stop.
    c.deadline = Clock::now() + options.stall_time;
    return;
  }
  if (const std::size_t length = head_length(c.buffered)) return on_head(c, length);
  if (c.buffered.size() > kMaxHeadBytes) refuse(c, 431, "Encabezados demasiado largos");
}

// A whole head: refused here, or the connection leaves the gate for a worker.
void ServeFront::Gate::on_head(PendingConn& c, std::size_t length) {
  auto head = parse_head(std::string_view(c.buffered).substr(0, length));
  if (!head) return refuse(c, 400, "Solicitud HTTP mal formada");
  Admission a;
  if (front.admit_) a = front.admit_(*head);
  if (a.status != 0) return refuse(c, a.status, a.message);
  if (a.lane == Admission::Lane::events) {
    if (streams >= options.event_streams) return refuse(c, 503, "Demasiados canales de eventos abiertos");
    ++streams;
    asio::post(event_workers, [this, fd = c.fd, buffered = std::move(c.buffered), head = std::move(*head)]() mutable {
      front.serve(fd, std::move(buffered), std::move(head));
      --streams;
    });
    c.fd = -1;
    return;
  }
  if (a.lane == Admission::Lane::page) {
    asio::post(page_workers, [this, fd = c.fd, buffered = std::move(c.buffered), head = std::move(*head)]() mutable {
      front.serve(fd, std::move(buffered), std::move(head));
    });
    c.fd = -1;
    return;
  }
  // A command call: the admission checked its one Content-Length.
  std::size_t declared = 0;
  if (const std::string* value = head->find("Content-Length"))
    std::from_chars(value->data(), value->data() + value->size(), declared);
  const std::size_t body_end = length + declared;
  if (c.buffered.size() >= body_end || !head->path().starts_with(front.command_prefix_) || head->method != "POST")
    return post_command(c, std::move(*head), false);
  if (body_readers < options.command_workers - std::min(options.reserved_workers, options.command_workers - 1))
    return post_command(c, std::move(*head), true);
  // Every worker that may wait for a body already does: the gate reads this one.
  const std::string* expect = head->find("Expect");
  if (expect && *expect == "100-continue") {
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    [[maybe_unused]] const auto n = ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
  }
  c.head = std::move(*head);
  c.body_end = body_end;
  c.deadline = Clock::now() + options.stall_time;
}

void ServeFront::Gate::post_command(PendingConn& c, RequestHead head, bool reads_body) {
  if (reads_body) ++body_readers;
  asio::post(command_workers,
             [this, fd = c.fd, buffered = std::move(c.buffered), head = std::move(head), reads_body]() mutable {
               front.serve(fd, std::move(buffered), std::move(head));
               if (reads_body) --body_readers;
             });
  c.fd = -1;
  c.head.reset();
}

void ServeFront::Gate::run() {
  std::vector<pollfd> fds;
  std::vector<char> chunk(std::size_t{64} * 1024);
  while (!stopping) {
    std::vector<PendingConn> back;
    {
      std::lock_guard lock(mutex);
      back.swap(returned);
    }
    for (auto& c : back) add(c.fd, std::move(c.buffered));
    std::erase_if(waiting, [](const PendingConn& c) { return c.fd < 0; });

    auto now = Clock::now();
    auto next = now + std::chrono::minutes(1);
    const bool accepting = now >= accept_paused_until;
    fds.assign({{wake_fd, POLLIN, 0}, {accepting ? listen_fd : -1, POLLIN, 0}});
    if (!accepting) next = std::min(next, accept_paused_until);
    for (const auto& c : waiting) {
      fds.push_back({c.fd, POLLIN, 0});
      next = std::min(next, c.deadline);
    }
    if (::poll(fds.data(), fds.size(), millis_until(next)) < 0 && errno != EINTR) break;

    if (fds[0].revents) {
      std::uint64_t count;
      [[maybe_unused]] const auto n = ::read(wake_fd, &count, sizeof count);
    }
    // Connections already waiting come first; new ones join the list after them.
    const std::size_t polled = waiting.size();
    now = Clock::now();
    for (std::size_t i = 0; i < polled; ++i) {
      PendingConn& c = waiting[i];
      if (c.fd >= 0 && fds[i + 2].revents) read_from(c, chunk);
      if (c.fd >= 0 && now >= c.deadline) close_conn(c);
    }
    std::erase_if(waiting, [](const PendingConn& c) { return c.fd < 0; });
    if (fds[1].revents & POLLIN) accept_all();
  }
  for (auto& c : waiting) close_conn(c);
  waiting.clear();
}

ServeFront::ServeFront(Options options) : gate_(std::make_unique<Gate>(*this, options)) {
  set_read_timeout(options.stall_time);
  set_write_timeout(options.stall_time);
  gate_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ServeFront::~ServeFront() {
  stop();
  gate_->command_workers.join();
  gate_->page_workers.join();
  gate_->event_workers.join();
  for (auto& c : gate_->returned) close_conn(c);
  if (gate_->listen_fd >= 0) ::close(gate_->listen_fd);
  if (gate_->wake_fd >= 0) ::close(gate_->wake_fd);
}

void ServeFront::set_admission(std::function<Admission(const RequestHead&)> admit) { admit_ = std::move(admit); }

void ServeFront::set_commands(std::string prefix, std::function<void(Request, Send)> answer) {
  command_prefix_ = std::move(prefix);
  answer_command_ = std::move(answer);
}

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

void ServeFront::start() {
  gate_thread_ = std::thread([this] { gate_->run(); });
}

void ServeFront::wait_answered(std::chrono::milliseconds limit) {
  std::unique_lock lock(answering_mutex_);
  answering_done_.wait_for(lock, limit, [this] { return answering_ == 0; });
}

void ServeFront::stop() {
  if (gate_->stopping.exchange(true)) return;
  svr_sock_ = INVALID_SOCKET;
  gate_->wake();
  if (gate_thread_.joinable()) gate_thread_.join();
}

void ServeFront::serve(int fd, std::string buffered, RequestHead head) {
  if (answer_command_ && head.method == "POST" && head.path().starts_with(command_prefix_)) {
    bool keep = false;
    {
      std::lock_guard lock(answering_mutex_);
      ++answering_;
    }
    try {
      keep = serve_command(fd, buffered, std::move(head));
    } catch (const std::exception&) {
      // No memory for a body the limits allow: this call ends, the server goes on.
    }
    {
      std::lock_guard lock(answering_mutex_);
      --answering_;
    }
    answering_done_.notify_all();
    if (!keep || gate_->stopping) {
      ::close(fd);
      return;
    }
    give_back(fd, std::move(buffered));
    return;
  }
  ConnStream stream(fd, std::move(buffered), read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                    write_timeout_usec_);
  bool closed = false;
  const bool ok = process_request(stream, gate_->stopping, closed, [&head](httplib::Request& req) {
    // The head as sent: the channel decodes header values and the command once.
    req.path = std::string(head.path());
    req.headers.clear();
    bool brotli = false;
    for (auto& [name, value] : head.headers) {
      if (ascii_iequals(name, "Accept-Encoding")) {
        brotli = brotli || takes_brotli(value);
      } else if (!ascii_iequals(name, kBrotliMark)) {
        req.headers.emplace(std::move(name), std::move(value));
      }
    }
    if (brotli) req.headers.emplace(kBrotliMark, "1");
  });
  if (!ok || closed || gate_->stopping) {
    ::close(fd);
    return;
  }
  give_back(fd, std::move(stream).rest());
}

bool ServeFront::accepts_brotli(const httplib::Request& req) { return req.has_header(std::string(kBrotliMark)); }

bool ServeFront::serve_command(int fd, std::string& buffered, RequestHead head) {
  // The gate admitted the call on its one well-formed Content-Length, within
  // the command's limit.
  const std::string* declared = head.find("Content-Length");
  std::size_t length = 0;
  if (declared && std::from_chars(declared->data(), declared->data() + declared->size(), length).ec != std::errc())
    return false;
  const std::size_t head_end = head_length(buffered);
  const bool keep = keeps_alive(head);
  const std::string* expect = head.find("Expect");
  if (expect && *expect == "100-continue" && buffered.size() - head_end < length) {
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!send_all(fd, kContinue, {}, write_timeout_sec_, write_timeout_usec_)) return false;
  }

  const std::string* type = head.find("Content-Type");
  std::string command = percent_decode_path(head.path().substr(command_prefix_.size()));
  Request req =
      build_request(std::move(command), type ? std::string_view(*type) : std::string_view(), std::move(head.headers));
  // One buffer of the declared length: what the gate read past the head goes
  // in first, the rest straight from the socket.
  const std::span<char> room = body_room(req, length);
  const std::size_t early = std::min(length, buffered.size() - head_end);
  std::copy_n(buffered.data() + head_end, early, room.data());
  buffered.erase(0, head_end + early);
  if (!recv_all(fd, room.subspan(early), read_timeout_sec_, read_timeout_usec_)) return false;

  auto call = std::make_shared<CallInFlight>();
  req.abandoned = [call] { return call->gone(); };
  answer_command_(std::move(req), [call](EncodedAnswer a) { call->answer(std::move(a)); });
  const EncodedAnswer answer = call->wait(fd);
  if (call->gone()) return false;
  const std::string_view body = answer.body();
  const std::string reply_head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) +
                                 "\r\nContent-Type: " + answer.content_type +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 (keep ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
  return send_all(fd, reply_head, body, write_timeout_sec_, write_timeout_usec_) && keep;
}

// The connection waits for its next head in the gate again, holding no worker.
void ServeFront::give_back(int fd, std::string buffered) {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->returned.push_back({fd, std::move(buffered), {}, {}, false});
  }
  gate_->wake();
}

}  // namespace vireta
