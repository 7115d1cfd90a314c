/*
 * Holds back the first close, tells the page, and runs one watchdog thread that calls request_exit
 * once the page's responsive time or the overall limit runs out. Busy time and holds change left_
 * and counting_from_ under mutex_ and notify wake_, so the watchdog works out its deadline again.
 * Atomic exchanges make the announcement and the notice to the user happen once, and
 * exit_requested_ lets later close and exit requests through.
 */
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
    // The flag is set under the mutex because the watchdog checks it only while holding the mutex,
    // so it cannot miss the wake-up and wait on.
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
  // This is set before request_exit so that the exit request it posts passes on_exit_requested
  // instead of being held back again.
  exit_requested_.store(true);
  shell_.request_exit(0);
}

std::chrono::nanoseconds ExitHandshake::left_at(Clock::time_point now) const {
  // While busy, the time left is frozen; otherwise, for example, 5 s left counted from 2 s ago
  // gives 3 s.
  return busy_ ? left_ : left_ - (now - counting_from_);
}

void ExitHandshake::hold() {
  if (!close_handled_.load() || exit_requested_.load()) return;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Raises the time left but never lowers it: 20 s left becomes 60 s, while 90 s left stays 90
    // s.
    left_ = std::max(left_at(now), std::chrono::nanoseconds(hold_));
    counting_from_ = now;
  }
  wake_.notify_all();
  say_waits();
}

void ExitHandshake::page_busy(bool busy) {
  {
    std::lock_guard lock(mutex_);
    if (busy == busy_) return;
    const auto now = Clock::now();
    left_ = left_at(now);
    counting_from_ = now;
    busy_ = busy;
  }
  wake_.notify_all();
  if (busy && close_handled_.load() && !exit_requested_.load()) say_waits();
}

void ExitHandshake::say_waits() {
  if (said_waits_.exchange(true)) return;
  try {
    shell_.say_close_waits();
  } catch (...) {
    // Only words: the close goes on without them.
  }
}

void ExitHandshake::announce_close() {
  // Only the first close creates the watchdog; assigning a second thread to a joinable watchdog_
  // would terminate the process.
  if (close_handled_.exchange(true)) return;
  bool busy = false;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    left_ = watchdog_delay_;
    counting_from_ = now;
    last_ = now + std::max(watchdog_delay_, held_limit_);
    busy = busy_;
  }
  if (busy) say_waits();
  try {
    shell_.emit("app-close-requested", nullptr);
  } catch (...) {
    // A page that cannot be told is covered by the watchdog.
  }
  try {
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // Busy time, holds and the page's answers move the deadline while the watchdog waits on it.
      bool at_limit = false;
      for (;;) {
        if (stopping_) return;
        const auto now = Clock::now();
        at_limit = now >= last_;
        if (at_limit || (!busy_ && left_at(now) <= std::chrono::nanoseconds::zero())) break;
        // While busy, only the limit bounds the wait; page_busy and hold notify wake_ so the
        // deadline is worked out again.
        const auto until = busy_ ? last_ : std::min(last_, counting_from_ + left_);
        wake_.wait_until(lock, until);
      }
      lock.unlock();
      std::fputs(at_limit
                     ? "vireta: la página siguió sin terminar de guardar hasta el límite; se cierra sin esperarla\n"
                     : "vireta: la página no respondió al pedido de cierre; se cierra sin esperarla\n",
                 stderr);
      exit_requested_.store(true);
      shell_.request_exit(0);
    });
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace vireta
