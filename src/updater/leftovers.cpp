/*
 * Removes what killed updates left: install copies beside the executable and private download
 * folders in the temporary folder. Each scan opens its folder once and resolves every entry
 * relative to that descriptor with the *at calls. Each scan recognises names by their embedded
 * pid, checks the type without following links, and asks `left_behind` with the pid, the stat and
 * `started`. Entries that fail any check are skipped silently, and the two scans' counts are
 * summed.
 */
#include "updater/internal/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "lib/temp_names.h"
#include "platform/processes.h"
#include "updater/internal/download.h"

namespace vireta::updater {

namespace {

// The executable's folder: our temporary copies of a new executable.
std::size_t remove_install_copies(const std::filesystem::path& folder, const ProcessStarted& started) {
  // The entries checked and the entries removed are resolved in the same opened folder. If the
  // folder can't be opened, nothing is removed.
  FolderFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return 0;
  std::size_t removed = 0;
  for (const auto& name : folder_names(dir.fd)) {
    const auto pid = own_temp_pid(name);
    struct stat st {};
    // Skips foreign names, entries that vanished, links, and anything that is not a regular file.
    if (!pid || ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (left_behind(*pid, st, started) && ::unlinkat(dir.fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// The temporary folder: our private download folders, with the package in them.
std::size_t remove_download_folders(const std::filesystem::path& root, const ProcessStarted& started) {
  FolderFd dir{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return 0;
  std::size_t removed = 0;
  for (const auto& name : folder_names(dir.fd)) {
    const auto pid = download_folder_pid(name);
    struct stat st {};
    // A download folder must also be a real directory owned by the effective user.
    if (!pid || ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || !left_behind(*pid, st, started))
      continue;
    FolderFd folder{::openat(dir.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0) continue;
    // Only what a download makes: the package file, or nothing yet.
    const auto inside = folder_names(folder.fd);
    struct stat package {};
    // A folder holding "package" and anything else, or only some other name, is kept. An empty
    // folder or one holding just the package qualifies.
    if (inside.size() > 1 || (inside.size() == 1 && inside[0] != kPackageFileName)) continue;
    // The package goes first because AT_REMOVEDIR removes only an empty folder. A package that is
    // not a regular file, or can't be unlinked, keeps its folder.
    if (!inside.empty() && (::fstatat(folder.fd, kPackageFileName, &package, AT_SYMLINK_NOFOLLOW) != 0 ||
                            !S_ISREG(package.st_mode) || ::unlinkat(folder.fd, kPackageFileName, 0) != 0))
      continue;
    if (::unlinkat(dir.fd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

}  // namespace

// For example, "vireta-update.4242.aB3xY9" gives 4242. A uint64 has at most 20 digits, pid 0 is
// refused, and "vireta-update.4242.aB3xY9.old" fails because the tail must be exactly six letters
// or digits.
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
