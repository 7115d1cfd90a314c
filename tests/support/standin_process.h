// A Python stand-in (testing/<peer>/*.py) as a child process of the test: it
// prints its port first; control calls go to its /__standin/ paths.
//
//   StandinProcess account(VIRETA_ACCOUNT_STANDIN);
//   account.script({{"path", "/health"}, {"responses", ...}});
//   Json log = account.log();  // every request received, oldest first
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
    // The port is the first line; reading up to it also waits until the stand-in listens.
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

}  // namespace vireta::testing
