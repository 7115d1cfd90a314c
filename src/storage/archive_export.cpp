#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/internal/archive.h"
#include "storage/internal/files.h"
#include "storage/internal/folder.h"
#include "storage/internal/leftovers.h"
#include "storage/internal/project_files.h"
#include "storage/internal/zip_handles.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

// The smallest zip date, 1980-01-01 00:00:00: archives of the same project are
// the same bytes whatever the files' own dates.
constexpr zip_uint16_t kDosDate = 33;
constexpr zip_uint16_t kDosTime = 0;
constexpr int kTempAttempts = 16;

// A libzip read source that opens its file only when libzip reads it,
// relative to its folder with O_NOFOLLOW, so a file swapped for a link after
// the listing is not followed and thousands of images never hold thousands of
// descriptors. `folder` must outlive the archive.
class NoFollowSource {
 public:
  NoFollowSource(const Folder& folder, std::string name, zip_uint64_t size)
      : folder_(folder), name_(std::move(name)), size_(size) {
    zip_error_init(&error_);
  }
  ~NoFollowSource() {
    if (fd_ >= 0) ::close(fd_);
    zip_error_fini(&error_);
  }

  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) noexcept {
    return static_cast<NoFollowSource*>(self)->handle(data, len, cmd);
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) noexcept {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: {
        fd_ = ::openat(folder_.fd(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return set_error(ZIP_ER_OPEN, errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return set_error(ZIP_ER_OPEN, errno);
        if (!S_ISREG(st.st_mode)) return set_error(ZIP_ER_OPEN, EINVAL);
        return 0;
      }
      case ZIP_SOURCE_READ: {
        for (;;) {
          const ssize_t n = ::read(fd_, data, len);
          if (n >= 0) return n;
          if (errno != EINTR) return set_error(ZIP_ER_READ, errno);
        }
      }
      case ZIP_SOURCE_CLOSE:
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = size_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  zip_int64_t set_error(int zip_code, int system_code) {
    zip_error_set(&error_, zip_code, system_code);
    return -1;
  }

  const Folder& folder_;
  const std::string name_;
  const zip_uint64_t size_;
  int fd_ = -1;
  zip_error_t error_;
};

Result<void> add_file(zip_t* zip, const std::string& entry, const Folder& folder, const std::string& name,
                      zip_uint64_t size, zip_int32_t method) {
  auto* state = new NoFollowSource(folder, name, size);
  zip_source_t* source = zip_source_function(zip, &NoFollowSource::callback, state);
  if (!source) {
    delete state;
    return fail(zip_strerror(zip));
  }
  const zip_int64_t index = zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);  // frees `state` through ZIP_SOURCE_FREE
    return fail(zip_strerror(zip));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(zip, i, method, 0) != 0 || zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0) != 0)
    return fail(zip_strerror(zip));
  return {};
}

// images or docs of the project; nullopt when missing or a link (it adds nothing).
SysResult<std::optional<Folder>> open_part(const Folder& project, const char* name) {
  auto folder = project.open(name, Create::no);
  if (folder) return std::optional<Folder>(std::move(*folder));
  if (folder.error().error == ENOENT || folder.error().error == ELOOP) return std::optional<Folder>();
  return tl::unexpected(folder.error());
}

// Every regular file directly in `folder`, in listing order.
Result<void> add_folder(zip_t* zip, const std::optional<Folder>& folder, const std::string& prefix,
                        zip_int32_t method) {
  if (!folder) return {};
  auto names = list_names(*folder);
  if (!names) return fail(names.error().text);
  for (const auto& name : *names) {
    const auto st = stat_at(*folder, name);
    if (!st) return fail(errno_text(errno));
    if (!S_ISREG(st->st_mode)) continue;
    auto added = add_file(zip, prefix + "/" + name, *folder, name, static_cast<zip_uint64_t>(st->st_size), method);
    if (!added) return added;
  }
  return {};
}

Result<void> flush_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) return fail(errno_text(error));
  return {};
}

}  // namespace

Result<void> export_project_archive(const Folder& project, const fs::path& dest) {
  const auto record = stat_at(project, kProjectFile);
  if (!record) return fail(errno_text(errno));
  if (!S_ISREG(record->st_mode)) return fail(std::string(kProjectFile) + ": no es un archivo común");
  // Opened before the archive: libzip reads the files only in zip_close.
  auto images = open_part(project, "images");
  if (!images) return fail(images.error().text);
  auto docs = open_part(project, "docs");
  if (!docs) return fail(docs.error().text);

  // libzip writes the archive to a mkstemp file beside `temp` and renames it
  // to `temp` on zip_close; `temp` is ours, hidden, and renamed over `dest`
  // only once whole and flushed.
  // What killed exports left beside `dest` goes now that we write there again.
  if (auto folder = Folder::open_root(dest.parent_path(), Create::no))
    remove_stale_own_temps(*folder, system_process_start());
  fs::path temp;
  ZipArchive zip;
  for (int attempt = 0; attempt < kTempAttempts && !zip; ++attempt) {
    temp = dest.parent_path() / outside_temp_name(dest.filename().native());
    int code = 0;
    zip.reset(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!zip && code != ZIP_ER_EXISTS) return fail(zip_code_text(code));
  }
  if (!zip) return fail(zip_code_text(ZIP_ER_EXISTS));

  auto filled = add_file(zip.get(), kProjectFile, project, kProjectFile, static_cast<zip_uint64_t>(record->st_size),
                         ZIP_CM_DEFLATE);
  if (filled) filled = add_folder(zip.get(), *images, "images", ZIP_CM_STORE);
  if (filled) filled = add_folder(zip.get(), *docs, "docs", ZIP_CM_DEFLATE);
  if (!filled) return filled;
  if (zip_close(zip.get()) != 0) {
    const std::string text = zip_strerror(zip.get());
    ::unlink(temp.c_str());
    return fail(text);
  }
  (void)zip.release();  // closed by zip_close

  auto placed = flush_file(temp);
  if (placed && ::rename(temp.c_str(), dest.c_str()) != 0) placed = fail(errno_text(errno));
  if (!placed) {
    ::unlink(temp.c_str());
    return placed;
  }
  return sync_folder(dest.parent_path());
}

}  // namespace vireta::storage
