// The exit handshake. The first close request (the window's close button,
// SIGINT/SIGTERM, or an exit request without a code) is held back: the page is
// sent `app-close-requested` so it can save, and a watchdog exits with code 0
// once the page has been responsive and silent for 8 s without calling
// `app_exit` (saying so on stderr). Time the page is busy does not count: a
// large record keeps the page's main thread busy for as long as its size
// takes, and cutting it there loses the edit. A page still keeping changes
// calls `app_close_hold`, which gives it 60 s of responsive time from then.
// Whatever the page does, the process ends 10 minutes after the request, so
// a hung page still ends. An exit request that carries a code (the relaunch)
// always goes through.
//
//   ExitHandshake exit(shell);                 // shell: emit + request_exit
//   if (!exit.on_close_requested()) return TRUE;   // GTK delete-event: hold
//   exit.page_busy(true);                      // the shell's ping went unanswered
//   table.add_main("app_exit", [&](auto&) { exit.app_exit(); return Answer::null(); });
//   table.add_main("app_close_hold", [&](auto&) { exit.hold(); return Answer::null(); });
//
// Thread rules: every call may come from any thread; the shell's calls come
// from this object's watchdog thread (request_exit) or the caller's. The
// watchdog is a thread owned (and joined) by this object.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <thread>

namespace vireta {

// What the handshake needs of the shell.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // Sends an event to every page.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Posts an exit request with this code to the event loop; must be callable
  // from any thread, and ends the process at once if it cannot be posted.
  virtual void request_exit(int code) = 0;
  // The close waits for the page to keep its changes: the user is told so where
  // the shell can (the window draws it itself, the page may be too busy to).
  // Called at most once, from any thread.
  virtual void say_close_waits() {}
};

inline constexpr std::chrono::milliseconds kCloseWatchdog{8000};
inline constexpr std::chrono::milliseconds kCloseHold{60000};
// However long the page works or holds the close, the process ends this long after the request.
inline constexpr std::chrono::milliseconds kCloseHeldLimit{600000};

class ExitHandshake {
 public:
  explicit ExitHandshake(ShellControl& shell, std::chrono::milliseconds watchdog = kCloseWatchdog,
                         std::chrono::milliseconds hold = kCloseHold,
                         std::chrono::milliseconds held_limit = kCloseHeldLimit);
  ~ExitHandshake();
  ExitHandshake(const ExitHandshake&) = delete;
  ExitHandshake& operator=(const ExitHandshake&) = delete;

  // A window's close request. True: let it through; false: held back.
  [[nodiscard]] bool on_close_requested();
  // An exit request of the event loop. True: let it through.
  [[nodiscard]] bool on_exit_requested(std::optional<int> code);
  // The `app_exit` command.
  void app_exit();
  // The `app_close_hold` command: the page has the hold's responsive time from
  // now (never less than it had). Nothing before a close request or once the exit is under way.
  void hold();
  // The shell's word on the page: busy while it does not answer (its main thread
  // works). Busy time does not count towards the watchdog; the limit still holds.
  void page_busy(bool busy);

  [[nodiscard]] bool close_handled() const { return close_handled_.load(); }
  [[nodiscard]] bool exit_requested() const { return exit_requested_.load(); }

 private:
  void announce_close();
  void say_waits();
  // The responsive time the page has left at `now`; mutex_ held.
  [[nodiscard]] std::chrono::nanoseconds left_at(std::chrono::steady_clock::time_point now) const;

  ShellControl& shell_;
  using Clock = std::chrono::steady_clock;

  const std::chrono::milliseconds watchdog_delay_;
  const std::chrono::milliseconds hold_;
  const std::chrono::milliseconds held_limit_;
  std::atomic<bool> close_handled_{false};
  std::atomic<bool> exit_requested_{false};
  std::atomic<bool> said_waits_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_:
  bool stopping_ = false;
  bool busy_ = false;
  std::chrono::nanoseconds left_{};  // responsive time the page had when counting_from_ was set
  Clock::time_point counting_from_;  // since when responsive time is counted (while not busy_)
  Clock::time_point last_;           // the limit: the process ends then, whatever the page does
  std::thread watchdog_;
};

}  // namespace vireta
