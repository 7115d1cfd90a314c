// Runs the built executable in serve mode for integration tests: a private
// HOME and XDG folders, the printed address read from its output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/condition_budget.h"

namespace vireta::testing {

class AppProcess {
 public:
  explicit AppProcess(std::vector<std::string> args = {"--serve", "--port", "0"},
                      std::vector<std::string> extra_env = {}) {
    char tmpl[] = "/tmp/vireta-it-XXXXXX";
    home_ = mkdtemp(tmpl);
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // A group of its own, so a relaunched instance goes with it at the end.
      setpgid(0, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
      for (const auto& kv : extra_env) putenv(strdup(kv.c_str()));
      std::vector<char*> argv{const_cast<char*>(exe().c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~AppProcess() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      if (!exited_) waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  static const std::string& exe() {
    static const std::string path = std::getenv("VIRETA_EXE") ? std::getenv("VIRETA_EXE") : VIRETA_EXE_PATH;
    return path;
  }

  // Reads output until the address line appears (or the process ends).
  bool wait_for_address(std::chrono::milliseconds limit = kConditionBudget) {
    const std::regex re(R"(http://127\.0\.0\.1:(\d+)/#t=([0-9a-f]{64}))");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::smatch m;
      if (std::regex_search(output_, m, re)) {
        port = std::stoi(m[1]);
        token = m[2];
        return true;
      }
      if (!read_some(100)) return false;
    }
    return false;
  }

  // Waits for the exit; nullopt on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Read what is there, not up to the end: a relaunched instance keeps the output open.
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, 10) > 0 && read_some(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      read_some(20);
    }
    return std::nullopt;
  }

  // Reads output until `done` holds for it, the output ends or `limit` passes.
  template <class Done>
  bool wait_for_output(Done done, std::chrono::milliseconds limit = kConditionBudget) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(output_)) {
      if (std::chrono::steady_clock::now() >= deadline || !read_some(100)) return done(output_);
    }
    return true;
  }

  void signal(int sig) { kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  const std::filesystem::path& home() const { return home_; }

  int port = 0;
  std::string token;

 private:
  bool read_some(int timeout_ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  std::filesystem::path home_;
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string output_;
};

}  // namespace vireta::testing
