// The async runtime the commands run on: a few task workers around one
// asio::io_context (tasks, timers, async I/O) and a separate pool for blocking
// work (HTTP transfers, child processes, RAW development), so that long
// transfers never starve quick storage commands.
//
//   runtime.post([] { ... });                          // a short task
//   runtime.blocking([reply] { reply(long_call()); });  // may block for minutes
//   auto timer = std::make_shared<asio::steady_timer>(runtime.io(), 2s);
//   timer->async_wait([timer, ...](auto) { ... });     // waits holding no thread
//
// Thread rules: every member may be called from any thread. `stop` ends the
// workers; work not started by then is dropped.
#pragma once

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vireta {

class Runtime {
 public:
  explicit Runtime(unsigned task_workers = 0, unsigned blocking_workers = 64);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  void post(std::function<void()> task);
  void blocking(std::function<void()> work);
  void stop();

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  std::vector<std::thread> workers_;
  asio::thread_pool blocking_;
};

}  // namespace vireta
