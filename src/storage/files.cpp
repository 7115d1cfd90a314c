/*
 * Low-level file helpers for storage: the Fd owner of a descriptor, errno texts with code prefixes
 * for write failures, temporary file naming, whole-file reads, full writes and atomic replacement.
 * A temporary name combines the target name, the process id and a process-wide atomic counter, so
 * concurrent writers in one process get distinct names. atomic_write_with opens or creates the
 * target's folder and removes stale own temporaries judged against the process start. It then
 * delegates to atomic_write_at with outside_temp_name.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "lib/temp_names.h"
#include "storage/internal/files.h"
#include "storage/internal/folder.h"
#include "storage/internal/leftovers.h"
#include "storage/storage.h"

namespace vireta {

namespace storage {

namespace {

// Shared by every thread; relaxed ordering is enough because each value only needs to be unique.
std::atomic<std::uint64_t> temp_name_counter{0};

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // The self check keeps a descriptor from being closed and then taken from itself.
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

Result<void> Fd::close() {
  // fd is cleared before closing, so the destructor never closes it again, even when close fails.
  // EINTR is not reported as a failure.
  const int f = fd;
  fd = -1;
  if (::close(f) != 0 && errno != EINTR) return fail(write_errno_text(errno));
  return {};
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string write_errno_text(int error) {
  std::string_view code;
  // Write failures get a code prefix a caller can match: ENOSPC yields "DISK_FULL: " followed by
  // the system text. Unlisted errors get the plain text.
  switch (error) {
    case ENOSPC:
    case EDQUOT: code = "DISK_FULL"; break;
    case EACCES:
    case EPERM:
    case EROFS: code = "NO_PERMISSION"; break;
    case EFBIG: code = "FILE_TOO_LARGE"; break;
    case ENOENT:
    case ENOTDIR: code = "NO_FOLDER"; break;
    default: return errno_text(error);
  }
  return std::string(code) + ": " + errno_text(error);
}

tl::unexpected<SysError> sys_error(int error) { return tl::unexpected(SysError{error, errno_text(error)}); }

std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t counter) {
  // Target "a.png", pid 42 and counter 7 give ".a.png.42.7.tmp", a hidden name in the same folder.
  std::string name = ".";
  name += target_name;
  name += "." + std::to_string(pid) + "." + std::to_string(counter) + ".tmp";
  return name;
}

std::string next_temp_name(std::string_view target_name) {
  const std::uint64_t counter = temp_name_counter.fetch_add(1, std::memory_order_relaxed);
  return temp_file_name(target_name, static_cast<std::uint64_t>(::getpid()), counter);
}

std::string outside_temp_name(std::string_view target_name) { return own_temp_name(target_name); }

SysResult<std::string> read_open_file(const Fd& file) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return sys_error(errno);
  // Only regular files are read; a directory reports EISDIR, and anything else reports EINVAL with
  // its own text.
  if (S_ISDIR(st.st_mode)) return sys_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return tl::unexpected(SysError{EINVAL, "no es un archivo común"});
  std::string bytes;
  // The fstat size only reserves space. Reading continues to end of file, so a file whose size
  // changes meanwhile is read as it actually is.
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_error(errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

SysResult<std::string> read_whole_file(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO in place of the file must not hang the worker.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return sys_error(errno);
  return read_open_file(file);
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  // Create::no: syncing never creates the folder.
  auto dir = Folder::open_root(folder, Create::no);
  if (!dir) return fail(dir.error().text);
  return sync_folder(*dir);
}

Result<void> write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // write may accept fewer bytes than asked, so the loop advances by what was written and retries
  // on EINTR.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(write_errno_text(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> atomic_write_with(const std::filesystem::path& path, const Producer& produce,
                               std::optional<unsigned> mode) {
  auto folder = Folder::open_root(path.parent_path(), Create::yes);
  if (!folder) return fail(write_errno_text(folder.error().error));
  // What killed writes left in this folder goes now that we write here again.
  remove_stale_own_temps(*folder, system_process_start());
  return atomic_write_at(*folder, path.filename().native(), produce, mode, outside_temp_name);
}

}  // namespace storage

Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes) {
  // The producer hands the whole view over as a single chunk.
  return storage::atomic_write_with(path, [bytes](const storage::ChunkWriter& write) { return write(bytes); });
}

}  // namespace vireta
