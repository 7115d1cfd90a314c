// CPU work on pictures spread over the machine's cores, and a bound on the
// pixels held at once by the picture commands.
//
//   parallel_rows(height, [&](size_t y0, size_t y1) { ... rows y0..y1-1 ... });
//   auto hold = PixelBudget::shared().take(bytes, cancelled);   // waits its turn
//
// Thread rules: both may be used from any thread. `parallel_rows` runs on a
// pool of one thread per core shared by every caller; the calling thread works
// too, so a call never waits on a pool that other calls keep busy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace vireta::media {

// Calls `fn` on disjoint ranges covering 0..count-1, in parallel; returns when
// all are done. Ranges are at least `grain` long.
void parallel_rows(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn, std::size_t grain = 16);

// The number of threads `parallel_rows` may use at once (cores, at least 1).
[[nodiscard]] std::size_t pixel_lanes();

// Bytes of pictures that the pixel commands hold at once; a call waits until
// its share fits. One picture larger than the whole budget runs alone.
class PixelBudget {
 public:
  explicit PixelBudget(std::size_t bytes) : total_(bytes) {}
  static PixelBudget& shared();

  class Hold {
   public:
    Hold() = default;
    Hold(PixelBudget* b, std::size_t n) : budget_(b), bytes_(n) {}
    Hold(Hold&& o) noexcept : budget_(o.budget_), bytes_(o.bytes_) { o.budget_ = nullptr; }
    Hold& operator=(Hold&& o) noexcept {
      release();
      budget_ = o.budget_;
      bytes_ = o.bytes_;
      o.budget_ = nullptr;
      return *this;
    }
    ~Hold() { release(); }
    void release();

   private:
    PixelBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Waits for room; gives an empty hold (and takes nothing) once `cancelled` is set.
  [[nodiscard]] Hold take(std::size_t bytes, const std::atomic<bool>* cancelled = nullptr);
  [[nodiscard]] std::size_t in_use() const;

 private:
  friend class Hold;
  void give_back(std::size_t bytes);
  const std::size_t total_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t used_ = 0;
};

}  // namespace vireta::media
