// Memory for large buffers: request and answer bodies, the trees and texts of
// large projects. Blocks of 4 MiB and more are mapped on their own and advised
// to use huge pages: on these machines a fresh 4 KiB page costs about 14 µs
// to fault in, so filling 50 MiB of fresh small pages costs about 180 ms,
// against a few milliseconds with 2 MiB pages. A few freed blocks are kept for
// the next buffer of the same size (a project saved again, the next picture of
// an import), so their pages need not be faulted in and cleared again; the
// system may take their memory back whenever it needs it. Smaller blocks come
// from the ordinary heap, where they are usually warm already.
//
//   std::vector<std::uint8_t, LargeAllocator<std::uint8_t>> body;
//   body.reserve(content_length);   // one mapping, faulted 2 MiB at a time
//
// The advice is per mapping, so nothing changes for the rest of the process.
// Thread rules: any thread.
#pragma once

#include <cstddef>

namespace vireta {

inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// Throws std::bad_alloc when the memory cannot be had. A reused block holds
// whatever it held before, as any allocator's memory may.
void* allocate_large(std::size_t bytes);
// `bytes` is the size the block was allocated with.
void free_large(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_large(p, n * sizeof(T)); }
  friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

}  // namespace vireta
