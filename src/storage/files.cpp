#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "storage/internal/files.h"
#include "storage/storage.h"

namespace vireta {

namespace storage {

namespace {

std::atomic<std::uint64_t> temp_name_counter{0};

// A temporary name can only be taken by a leftover of an earlier process with
// the same pid; a few more counter values step past it.
constexpr int kTempAttempts = 16;

}  // namespace

Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

Result<void> Fd::close() {
  const int f = fd;
  fd = -1;
  if (::close(f) != 0 && errno != EINTR) return fail(errno_text(errno));
  return {};
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t counter) {
  std::string name = ".";
  name += target_name;
  name += "." + std::to_string(pid) + "." + std::to_string(counter) + ".tmp";
  return name;
}

std::filesystem::path next_temp_path(const std::filesystem::path& target) {
  const std::uint64_t counter = temp_name_counter.fetch_add(1, std::memory_order_relaxed);
  return target.parent_path() /
         temp_file_name(target.filename().native(), static_cast<std::uint64_t>(::getpid()), counter);
}

tl::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO in place of the file must not hang the worker.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return tl::unexpected(ReadFailure{errno, errno_text(errno)});
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return tl::unexpected(ReadFailure{errno, errno_text(errno)});
  if (S_ISDIR(st.st_mode)) return tl::unexpected(ReadFailure{EISDIR, errno_text(EISDIR)});
  if (!S_ISREG(st.st_mode)) return tl::unexpected(ReadFailure{EINVAL, "no es un archivo común"});
  std::string bytes;
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(ReadFailure{errno, errno_text(errno)});
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return fail(errno_text(errno));
  if (::fsync(dir.fd) != 0 && errno != EINVAL) return fail(errno_text(errno));
  return dir.close();
}

Result<void> write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> atomic_write_with(const std::filesystem::path& path,
                               const std::function<Result<void>(const ChunkWriter&)>& produce,
                               std::optional<unsigned> mode) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(ec.message());
  }

  std::filesystem::path temp;
  Fd file;
  for (int attempt = 0; attempt < kTempAttempts && file.fd < 0; ++attempt) {
    temp = next_temp_path(path);
    file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return fail(errno_text(errno));

  const ChunkWriter write = [&file](std::string_view piece) { return write_all(file.fd, piece); };
  auto written = produce(write);
  if (written && mode && ::fchmod(file.fd, static_cast<mode_t>(*mode)) != 0) written = fail(errno_text(errno));
  if (written && ::fsync(file.fd) != 0) written = fail(errno_text(errno));
  if (written) written = file.close();
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  return sync_folder(folder);
}

}  // namespace storage

Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes) {
  return storage::atomic_write_with(path, [bytes](const storage::ChunkWriter& write) { return write(bytes); });
}

}  // namespace vireta
