/*
 * Reads /proc to date processes and compares those dates with file times. process_started takes
 * the state and starttime from /proc/<pid>/stat and adds the ticks to the boot time from
 * /proc/stat; left_behind compares the file's mtime with that start through the passed function,
 * so tests can replace it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/processes.h"

namespace vireta {

namespace {

// Reads the whole file, binary, in one piece.
std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The boot time in seconds since the epoch ("btime" of /proc/stat).
std::optional<long long> boot_time() {
  std::ifstream in("/proc/stat");
  for (std::string key; in >> key;) {
    if (key == "btime") {
      long long seconds = 0;
      if (in >> seconds) return seconds;
      return std::nullopt;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> process_started(std::uint64_t pid) {
  if (pid == 0) return std::nullopt;
  const std::string dir = "/proc/" + std::to_string(pid);

  // Fields after the name, which is in parentheses and may hold anything:
  // state is the 3rd field of the line, starttime (clock ticks after boot) the 22nd.
  const auto stat = read_text(dir + "/stat");
  if (!stat) return std::nullopt;
  // The last ')' ends the name even when the name holds ')' itself, as in "(a) b)".
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string state;
  fields >> state;
  // Z is a zombie and X a dead process; both count as gone.
  if (!fields || state == "Z" || state == "X") return std::nullopt;
  std::string skipped;
  // Reads and drops fields 4 to 21, so the next read is the 22nd, starttime.
  for (int field = 4; field < 22 && fields >> skipped; ++field) {
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;

  const auto boot = boot_time();
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (!boot || per_second <= 0) return std::nullopt;
  // Example: btime 1000000, 250 ticks and 100 ticks per second give 1000002.5 seconds after the
  // epoch.
  return std::chrono::system_clock::time_point(std::chrono::seconds(*boot)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::duration<double>(static_cast<double>(ticks) / static_cast<double>(per_second)));
}

bool left_behind(std::uint64_t pid, const struct stat& st, const ProcessStartedFn& started) {
  using Clock = std::chrono::system_clock;
  constexpr std::chrono::seconds kStartSlack{5};
  const auto start = started(pid);
  const auto modified = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // Example: start read at 100 s; mtime 96 s is within the 5 s slack and not left behind, 94 s is.
  // A pid with no start is always left behind.
  return !start || modified < *start - kStartSlack;
}

FolderFd::~FolderFd() {
  if (fd >= 0) ::close(fd);
}

std::vector<std::string> folder_names(int folder) {
  std::vector<std::string> names;
  // Reopening "." gives fdopendir its own descriptor, so closedir never closes the caller's
  // `folder`.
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

}  // namespace vireta
