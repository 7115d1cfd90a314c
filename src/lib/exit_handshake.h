// The exit handshake. The first close request (the window's close button,
// SIGINT/SIGTERM, or an exit request without a code) is held back: the page is
// sent `app-close-requested` so it can save, and a watchdog exits with code 0
// after 8 s if the page never calls `app_exit` (saying so on stderr). A page
// still keeping changes (a large record's save or copy) calls `app_close_hold`,
// which gives it 60 s from then (copying a large record into the page's database
// can block the page for tens of seconds on a loaded machine), never past 2 minutes after
// the close request. An exit request that carries a code (the relaunch) always
// goes through.
//
//   ExitHandshake exit(shell);                 // shell: emit + request_exit
//   if (!exit.on_close_requested()) return TRUE;   // GTK delete-event: hold
//   table.add_main("app_exit", [&](auto&) { exit.app_exit(); return Answer::null(); });
//   table.add_main("app_close_hold", [&](auto&) { exit.hold(); return Answer::null(); });
//
// Thread rules: the request handlers and `app_exit` run on the main thread;
// the watchdog is a thread owned (and joined) by this object.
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
};

inline constexpr std::chrono::milliseconds kCloseWatchdog{8000};
inline constexpr std::chrono::milliseconds kCloseHold{60000};
// However often the page holds the close, the process ends this long after the request.
inline constexpr std::chrono::milliseconds kCloseHeldLimit{120000};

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
  // The `app_close_hold` command: the watchdog waits the hold from now, up to the
  // held limit. Nothing before a close request or once the exit is under way.
  void hold();

  [[nodiscard]] bool close_handled() const { return close_handled_.load(); }
  [[nodiscard]] bool exit_requested() const { return exit_requested_.load(); }

 private:
  void announce_close();

  ShellControl& shell_;
  using Clock = std::chrono::steady_clock;

  const std::chrono::milliseconds watchdog_delay_;
  const std::chrono::milliseconds hold_;
  const std::chrono::milliseconds held_limit_;
  std::atomic<bool> close_handled_{false};
  std::atomic<bool> exit_requested_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;       // guarded by mutex_
  Clock::time_point deadline_;  // guarded by mutex_: when the watchdog fires
  Clock::time_point last_;      // guarded by mutex_: the latest a hold may move it to
  std::thread watchdog_;
};

}  // namespace vireta
