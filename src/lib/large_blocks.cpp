#include "lib/large_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace vireta {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Freed blocks kept for reuse, at most this much in all; the oldest go first.
constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

std::size_t mapped_size(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

struct Kept {
  void* block;
  std::size_t size;  // mapped
};

class KeptBlocks {
 public:
  void* take(std::size_t size) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(kept_.rbegin(), kept_.rend(), [size](const Kept& k) { return k.size == size; });
    if (it == kept_.rend()) return nullptr;
    void* block = it->block;
    total_ -= size;
    kept_.erase(std::next(it).base());
    return block;
  }

  // False when the block is not kept and must be unmapped.
  bool keep(void* block, std::size_t size) {
    if (size > kKeptBytes / 2) return false;
#ifdef MADV_FREE
    // The system may reclaim the pages at any time instead of swapping them;
    // until it does, the next user finds them in place.
    if (::madvise(block, size, MADV_FREE) != 0) return false;
#else
    return false;
#endif
    std::vector<Kept> dropped;
    {
      std::lock_guard lock(mutex_);
      kept_.push_back({block, size});
      total_ += size;
      while (total_ > kKeptBytes) {
        dropped.push_back(kept_.front());
        total_ -= kept_.front().size;
        kept_.erase(kept_.begin());
      }
    }
    for (const Kept& k : dropped) ::munmap(k.block, k.size);
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Kept> kept_;  // guarded by mutex_; oldest first
  std::size_t total_ = 0;   // guarded by mutex_
};

KeptBlocks& kept_blocks() {
  static auto* blocks = new KeptBlocks;  // never destroyed: buffers may be freed during exit
  return *blocks;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const std::size_t size = mapped_size(bytes);
  if (void* block = kept_blocks().take(size)) return block;
  // Huge pages need a 2 MiB aligned range: map one page more, trim the ends.
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const std::size_t tail = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint; without it, 4 KiB pages
#endif
  return reinterpret_cast<void*>(aligned);
}

void free_large(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  const std::size_t size = mapped_size(bytes);
  if (!kept_blocks().keep(block, size)) ::munmap(block, size);
}

}  // namespace vireta
