#include "lib/runtime.h"

#include <asio/post.hpp>
#include <cstdio>
#include <exception>

namespace vireta {

namespace {

// Exceptions stop at the dispatcher; anything that still escapes a task must
// not end the process.
void run_guarded(const std::function<void()>& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vireta: tarea interrumpida: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vireta: tarea interrumpida\n");
  }
}

}  // namespace

Runtime::Runtime(unsigned task_workers, unsigned blocking_workers)
    : guard_(asio::make_work_guard(io_)), blocking_(blocking_workers) {
  if (task_workers == 0) task_workers = std::max(4u, std::thread::hardware_concurrency());
  workers_.reserve(task_workers);
  for (unsigned i = 0; i < task_workers; ++i) {
    workers_.emplace_back([this] {
      for (;;) {
        try {
          io_.run();
          return;
        } catch (...) {
          // A handler threw past its own guard: keep the worker alive.
        }
      }
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::post(std::function<void()> task) {
  asio::post(io_, [task = std::move(task)] { run_guarded(task); });
}

void Runtime::blocking(std::function<void()> work) {
  asio::post(blocking_, [work = std::move(work)] { run_guarded(work); });
}

void Runtime::stop() {
  if (!guard_) return;
  guard_.reset();
  io_.stop();
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
  blocking_.stop();
  blocking_.join();
}

}  // namespace vireta
