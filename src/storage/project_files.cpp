/*
 * Reads, backs up and inspects a project folder's main project file and its backup.
 * read_project_folder parses the main file and falls back to the backup, marking a recovered
 * value. stored_updated_at gets only the updatedAt member, through a streaming parse that still
 * checks the whole file. printed_updated_at reads just the file's last bytes, relying on the
 * printed layout. backup_project_file refreshes the backup from a parsable main file once the old
 * backup is stale, keep_damaged_copy saves unparsable bytes under a timestamped name, and
 * is_removable_project_folder decides whether a folder holds nothing but project files.
 */
#include "storage/internal/project_files.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <istream>
#include <streambuf>

#include "storage/internal/archive_rules.h"
#include "storage/internal/files.h"
#include "storage/internal/json_text.h"
#include "storage/internal/leftovers.h"
#include "storage/storage.h"

namespace vireta {

namespace fs = std::filesystem;

namespace storage {

namespace {

// Enough for every damaged copy of one second; more would mean a loop.
constexpr int kDamagedCopyAttempts = 100;

// False when stat_at fails as well as when the entry exists but is not a regular file.
bool is_regular_file_at(const Folder& folder, std::string_view name) {
  const auto st = stat_at(folder, name);
  return st && S_ISREG(st->st_mode);
}

// An open file handed to the JSON reader one buffer at a time.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(int fd) : fd_(fd) {}
  [[nodiscard]] int error() const { return error_; }

