#include "updater/internal/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/temp_names.h"
#include "lib/text.h"

namespace vireta::updater {

namespace fs = std::filesystem;

namespace {

// The descriptor closes when this goes unless `close` already did.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Result<void> close() {
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0 && errno != EINTR) return fail(errno_text(errno));
    return {};
  }
};

Result<void> copy_from(int from, int to) {
  std::vector<char> chunk(1 << 16);
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(from, chunk.data(), chunk.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return {};
    offset += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, chunk.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(errno_text(errno));
      }
      done += w;
    }
  }
}

}  // namespace

Result<void> install_executable(int package_fd, const fs::path& target) {
  const fs::path folder = target.parent_path();
  const std::string prefix = "No se pudo instalar la actualización en " + target.string() + ": ";
  fs::path temp;
  Fd file;
  for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
    // A name a later start recognises if this process is killed mid-copy.
    temp = folder / own_temp_name(target.filename().native());
    file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return fail(prefix + errno_text(errno));

  auto done = copy_from(package_fd, file.fd);
  // The mode is set explicitly: the umask must not decide whether it runs.
  if (done && ::fchmod(file.fd, 0755) != 0) done = fail(errno_text(errno));
  if (done && ::fsync(file.fd) != 0) done = fail(errno_text(errno));
  if (done) done = file.close();
  if (done && ::rename(temp.c_str(), target.c_str()) != 0) done = fail(errno_text(errno));
  if (!done) {
    ::unlink(temp.c_str());
    return fail(prefix + done.error());
  }
  // The rename itself must survive a power cut, or the old version comes back.
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
  return {};
}

Result<fs::path> running_executable() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("No se pudo saber dónde está el ejecutable: " + ec.message());
  return path;
}

}  // namespace vireta::updater
