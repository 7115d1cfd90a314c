// Folders and files below the projects folder, reached without following links.
//
//   auto root = Folder::open_root(checked_root.path(), Create::yes);
//   auto project = root->open(id, Create::yes);                  // root/id, never a link
//   auto images = project->open("images", Create::yes);
//   if (auto w = atomic_write_at(*images, "img_1.png", bytes); !w) ...
//
// The projects folder is the user's choice and may be reached through a link.
// Below it every name is opened relative to its parent's descriptor with
// O_NOFOLLOW, so a link planted inside a project (or in place of one) makes
// the command fail with link_text() instead of reading, writing or deleting
// where it points, and a folder renamed or swapped while a command runs
// cannot redirect it either.
//
// Thread rules: a Folder is used by one thread at a time; the files it reaches
// may be changed by other commands at the same time, as with paths.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/internal/files.h"

namespace vireta::storage {

enum class Create : bool { no, yes };

// "«<path>» es un enlace: Vireta no sigue enlaces dentro de la carpeta de proyectos".
std::string link_text(const std::filesystem::path& path);

class Folder {
 public:
  // A folder named by a full path, links followed (the projects folder, or a
  // folder outside it). With Create::yes missing folders are made first.
  [[nodiscard]] static SysResult<Folder> open_root(const std::filesystem::path& path, Create create);

  // The folder `name` (one component) inside this one, made when missing
  // with Create::yes. A link there fails with ELOOP and link_text().
  [[nodiscard]] SysResult<Folder> open(std::string_view name, Create create) const;

  [[nodiscard]] int fd() const { return fd_.fd; }
  // For texts and answers only; the descriptor is what the commands use.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  Folder(Fd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Fd fd_;
  std::filesystem::path path_;
};

// An exclusive flock on a folder for the life of the object, against other
// processes and other descriptors of this one: the folder's inode stays the
// same while the files in it are renamed over. Taken only if free at once:
// while another holder keeps it (a save stuck on a slow mount may keep it for
// minutes) the object is busy() and the caller tries again later, so no
// thread ever waits in the kernel for it. A file system that has no such
// locks (some network mounts) leaves the holder unlocked rather than unable
// to write at all.
class FolderLock {
 public:
  explicit FolderLock(const Folder& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Another descriptor holds the lock: nothing was taken.
  [[nodiscard]] bool busy() const { return busy_; }

 private:
  int fd_ = -1;  // the folder's, while locked
  bool busy_ = false;
};

// Flushes the folder's entries (after a rename in it). File systems that
// cannot flush folders (EINVAL) count as success.
[[nodiscard]] Result<void> sync_folder(const Folder& folder);

// The entry `name` as it is, a link not followed; nullopt with errno set when
// it cannot be examined.
[[nodiscard]] std::optional<struct stat> stat_at(const Folder& dir, std::string_view name);

// The last modification time of an entry stat_at examined.
[[nodiscard]] std::chrono::system_clock::time_point modified_time(const struct stat& st);

// A regular file opened for reading (a link, folder or device is refused).
[[nodiscard]] SysResult<Fd> open_file_at(const Folder& dir, std::string_view name);

// The whole file `name`.
[[nodiscard]] SysResult<std::string> read_file_at(const Folder& dir, std::string_view name);

// How the temporary file of a write of `target` is named; each call a new name.
using TempNamer = std::string (*)(std::string_view target);

// atomic_write_with inside `dir`: a temporary file beside the target, created
// with O_CREAT|O_EXCL|O_NOFOLLOW, flushed, renamed over `name` (a link there
// is replaced, not followed), then the folder flushed. Inside the projects
// folder the temporary names are next_temp_name's; outside it, own_temp_name's.
[[nodiscard]] Result<void> atomic_write_at(const Folder& dir, std::string_view name, const Producer& produce,
                                           std::optional<unsigned> mode = std::nullopt,
                                           TempNamer temp_name = next_temp_name);
[[nodiscard]] Result<void> atomic_write_at(const Folder& dir, std::string_view name, std::string_view bytes);

// Removes the file `name`; one that is not there is no failure. A folder in
// its place is refused ("Is a directory"), never emptied.
[[nodiscard]] Result<void> remove_file_at(const Folder& dir, std::string_view name);

// Removes the folder `name` with everything in it, links removed as links.
// A missing folder is no failure; a failure part-way leaves what is left.
[[nodiscard]] Result<void> remove_tree_at(const Folder& dir, std::string_view name);

// The names in `dir` ("." and ".." left out), in the file system's order.
[[nodiscard]] SysResult<std::vector<std::string>> list_names(const Folder& dir);

}  // namespace vireta::storage
