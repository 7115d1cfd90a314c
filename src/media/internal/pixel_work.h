// CPU work on pictures spread over the machine's cores, and a bound on the
// pixels held at once by the picture commands.
//
//   parallel_rows(height, [&](size_t y0, size_t y1) { ... rows y0..y1-1 ... });
//   auto hold = PixelBudget::shared().take(bytes);   // waits its turn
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
#include <optional>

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
    // Moves up to `bytes` of this hold into a hold of their own: a part of the
    // work that outlives the rest (a decoded picture kept for later calls).
    [[nodiscard]] Hold split(std::size_t bytes);
    [[nodiscard]] std::size_t bytes() const { return budget_ ? bytes_ : 0; }

   private:
    PixelBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Waits for room. While it waits, `reclaim` (when given) is asked to give
  // back what is held only for later (decoded pictures kept for the next call);
  // it answers whether it gave any.
  [[nodiscard]] Hold take(std::size_t bytes, const std::function<bool()>& reclaim = {});
  // Takes at once if the share fits, or if nothing is held but the `own`
  // bytes that the caller's work already holds (the picture it works on):
  // then it runs alone with them. Nothing otherwise.
  [[nodiscard]] std::optional<Hold> try_take(std::size_t bytes, std::size_t own = 0);
  // Waits until some of the budget is given back, or a short while: a caller
  // that waits on anything else (a cancel) asks again after it.
  void wait_for_room();
  [[nodiscard]] std::size_t in_use() const;
  // How many calls wait for room now.
  [[nodiscard]] std::size_t waiting() const;

 private:
  friend class Hold;
  bool fits_locked(std::size_t want, std::size_t own) const;
  void give_back(std::size_t bytes);
  const std::size_t total_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t used_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace vireta::media
