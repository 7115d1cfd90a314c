/*
 * Gives blocks of 4 MiB or more their own anonymous mapping, aligned to 2 MiB and hinted for huge
 * pages, and smaller ones operator new. free_large must get the same byte count that was
 * allocated, since that count alone picks the path and the size to unmap.
 */
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "storage/internal/json_spans.h"

namespace vireta::storage {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Rounds up to whole 2 MiB pages: 5 MiB maps 6 MiB.
std::size_t mapped_size(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  // Huge pages need a 2 MiB aligned range: map one page more, trim the ends.
  const std::size_t size = mapped_size(bytes);
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  // If the mapping starts 1 MiB past a boundary, the 1 MiB head is unmapped and the tail is 2 - 1
  // = 1 MiB; a mapping already aligned keeps no head and drops a whole 2 MiB tail.
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const std::size_t tail = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint; without it, 4 KiB pages
#endif
  return reinterpret_cast<void*>(aligned);
}

void free_large(void* block, std::size_t bytes) {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, mapped_size(bytes));
}

}  // namespace vireta::storage