 protected:
  // Called by the istream whenever its get area is empty: a read interrupted by a signal is
  // retried, and end of file and a read error both end the stream, the error's errno kept in
  // error_ so read_updated_at can tell a failed read from a damaged file.
  int_type underflow() override {
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      if (n < 0) error_ = errno;
      return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

// Checks the whole text as the parse of a project does (an object, nesting
// bounded) and keeps only the top-level member `updatedAt`, the last one when
// it repeats, as the parse keeps it.
class UpdatedAtOnly {
 public:
  std::optional<Json> updated_at;  // empty until the member is met

  bool null() {
    return value([] { return Json(); });
  }
  bool boolean(bool b) {
    return value([b] { return Json(b); });
  }
  bool number_integer(Json::number_integer_t n) {
    return value([n] { return Json(n); });
  }
  bool number_unsigned(Json::number_unsigned_t n) {
    return value([n] { return Json(n); });
  }
  bool number_float(Json::number_float_t n, const std::string&) {
    return value([n] { return Json(n); });
  }
  bool string(std::string& s) {
    return value([&s] { return Json(s); });
  }
  bool binary(Json::binary_t&) {
    return value([] { return Json(); });
  }
  bool start_object(std::size_t) { return open(); }
  bool key(std::string& k) {
    // Only a key directly inside the root object selects the next value; depth_ is 1 there because
    // the root's start_object raised it from 0.
    wanted_ = depth_ == 1 && k == "updatedAt";
    return true;
  }
  bool end_object() { return close(); }
  // An array at the top level (depth_ 0) stops the parse, since a project must be an object; the
  // short-circuit leaves depth_ unchanged then.
  bool start_array(std::size_t) { return depth_ > 0 && open(); }
  bool end_array() { return close(); }
  // Returning false makes sax_parse stop and return false, so any syntax error counts as not
  // parsed.
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  // Built only for the member kept: every other value of the file is passed over.
  template <class Make>
  bool value(Make make) {
    if (depth_ == 0) return false;  // a project is an object
    // Assigning on every match is what makes the last repeated updatedAt win.
    if (wanted_) updated_at = make();
    wanted_ = false;
    return true;
  }
  bool open() {
    if (wanted_) updated_at = Json();  // a container is not a time
    wanted_ = false;
    // The parse stops once nesting passes kMaxJsonDepth, so a too-deep file is reported as not
    // parsed.
    return ++depth_ <= kMaxJsonDepth;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool wanted_ = false;
};

// parsed is false for damaged text or a non-object; updated_at is null when the object has no
// updatedAt.
struct VersionRead {
  bool parsed = false;
  Json updated_at;
};

// One file's `updatedAt`; not parsed when missing, damaged, or not an object.
SysResult<VersionRead> read_updated_at(const Folder& folder, std::string_view name) {
  auto file = open_file_at(folder, name);
  if (!file) return tl::unexpected(file.error());
  FileBuffer buffer(file->fd);
  std::istream in(&buffer);
  UpdatedAtOnly handler;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(in, &handler);
  } catch (const Json::exception&) {
    parsed = false;
  }
  // A read error outranks the parse result, because the text seen may be only part of the file.
  if (buffer.error() != 0) return sys_error(buffer.error());
  if (!parsed) return VersionRead{};
  return VersionRead{true, handler.updated_at.value_or(Json())};
}

}  // namespace

// An age below zero, a modification time after now, is not fresh, so a clock set back still lets
// the backup be rewritten.
bool backup_is_fresh(Clock::time_point modified, Clock::time_point now) {
  const auto age = now - modified;
  return age >= Clock::duration::zero() && age <= kBackupMaxAge;
}

void backup_project_file(const Folder& folder, Clock::time_point now) {
  // A backup modified within kBackupMaxAge is left as it is.
  if (const auto st = stat_at(folder, kBackupFile); st && backup_is_fresh(modified_time(*st), now)) return;
  const auto bytes = read_file_at(folder, kProjectFile);
  if (!bytes) return;
  // A damaged file never replaces a good backup.
  if (!is_json_text(*bytes)) return;
  (void)atomic_write_at(folder, kBackupFile, *bytes);
}

Result<Json> parse_project_bytes(std::string_view bytes) {
  auto value = parse_json_text(bytes);
  if (!value) return value;
  // Valid JSON that is an array, string or number is treated as damaged.
  if (!value->is_object()) return fail("el contenido no es un objeto JSON");
  return value;
}

std::string damaged_text(std::string_view first_error) {
  return "project.json dañado (" + std::string(first_error) + ") y sin copia de respaldo";
}

// The main file is tried first, then the backup; read.damaged keeps the unparsable main bytes for
// the caller, and a recovered value carries "_recovered" inside itself as well as the flag.
Result<ProjectRead> read_project_folder(const Folder& folder) {
  ProjectRead read;
  std::string first_error;
  if (auto bytes = read_file_at(folder, kProjectFile)) {
    auto value = parse_project_bytes(*bytes);
    if (value) {
      read.value = std::move(*value);
      return read;
    }
    first_error = value.error();
    read.damaged = std::move(*bytes);
  } else if (bytes.error().error == ENOENT) {
    first_error = "no está en la carpeta";
  } else {
    // Unreadable is not damaged: answering the older backup here would let
    // the next save overwrite a sound file.
    return fail("No se pudo leer " + std::string(kProjectFile) + ": " + bytes.error().text);
  }

  // A backup that is missing, unreadable or damaged ends in the same error, which names the main
  // file's problem.
  if (auto bytes = read_file_at(folder, kBackupFile)) {
    if (auto value = parse_project_bytes(*bytes)) {
      read.value = std::move(*value);
      read.value["_recovered"] = true;
      read.recovered = true;
      return read;
    }
  }
  return fail(damaged_text(first_error));
}

Result<StoredVersion> stored_updated_at(const Folder& folder) {
  auto current = read_updated_at(folder, kProjectFile);
  if (current && current->parsed) return StoredVersion{StoredVersion::State::found, std::move(current->updated_at)};
  if (!current && current.error().error != ENOENT)
    return fail("No se pudo leer " + std::string(kProjectFile) + ": " + current.error().text);
  auto backup = read_updated_at(folder, kBackupFile);
  if (backup && backup->parsed) return StoredVersion{StoredVersion::State::found, std::move(backup->updated_at)};
  // A record that is there but unreadable is not a project gone: nothing may be saved over it.
  return StoredVersion{current ? StoredVersion::State::damaged : StoredVersion::State::none, Json()};
}

// Expects updatedAt printed as a top-level member on its own line after two spaces and the file
// ending "\n}"; any other shape gives nullopt. Example: a tail ending "\n  \"updatedAt\":
// 1712.5\n}" yields 1712.5, while a nested member, indented further, never matches kMember.
std::optional<double> printed_updated_at(const Folder& folder) {
  constexpr std::size_t kTail = 4096;
  constexpr std::string_view kMember = "\n  \"updatedAt\": ";
  auto file = open_file_at(folder, kProjectFile);
  if (!file) return std::nullopt;
  struct stat st {};
  if (::fstat(file->fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  // A file shorter than kTail is read whole.
  const std::size_t from = size > kTail ? size - kTail : 0;
  std::string tail(size - from, '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    // pread uses absolute offsets, so the file position does not matter; a short read loops, and
    // zero bytes (the file shrank) gives nullopt.
    const ssize_t n = ::pread(file->fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  if (!tail.ends_with("\n}")) return std::nullopt;
  const std::size_t at = tail.rfind(kMember);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begin = at + kMember.size();
  const std::size_t end = tail.find('\n', begin);  // there is one: the tail ends "\n}"
  std::string_view number(tail.data() + begin, end - begin);
  // The comma is there when other members follow updatedAt.
  if (number.ends_with(',')) number.remove_suffix(1);
  double value = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  // The whole text must be a number: null or a quoted string fails here.
  if (r.ec != std::errc{} || r.ptr != number.data() + number.size()) return std::nullopt;
  return value;
}

// Two calls within the same local second give the same name; keep_damaged_copy adds a counter for
// that.
std::string damaged_copy_name(Clock::time_point now) {
  const std::time_t t = Clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(kProjectFile) + ".corrupto-" + stamp;
}

Result<fs::path> keep_damaged_copy(const Folder& folder, std::string_view bytes, Clock::time_point now) {
  const std::string base = damaged_copy_name(now);
  // The bare name is tried first, then "-2" up to "-100"; an existing entry of any kind is
  // skipped, but a write failure ends the search at once.
  for (int n = 1; n <= kDamagedCopyAttempts; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (stat_at(folder, name)) continue;
    if (auto written = atomic_write_at(folder, name, bytes); !written) return fail(written.error());
    return folder.path() / name;
  }
  return fail("demasiadas copias dañadas de project.json en la carpeta");
}

// True at once when a regular project or backup file is present; otherwise every entry must be a
// regular context or own temporary file, or an images or docs folder holding only regular archive
// or temporary files. An empty folder is removable; a folder that cannot be listed is not.
bool is_removable_project_folder(const Folder& folder) {
  if (is_regular_file_at(folder, kProjectFile) || is_regular_file_at(folder, kBackupFile)) return true;
  auto names = list_names(folder);
  if (!names) return false;
  for (const auto& name : *names) {
    if ((name == kContextFile || is_own_temp_name(ProjectPart::top, name)) && is_regular_file_at(folder, name))
      continue;
    if (name != "images" && name != "docs") return false;
    auto sub = folder.open(name, Create::no);  // a link is refused here
    if (!sub) return false;
    auto files = list_names(*sub);
    if (!files) return false;
    const ProjectPart part = name == "images" ? ProjectPart::images : ProjectPart::docs;
    for (const auto& file : *files) {
      if (!is_regular_file_at(*sub, file) || !(is_archive_file_name(name, file) || is_own_temp_name(part, file)))
        return false;
    }
  }
  return true;
}

}  // namespace storage

}  // namespace vireta
