#include "updater/internal/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "lib/temp_names.h"
#include "updater/internal/download.h"

namespace vireta::updater {

namespace {

using Clock = std::chrono::system_clock;

// Process start times are read to about a second; a file written in the
// first instants of its process must not look older than it.
constexpr std::chrono::seconds kStartSlack{5};

// The descriptor closes when this goes.
struct Dir {
  int fd = -1;
  ~Dir() {
    if (fd >= 0) ::close(fd);
  }
};

std::vector<std::string> names_in(int folder) {
  std::vector<std::string> names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

Clock::time_point modified(const struct stat& st) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

bool stale(std::uint64_t pid, const struct stat& st, const ProcessStarted& started) {
  const auto start = started(pid);
  return !start || modified(st) < *start - kStartSlack;
}

// The executable's folder: our temporary copies of a new executable.
std::size_t remove_install_copies(const std::filesystem::path& folder, const ProcessStarted& started) {
  Dir dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return 0;
  std::size_t removed = 0;
  for (const auto& name : names_in(dir.fd)) {
    const auto pid = own_temp_pid(name);
    struct stat st {};
    if (!pid || ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (stale(*pid, st, started) && ::unlinkat(dir.fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// The temporary folder: our private download folders, with the package in them.
std::size_t remove_download_folders(const std::filesystem::path& root, const ProcessStarted& started) {
  Dir dir{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return 0;
  std::size_t removed = 0;
  for (const auto& name : names_in(dir.fd)) {
    const auto pid = download_folder_pid(name);
    struct stat st {};
    if (!pid || ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || !stale(*pid, st, started))
      continue;
    Dir folder{::openat(dir.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0) continue;
    // Only what a download makes: the package file, or nothing yet.
    const auto inside = names_in(folder.fd);
    struct stat package {};
    if (inside.size() > 1 || (inside.size() == 1 && inside[0] != kPackageFileName)) continue;
    if (!inside.empty() && (::fstatat(folder.fd, kPackageFileName, &package, AT_SYMLINK_NOFOLLOW) != 0 ||
                            !S_ISREG(package.st_mode) || ::unlinkat(folder.fd, kPackageFileName, 0) != 0))
      continue;
    if (::unlinkat(dir.fd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

}  // namespace

std::optional<std::uint64_t> download_folder_pid(std::string_view name) {
  if (!name.starts_with(kDownloadFolderPrefix)) return std::nullopt;
  name.remove_prefix(kDownloadFolderPrefix.size());
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 20) return std::nullopt;
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dot, pid);
  if (error != std::errc() || end != name.data() + dot || pid == 0) return std::nullopt;
  const std::string_view random = name.substr(dot + 1);
  const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (random.size() != 6 || !std::all_of(random.begin(), random.end(), alnum)) return std::nullopt;
  return pid;
}

std::size_t remove_update_leftovers(const std::filesystem::path& executable_folder,
                                    const std::filesystem::path& temp_root, const ProcessStarted& started) {
  return remove_install_copies(executable_folder, started) + remove_download_folders(temp_root, started);
}

}  // namespace vireta::updater
