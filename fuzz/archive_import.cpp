// A project archive as the import reads it: the bytes become a .vireta file
// and are unpacked into a fresh folder, which is removed again after each run.
// Limits are small so that bombs end quickly; the import's own code paths are
// the same at any size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/internal/archive.h"
#include "storage/internal/folder.h"

namespace {

struct Place {
  std::filesystem::path root_path;
  std::optional<vireta::storage::Folder> root;
  int archive_fd = -1;
  std::string archive_path;
};

Place& place() {
  static Place p = [] {
    Place out;
    // tmpfs: the import flushes every file it writes.
    char pattern[] = "/dev/shm/vireta-fuzz-import-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    out.root_path = pattern;
    auto root = vireta::storage::Folder::open_root(out.root_path, vireta::storage::Create::no);
    if (!root) std::abort();
    out.root.emplace(std::move(*root));
    out.archive_fd = ::memfd_create("archive.vireta", 0);
    if (out.archive_fd < 0) std::abort();
    out.archive_path = "/proc/self/fd/" + std::to_string(out.archive_fd);
    std::atexit([] { std::filesystem::remove_all(place().root_path); });
    return out;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Place& p = place();
  if (::ftruncate(p.archive_fd, 0) != 0 || ::pwrite(p.archive_fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  vireta::ArchiveLimits limits;
  limits.entries = 64;
  limits.project_json = 64 << 10;
  limits.file = 256 << 10;
  limits.total = 1 << 20;
  const auto free_space = [](const std::filesystem::path&) -> vireta::Result<std::uint64_t> {
    return std::uint64_t{512} << 10;
  };
  auto imported = vireta::storage::import_project_archive(p.archive_path, *p.root, "p", limits, free_space);
  if (imported) (void)imported->dump();
  // A successful import leaves its folder; the next run needs the name free.
  (void)vireta::storage::remove_tree_at(*p.root, "p");
  return 0;
}
