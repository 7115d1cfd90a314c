// The provider stand-in (testing/providers/provider_standin.py) as a child
// process of the test, with its control calls.
//
//   StandIn standin;
//   standin.script({{"path", "/v1/messages"}, {"responses", {{{"status", 503}}}}});
//   Json log = standin.log();  // every provider request received
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "lib/channel.h"
#include "platform/http_client.h"

extern char** environ;

namespace vireta::testing {

class StandIn {
 public:
  StandIn() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"python3", VIRETA_PROVIDER_STANDIN, nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      throw std::runtime_error("python3 could not be started");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    port_ = std::stoi(line);
  }
  ~StandIn() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void reset() { control("/__standin/reset", Json::object()); }
  void script(const Json& s) { control("/__standin/script", s); }
  void models(const Json& m) { control("/__standin/models", m); }

  [[nodiscard]] Json log() const {
    auto res = platform::http_perform({.method = "GET", .url = base() + "/__standin/log"});
    if (!res || res->status != 200) throw std::runtime_error("stand-in log unavailable");
    return Json::parse(res->body);
  }

 private:
  void control(const std::string& path, const Json& body) const {
    auto res = platform::http_perform({.method = "POST",
                                       .url = base() + path,
                                       .headers = {{"Content-Type", "application/json"}},
                                       .body = body.dump()});
    if (!res || res->status != 200) throw std::runtime_error("stand-in control failed: " + path);
  }

  pid_t pid_ = 0;
  int port_ = 0;
};

// The value of a logged request's header (names compared without case), or "".
inline std::string logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return h[1];
  }
  return "";
}

inline bool has_logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return true;
  }
  return false;
}

}  // namespace vireta::testing
