#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/internal/archive.h"
#include "storage/internal/files.h"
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

// A libzip read source that opens its file only when libzip reads it, with
// O_NOFOLLOW, so a file swapped for a link after the listing is not followed
// and thousands of images never hold thousands of descriptors.
class NoFollowSource {
 public:
  NoFollowSource(fs::path path, zip_uint64_t size) : path_(std::move(path)), size_(size) { zip_error_init(&error_); }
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
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        delete this;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t set_error(int zip_code, int system_code) {
    zip_error_set(&error_, zip_code, system_code);
    return -1;
  }

  const fs::path path_;
  const zip_uint64_t size_;
  int fd_ = -1;
  zip_error_t error_;
};

Result<void> add_file(zip_t* zip, const std::string& name, const fs::path& file, zip_uint64_t size,
                      zip_int32_t method) {
  auto* state = new NoFollowSource(file, size);
  zip_source_t* source = zip_source_function(zip, &NoFollowSource::callback, state);
  if (!source) {
    delete state;
    return fail(zip_strerror(zip));
  }
  const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);  // frees `state` through ZIP_SOURCE_FREE
    return fail(zip_strerror(zip));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(zip, i, method, 0) != 0 || zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0) != 0)
    return fail(zip_strerror(zip));
  return {};
}

// Every regular file directly in project_dir/folder, in listing order. A
// missing folder, or one that is a link, adds nothing.
Result<void> add_folder(zip_t* zip, const fs::path& project_dir, const std::string& folder, zip_int32_t method) {
  const fs::path dir = project_dir / folder;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(errno_text(errno));
  }
  if (S_ISLNK(st.st_mode)) return {};
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path file = it->path();
    if (::lstat(file.c_str(), &st) != 0) return fail(errno_text(errno));
    if (!S_ISREG(st.st_mode)) continue;
    auto added = add_file(zip, folder + "/" + file.filename().native(), file, static_cast<zip_uint64_t>(st.st_size),
                          method);
    if (!added) return added;
  }
  if (ec) return fail(ec.message());
  return {};
}

Result<void> fill_archive(zip_t* zip, const fs::path& project_dir) {
  const fs::path record = project_dir / kProjectFile;
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string(kProjectFile) + ": no es un archivo común");
  if (auto added = add_file(zip, kProjectFile, record, static_cast<zip_uint64_t>(st.st_size), ZIP_CM_DEFLATE); !added)
    return added;
  if (auto added = add_folder(zip, project_dir, "images", ZIP_CM_STORE); !added) return added;
  return add_folder(zip, project_dir, "docs", ZIP_CM_DEFLATE);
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

Result<void> export_project_archive(const fs::path& project_dir, const fs::path& dest) {
  // libzip writes the archive to a mkstemp file beside `temp` and renames it
  // to `temp` on zip_close; `temp` is ours, hidden, and renamed over `dest`
  // only once whole and flushed.
  fs::path temp;
  ZipArchive zip;
  for (int attempt = 0; attempt < kTempAttempts && !zip; ++attempt) {
    temp = next_temp_path(dest);
    int code = 0;
    zip.reset(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!zip && code != ZIP_ER_EXISTS) return fail(zip_code_text(code));
  }
  if (!zip) return fail(zip_code_text(ZIP_ER_EXISTS));

  if (auto filled = fill_archive(zip.get(), project_dir); !filled) return filled;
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
