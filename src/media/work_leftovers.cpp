/*
 * Deletes temporary files and folders that earlier processes of this user left in a temp root.
 * Each name carries its creator's pid after a known prefix: work_temp_stem builds that start and
 * work_temp_pid parses it back. remove_work_leftovers keeps only entries owned by the effective
 * user whose pid and stat left_behind accepts. It unlinks raw files directly and removes working
 * folders through remove_folder.
 */
#include "media/internal/work_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/processes.h"

namespace vireta::media {

namespace {

// What a working folder holds directly (the picture, the mask, Python's
// output), never through a link; the folder goes only when that emptied it.
bool remove_folder(int parent, const std::string& name) {
  // O_NOFOLLOW makes a link standing in for the folder fail to open, so the link is not followed.
  FolderFd folder{::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (folder.fd < 0) return false;
  for (const auto& inside : folder_names(folder.fd)) {
    struct stat st {};
    // Only non-directories are unlinked, and a link is removed as the link itself. Any subfolder
    // stays, so the final removal fails, the function returns false and the folder is not counted.
    if (::fstatat(folder.fd, inside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(folder.fd, inside.c_str(), 0);
  }
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::string work_temp_stem(std::string_view prefix) { return std::string(prefix) + std::to_string(::getpid()) + "-"; }

std::optional<std::uint64_t> work_temp_pid(std::string_view name) {
  const bool raw = name.starts_with(kRawPrefix);
  const std::string_view prefix = raw                                 ? kRawPrefix
                                  : name.starts_with(kCellposePrefix) ? kCellposePrefix
                                  : name.starts_with(kCheckPrefix)    ? kCheckPrefix
                                                                      : std::string_view();
  if (prefix.empty()) return std::nullopt;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  // A pid has 1 to 20 digits, as many as a 64-bit value can hold. from_chars below rejects
  // overflow and any non-digit. Example: after the prefix, "4711-a1B2c3" gives 4711.
  if (dash == 0 || dash == std::string_view::npos || dash > 20) return std::nullopt;
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid == 0) return std::nullopt;
  const std::string_view random = name.substr(dash + 1, 6);
  const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (random.size() != 6 || !std::all_of(random.begin(), random.end(), alnum)) return std::nullopt;
  const std::string_view rest = name.substr(dash + 7);
  // Raw names need a dot and at least one more character after the six, as in ".tif". Folder names
  // must end right after the six.
  if (raw ? rest.size() < 2 || rest[0] != '.' : !rest.empty()) return std::nullopt;
  return pid;
}

std::size_t remove_work_leftovers(const std::filesystem::path& temp_root, const ProcessStartedFn& started) {
  FolderFd dir{::open(temp_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return 0;
  std::size_t removed = 0;
  for (const auto& name : folder_names(dir.fd)) {
    const auto pid = work_temp_pid(name);
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stats a link itself, so a link is neither a regular file nor a folder
    // and is skipped below.
    if (!pid || ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    const bool raw = name.starts_with(kRawPrefix);
    if (raw ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) continue;
    if (!left_behind(*pid, st, started)) continue;
    if (raw ? ::unlinkat(dir.fd, name.c_str(), 0) == 0 : remove_folder(dir.fd, name)) ++removed;
  }
  return removed;
}

}  // namespace vireta::media
