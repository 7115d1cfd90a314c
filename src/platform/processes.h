// What the system says about other processes, for telling a temporary file
// of a live write apart from one that a killed process left behind.
//
//   if (auto started = process_started(pid); !started || *started > written) ...  // left behind
//
// Thread rules: callable from any thread; every call reads the system afresh.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vireta {

// When process `pid` started, if it is alive (not a zombie); nullopt otherwise.
// Whatever program it runs: a second Vireta may run from an executable of
// another name, and only a process that is gone makes its files stale. The
// time is accurate to about a second.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> process_started(std::uint64_t pid);

// process_started, or a stand-in of a test.
using ProcessStartedFn = std::function<std::optional<std::chrono::system_clock::time_point>(std::uint64_t pid)>;

// Whether a file that process `pid` wrote (`st` its lstat) was left behind:
// the process is gone, or started after the file was written (the pid was
// taken again). Start times are read to about a second, so a file written in
// the first instants of its process does not look older than it.
[[nodiscard]] bool left_behind(std::uint64_t pid, const struct stat& st, const ProcessStartedFn& started);

// A folder descriptor that closes when this goes.
struct FolderFd {
  int fd = -1;
  FolderFd() = default;
  explicit FolderFd(int opened) : fd(opened) {}
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd();
};

// The names in the open folder `folder` ("." and ".." left out); none when
// it cannot be read.
[[nodiscard]] std::vector<std::string> folder_names(int folder);

}  // namespace vireta
