/*
 * Implements folder and file operations below a root opened by path: open_root opens, and
 * optionally creates, a root through any links, and Folder::open then descends one plain name at a
 * time with O_NOFOLLOW. The *_at functions stat, read, write, list and remove entries relative to
 * a Folder's descriptor, never by full path. Each name is checked by is_plain_name before use, and
 * open_error turns link failures into link_text messages. atomic_write_at writes into an
 * exclusively created temporary file, flushes it, renames it over the target and then flushes the
 * folder. FolderLock keeps a non-blocking flock on a Folder's own descriptor, so that Folder must
 * outlive the lock.
 */
#include "storage/internal/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "lib/text.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

// A temporary name can only be taken by a leftover of an earlier process with
// the same pid; a few more counter (or random) values step past it.
constexpr int kTempAttempts = 16;

// One component: a name that climbs, stays or holds a separator would make
// the *at calls reach beyond the folder they are given.
bool is_plain_name(std::string_view name) {
  // A NUL is refused because c_str() would end the name there, and the *at call would then act on
  // a shorter name than the one that was checked.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

constexpr const char* kBadName = "nombre de archivo inválido";

tl::unexpected<SysError> bad_name() { return tl::unexpected(SysError{EINVAL, kBadName}); }

// The failure of an *at call with O_NOFOLLOW on `name`. A link gives ELOOP,
// or ENOTDIR when a folder was asked for.
tl::unexpected<SysError> open_error(const Folder& dir, std::string_view name, int error) {
  struct stat st {};
  // ELOOP always means a link. ENOTDIR counts as one only when an lstat-style fstatat shows a
  // symlink; a plain file in place of a folder keeps ENOTDIR and its system text.
  const bool link = error == ELOOP || (error == ENOTDIR &&
                                       ::fstatat(dir.fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                       S_ISLNK(st.st_mode));
  if (link) return tl::unexpected(SysError{ELOOP, link_text(dir.path() / std::string(name))});
  return sys_error(error);
}

}  // namespace

std::string link_text(const fs::path& path) {
  return "«" + utf8_lossy(path.native()) + "» es un enlace: Vireta no sigue enlaces dentro de la carpeta de proyectos";
}

SysResult<Folder> Folder::open_root(const fs::path& path, Create create) {
  // An empty path opens the working folder, but the Folder keeps the empty path for its texts.
  const fs::path where = path.empty() ? fs::path(".") : path;
  if (create == Create::yes) {
    std::error_code ec;
    // create_directories reports no error for a folder that already exists.
    fs::create_directories(where, ec);
    if (ec) return tl::unexpected(SysError{ec.value(), ec.message()});
  }
  // Links are followed here, so a root reached through a link still opens.
  Fd fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return sys_error(errno);
  return Folder(std::move(fd), path);
}

FolderLock::FolderLock(const Folder& folder) {
  int locked;
  do {
    // An interrupted call is retried; any other failure ends the loop with errno still holding its
    // cause.
    locked = ::flock(folder.fd(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    fd_ = folder.fd();
  } else {
    // Only EWOULDBLOCK marks the lock busy. Other errors, such as a file system without flock,
    // leave it neither held nor busy, and the caller goes on unlocked.
    busy_ = errno == EWOULDBLOCK;
  }
}

FolderLock::~FolderLock() {
  // fd_ is only set on success, so a busy or failed lock unlocks nothing; the descriptor belongs
  // to the Folder and is not closed here.
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

Result<void> sync_folder(const Folder& folder) {
  // File systems that cannot flush folders say EINVAL.
  if (::fsync(folder.fd()) != 0 && errno != EINVAL) return fail(errno_text(errno));
  return {};
}

SysResult<Folder> Folder::open(std::string_view name, Create create) const {
  if (!is_plain_name(name)) return bad_name();
  const std::string n(name);
  // EEXIST is accepted even when the entry is a file or a link; the openat below then refuses it.
  if (create == Create::yes && ::mkdirat(fd(), n.c_str(), 0777) != 0 && errno != EEXIST) return sys_error(errno);
  // With O_DIRECTORY and O_NOFOLLOW, a link gives ELOOP and a plain file gives ENOTDIR, which
  // open_error sorts apart.
  Fd sub(::openat(fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (sub.fd < 0) return open_error(*this, name, errno);
  return Folder(std::move(sub), path_ / n);
}

std::optional<struct stat> stat_at(const Folder& dir, std::string_view name) {
  if (!is_plain_name(name)) {
    // errno is set so callers that read it, such as remove_tree_at, see a failure and not a
    // missing entry.
    errno = EINVAL;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstatat(dir.fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

std::chrono::system_clock::time_point modified_time(const struct stat& st) {
  using Clock = std::chrono::system_clock;
  // Seconds and nanoseconds are added, then truncated to the system clock's resolution.
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

SysResult<Fd> open_file_at(const Folder& dir, std::string_view name) {
  if (!is_plain_name(name)) return bad_name();
  // O_NONBLOCK: a FIFO in place of the file must not hang the worker.
  Fd file(::openat(dir.fd(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) return open_error(dir, name, errno);
  struct stat st {};
  // The type is checked on the opened descriptor, so a name swapped after the openat cannot change
  // what is read.
  if (::fstat(file.fd, &st) != 0) return sys_error(errno);
  // Opening a folder O_RDONLY succeeds, so it is caught here and refused as EISDIR.
  if (S_ISDIR(st.st_mode)) return sys_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return tl::unexpected(SysError{EINVAL, "no es un archivo común"});
  return file;
}

SysResult<std::string> read_file_at(const Folder& dir, std::string_view name) {
  auto file = open_file_at(dir, name);
  if (!file) return tl::unexpected(file.error());
  return read_open_file(*file);
}

Result<void> atomic_write_at(const Folder& dir, std::string_view name, const Producer& produce,
                             std::optional<unsigned> mode, TempNamer temp_name) {
  if (!is_plain_name(name)) return fail(kBadName);
  std::string temp;
  Fd file;
  // Each attempt asks temp_name for a fresh name. Only EEXIST leads to another try; after 16 taken
  // names, or any other error, the last errno is reported.
  for (int attempt = 0; attempt < kTempAttempts && file.fd < 0; ++attempt) {
    temp = temp_name(name);
    file.fd = ::openat(dir.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return fail(write_errno_text(errno));

  const ChunkWriter write = [&file](std::string_view piece) { return write_all(file.fd, piece); };
  auto written = produce(write);
  // Each step runs only while every earlier one succeeded, so `written` keeps the first failure.
  if (written && mode && ::fchmod(file.fd, static_cast<mode_t>(*mode)) != 0) written = fail(write_errno_text(errno));
  if (written && ::fsync(file.fd) != 0) written = fail(write_errno_text(errno));
  // The descriptor is closed before the rename, so a late close error still stops the replacement.
  if (written) written = file.close();
  if (written && ::renameat(dir.fd(), temp.c_str(), dir.fd(), std::string(name).c_str()) != 0)
    written = fail(write_errno_text(errno));
  if (!written) {
    ::unlinkat(dir.fd(), temp.c_str(), 0);
    return written;
  }
  // The rename has already happened, so a failed folder flush is reported while the new content is
  // in place.
  return sync_folder(dir);
}

Result<void> atomic_write_at(const Folder& dir, std::string_view name, std::string_view bytes) {
  // The whole buffer is handed to the writer as one piece.
  return atomic_write_at(dir, name, [bytes](const ChunkWriter& write) { return write(bytes); });
}

Result<void> remove_file_at(const Folder& dir, std::string_view name) {
  if (!is_plain_name(name)) return fail(kBadName);
  // unlinkat without AT_REMOVEDIR: a folder in the file's place is refused.
  if (::unlinkat(dir.fd(), std::string(name).c_str(), 0) != 0 && errno != ENOENT) return fail(errno_text(errno));
  return {};
}

Result<void> remove_tree_at(const Folder& dir, std::string_view name) {
  // stat_at does not follow links, so a link is removed as a file by remove_file_at and never
  // descended into.
  const auto st = stat_at(dir, name);
  if (!st) {
    if (errno == ENOENT) return {};
    return fail(errno_text(errno));
  }
  if (!S_ISDIR(st->st_mode)) return remove_file_at(dir, name);
  // Opened again with O_NOFOLLOW, so a folder swapped for a link after the stat makes this call
  // fail.
  auto sub = dir.open(name, Create::no);
  if (!sub) return fail(sub.error().text);
  auto names = list_names(*sub);
  if (!names) return fail(names.error().text);
  for (const auto& entry : *names) {
    // Depth-first, one call level per folder level; the first failure returns at once and leaves
    // the remaining entries.
    if (auto removed = remove_tree_at(*sub, entry); !removed) return removed;
  }
  // ENOENT is accepted, for a folder that is gone by the time it is removed.
  if (::unlinkat(dir.fd(), std::string(name).c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return fail(errno_text(errno));
  return {};
}

SysResult<std::vector<std::string>> list_names(const Folder& dir) {
  // A descriptor of its own: one shared with `dir` would share its position.
  const int fd = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return sys_error(errno);
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    const int error = errno;
    ::close(fd);
    return sys_error(error);
  }
  std::vector<std::string> names;
  for (;;) {
    // errno is cleared before each readdir, because a null result means either the end of the
    // listing or an error, and only errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(stream);
  if (error != 0) return sys_error(error);
  return names;
}

}  // namespace vireta::storage
