// Echo of a large body over loopback HTTP/1.1, one client for every server so
// that only the servers differ:
//   - store-and-forward: a minimal C++ server that reads the whole body into one
//     buffer of the declared length, then writes it back (the anchor: what any
//     server that hands a whole body to a command must at least do);
//   - streaming: the same server writing each piece back as it arrives (the
//     loopback's own floor, which no store-and-forward server can reach);
//   - serve mode: `vireta --serve` echoing through the channel (test build).
// The client sends from a warm buffer and reads into a warm buffer, on one new
// connection per run, and checks every byte after the clock stops.
//
//   vireta_echo_bench [--mib 50] [--runs 7] [--serve 127.0.0.1:PORT --token HEX]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

bool send_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Reads a head (through CR LF CR LF) into `head`; bytes past it stay in `head` after the mark.
bool read_head(int fd, std::string& head, std::size_t& head_end) {
  char buf[16384];
  for (;;) {
    if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
      head_end = end + 4;
      return true;
    }
    const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return false;
    head.append(buf, static_cast<std::size_t>(k));
  }
}

std::size_t content_length(std::string_view head) {
  for (std::size_t at = 0; (at = head.find('\n', at)) != std::string_view::npos; ++at) {
    const std::string_view line = head.substr(at + 1);
    if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0)
      return std::strtoull(line.data() + 15, nullptr, 10);
  }
  return 0;
}

int listen_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    die("listen");
  port = ntohs(a.sin_port);
  return fd;
}

int connect_loopback(const std::string& host, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("connect");
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

std::string answer_head(std::size_t n) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(n) +
         "\r\nConnection: close\r\n\r\n";
}

// Each accepted connection: one request, answered with its own body.
void serve_loopback(int listen_fd, bool streaming) {
  for (;;) {
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) return;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::string head;
    std::size_t head_end = 0;
    if (!read_head(fd, head, head_end)) {
      ::close(fd);
      continue;
    }
    const std::size_t n = content_length(std::string_view(head).substr(0, head_end));
    const std::size_t early = std::min(n, head.size() - head_end);
    const std::string out_head = answer_head(n);
    if (streaming) {
      send_all(fd, out_head.data(), out_head.size());
      send_all(fd, head.data() + head_end, early);
      std::vector<char> buf(1 << 20);
      for (std::size_t got = early; got < n;) {
        const ssize_t k = ::recv(fd, buf.data(), std::min(buf.size(), n - got), 0);
        if (k <= 0 || !send_all(fd, buf.data(), static_cast<std::size_t>(k))) break;
        got += static_cast<std::size_t>(k);
      }
    } else {
      // A buffer of the declared length, as a store-and-forward server takes it.
      auto body = std::make_unique_for_overwrite<char[]>(n);
      std::memcpy(body.get(), head.data() + head_end, early);
      std::size_t got = early;
      while (got < n) {
        const ssize_t k = ::recv(fd, body.get() + got, n - got, 0);
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
      }
      if (got == n) {
        send_all(fd, out_head.data(), out_head.size());
        send_all(fd, body.get(), n);
      }
    }
    ::close(fd);
  }
}

// One echo: milliseconds from the first byte sent to the last byte read; 0 on a failure.
double echo_once(const std::string& host, int port, const std::string& path, const std::string& extra,
                 const std::vector<char>& body, std::vector<char>& back) {
  const std::string head =
      "POST " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
      "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
      "\r\n";
  const int fd = connect_loopback(host, port);
  const auto start = Clock::now();
  std::thread writer([&] {
    send_all(fd, head.data(), head.size());
    send_all(fd, body.data(), body.size());
  });
  std::string answer;
  std::size_t head_end = 0;
  bool ok = read_head(fd, answer, head_end) && answer.starts_with("HTTP/1.1 200");
  const std::size_t n = ok ? content_length(std::string_view(answer).substr(0, head_end)) : 0;
  ok = ok && n == body.size();
  std::size_t got = 0;
  if (ok) {
    got = std::min(n, answer.size() - head_end);
    std::memcpy(back.data(), answer.data() + head_end, got);
    while (got < n) {
      const ssize_t k = ::recv(fd, back.data() + got, n - got, 0);
      if (k <= 0) break;
      got += static_cast<std::size_t>(k);
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  writer.join();
  ::close(fd);
  if (!ok || got != n || std::memcmp(back.data(), body.data(), n) != 0) {
    std::fprintf(stderr, "echo through %s:%d%s failed: %.200s\n", host.c_str(), port, path.c_str(), answer.c_str());
    return 0;
  }
  return ms;
}

struct Stats {
  double min, median, max;
};
Stats stats(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return {xs.front(), xs[xs.size() / 2], xs.back()};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 50;
  int runs = 7;
  std::string serve, token;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    if (flag == "--runs") runs = std::atoi(argv[i + 1]);
    if (flag == "--serve") serve = argv[i + 1];
    if (flag == "--token") token = argv[i + 1];
  }
  std::vector<char> body(mib << 20), back(mib << 20, 1);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);

  struct Target {
    const char* name;
    std::string host;
    int port;
    std::string path, extra;
    std::vector<double> ms;
  };
  std::vector<Target> targets;
  std::vector<std::thread> servers;
  for (const bool streaming : {false, true}) {
    int port = 0;
    const int fd = listen_loopback(port);
    servers.emplace_back(serve_loopback, fd, streaming);
    targets.push_back(
        {streaming ? "streaming loopback" : "store-and-forward loopback", "127.0.0.1", port, "/echo", ""});
  }
  if (!serve.empty()) {
    const auto colon = serve.rfind(':');
    targets.push_back({"serve mode (test_echo)", serve.substr(0, colon), std::atoi(serve.c_str() + colon + 1),
                       "/__ipc/test_echo", "x-vireta-token: " + token + "\r\n"});
  }
  // Interleaved, so that a slow moment of the machine falls on every target alike.
  for (int r = 0; r < runs + 1; ++r) {
    for (auto& t : targets) {
      const double ms = echo_once(t.host, t.port, t.path, t.extra, body, back);
      if (ms <= 0) return 1;
      if (r > 0) t.ms.push_back(ms);  // the first run of each warms both ends up
    }
  }
  std::printf("echo of %zu MiB, %d runs each, min / median / max ms\n", mib, runs);
  const Stats anchor = stats(targets[0].ms);
  for (const auto& t : targets) {
    const Stats s = stats(t.ms);
    std::printf("  %-28s %7.1f / %7.1f / %7.1f   %6.0f MB/s both ways   %.2fx the store-and-forward anchor\n", t.name,
                s.min, s.median, s.max, 2.0 * static_cast<double>(mib << 20) / 1e6 / (s.median / 1e3),
                s.median / anchor.median);
  }
  std::fflush(stdout);
  std::_Exit(0);  // the loopback servers are still waiting in accept
}
