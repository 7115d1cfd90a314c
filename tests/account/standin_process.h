// A Python stand-in (testing/<peer>/*.py) as a child process of the test: it
// prints its port first; control calls go to its /__standin/ paths.
//
//   StandinProcess account(VIRETA_ACCOUNT_STANDIN);
//   account.control("/__standin/script", {{"path", "/health"}, {"responses", ...}});
//   Json log = account.log();  // every request received, oldest first
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/channel.h"
#include "platform/http_client.h"

extern char** environ;

namespace vireta::testing {

class StandinProcess {
 public:
  explicit StandinProcess(const char* script) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"python3", script, nullptr};
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("python3 could not be started");
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    port_ = std::stoi(line);
  }
  ~StandinProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void control(const std::string& path, const Json& body = Json::object()) const {
    auto res = platform::http_perform({.method = "POST",
                                       .url = base() + path,
                                       .headers = {{"Content-Type", "application/json"}},
                                       .body = body.dump()});
    if (!res || res->status != 200) throw std::runtime_error("stand-in control failed: " + path);
  }
  void reset() const { control("/__standin/reset"); }
  void script(const Json& s) const { control("/__standin/script", s); }

  [[nodiscard]] Json log() const {
    auto res = platform::http_perform({.method = "GET", .url = base() + "/__standin/log"});
    if (!res || res->status != 200) throw std::runtime_error("stand-in log unavailable");
    return Json::parse(res->body);
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// The value of a logged request's header (names compared without case), or nullopt.
inline std::optional<std::string> logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return h[1].get<std::string>();
  }
  return std::nullopt;
}

// A loopback port with nothing listening on it.
inline int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace vireta::testing
