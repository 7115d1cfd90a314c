#include "lib/exit_handshake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vireta {

ExitHandshake::ExitHandshake(ShellControl& shell, std::chrono::milliseconds watchdog, std::chrono::milliseconds hold,
                             std::chrono::milliseconds held_limit)
    : shell_(shell), watchdog_delay_(watchdog), hold_(hold), held_limit_(held_limit) {}

ExitHandshake::~ExitHandshake() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

bool ExitHandshake::on_close_requested() {
  if (exit_requested_.load()) return true;
  announce_close();
  return false;
}

bool ExitHandshake::on_exit_requested(std::optional<int> code) {
  if (code || exit_requested_.load()) return true;
  announce_close();
  return false;
}

void ExitHandshake::app_exit() {
  exit_requested_.store(true);
  shell_.request_exit(0);
}

void ExitHandshake::hold() {
  if (!close_handled_.load() || exit_requested_.load()) return;
  {
    std::lock_guard lock(mutex_);
    deadline_ = std::max(deadline_, std::min(Clock::now() + hold_, last_));
  }
  wake_.notify_all();
}

void ExitHandshake::announce_close() {
  if (close_handled_.exchange(true)) return;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    deadline_ = now + watchdog_delay_;
    last_ = std::max(deadline_, now + held_limit_);
  }
  try {
    shell_.emit("app-close-requested", nullptr);
  } catch (...) {
    // A page that cannot be told is covered by the watchdog.
  }
  try {
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // A hold moves the deadline while the watchdog waits on it.
      while (!stopping_ && Clock::now() < deadline_) wake_.wait_until(lock, deadline_);
      if (stopping_) return;
      lock.unlock();
      std::fputs("vireta: la página no respondió al pedido de cierre; se cierra sin esperarla\n", stderr);
      exit_requested_.store(true);
      shell_.request_exit(0);
    });
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace vireta
