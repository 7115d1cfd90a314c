/*
 * Runs row ranges of one call across a process-wide thread pool, and caps pixel memory through a
 * shared byte budget. parallel_rows splits a count into chunks held in a Job, and the calling
 * thread and the pool threads pull chunks from it together. The caller then waits until every
 * index is done. PixelBudget hands out Hold objects for reserved bytes. take retries until
 * try_take succeeds, calling a reclaim function or sleeping in a polled wait, and Hold::release
 * returns the bytes and wakes the waiters.
 */
#include "media/internal/pixel_work.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace vireta::media {

namespace {

// One thread per core, started on first use and kept for the process.
class Pool {
 public:
  // The calling thread of parallel_rows counts as one lane, so only lanes_ - 1 threads are
  // started; with one core none are.
  Pool() : lanes_(std::max(1u, std::thread::hardware_concurrency())) {
    for (std::size_t i = 1; i < lanes_; ++i) threads_.emplace_back([this] { run(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  std::size_t lanes() const { return lanes_; }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        // After stop, queued tasks are still drained; a thread exits only once the queue is empty.
        if (stop_ && tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  const std::size_t lanes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

Pool& pool() {
  static Pool p;
  return p;
}

// The ranges of one call, taken by whoever is free: the caller and pool threads.
struct Job {
  std::function<void(std::size_t, std::size_t)> fn;
  std::size_t count = 0;
  std::size_t chunk = 1;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;

  void work() {
    for (;;) {
      const std::size_t begin = next.fetch_add(chunk);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + chunk);
      fn(begin, end);
      // fetch_add returns the earlier total, so only the range that brings done to count notifies.
      // Taking the mutex first keeps the notify from falling between the waiter's check and its
      // sleep.
      if (done.fetch_add(end - begin) + (end - begin) == count) {
        std::lock_guard lock(mutex);
        finished.notify_all();
      }
    }
  }
};

}  // namespace

std::size_t pixel_lanes() { return pool().lanes(); }

void parallel_rows(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn, std::size_t grain) {
  if (count == 0) return;
  const std::size_t lanes = pool().lanes();
  grain = std::max<std::size_t>(1, grain);
  if (lanes == 1 || count <= grain) return fn(0, count);
  // Held by shared_ptr because pool tasks can still call work after the caller has returned; those
  // calls find next past count and return at once.
  auto job = std::make_shared<Job>();
  job->fn = fn;
  job->count = count;
  // A few ranges per lane, so that a lane slowed by other work holds up little.
  job->chunk = std::max(grain, (count + lanes * 4 - 1) / (lanes * 4));
  // Example: count 1000, lanes 4, grain 8 gives chunk max(8, 63) = 63 and 16 ranges, so 3 tasks
  // are posted and the caller is the fourth taker.
  const std::size_t ranges = (count + job->chunk - 1) / job->chunk;
  for (std::size_t i = 1; i < std::min(lanes, ranges); ++i) pool().post([job] { job->work(); });
  job->work();
  std::unique_lock lock(job->mutex);
  // The caller returns only after every index has been processed, so fn and whatever it captures
  // by reference stay valid for all ranges.
  job->finished.wait(lock, [&] { return job->done.load() == count; });
}

PixelBudget& PixelBudget::shared() {
  // Four camera-sized pictures with their working copies.
  static PixelBudget budget(std::size_t{1} << 30);
  return budget;
}

void PixelBudget::Hold::release() {
  if (budget_) budget_->give_back(bytes_);
  // Clearing budget_ makes a second release do nothing.
  budget_ = nullptr;
}

PixelBudget::Hold PixelBudget::Hold::split(std::size_t bytes) {
  if (!budget_) return {};
  // Moves up to bytes of this hold into a new Hold on the same budget, leaving the total in use
  // unchanged. Splitting 300 from a 200-byte hold gives 200 and leaves 0.
  const std::size_t part = std::min(bytes, bytes_);
  bytes_ -= part;
  return Hold(budget_, part);
}

bool PixelBudget::fits_locked(std::size_t want, std::size_t own) const {
  // A request also passes when the bytes in use are at most own, so a caller whose own hold covers
  // everything in use is not kept waiting by it.
  return used_ + want <= total_ || used_ <= own;
}

PixelBudget::Hold PixelBudget::take(std::size_t bytes, const std::function<bool()>& reclaim) {
  for (;;) {
    if (auto hold = try_take(bytes)) return std::move(*hold);
    // A reclaim that returns true freed something, so the loop retries at once without waiting.
    if (!reclaim || !reclaim()) wait_for_room();
  }
}

std::optional<PixelBudget::Hold> PixelBudget::try_take(std::size_t bytes, std::size_t own) {
  std::lock_guard lock(mutex_);
  // A request larger than the whole budget is cut to total_, so it passes once nothing else is
  // held; the Hold then records only total_ bytes.
  const std::size_t want = std::min(bytes, total_);
  if (!fits_locked(want, own)) return std::nullopt;
  used_ += want;
  return Hold(this, want);
}

void PixelBudget::wait_for_room() {
  std::unique_lock lock(mutex_);
  // waiting_ counts the threads inside this wait, for waiting().
  ++waiting_;
  // Polled: a cancel, or a picture someone may give back, comes from elsewhere.
  room_.wait_for(lock, std::chrono::milliseconds(50));
  --waiting_;
}

std::size_t PixelBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::size_t PixelBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

void PixelBudget::give_back(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
  }
  room_.notify_all();
}

}  // namespace vireta::media
