// Small file helpers of the storage module: whole-file reads that tell a
// missing file apart, temporary names, and folder flushes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/result.h"

namespace vireta::storage {

// The system's text for an errno value ("No such file or directory").
std::string errno_text(int error);

// The text of a failed write: the system's text after a code the page words in Spanish
// ("DISK_FULL: No space left on device") when the failure is one the user can act on.
std::string write_errno_text(int error);

// An owned file descriptor, closed by the destructor unless closed explicitly.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  // Closes now and reports the close's own failure (NFS reports late errors here).
  [[nodiscard]] Result<void> close();
};

// "." + target file name + "." + pid + "." + counter + ".tmp".
std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t counter);

// The temporary name for the next write of a file named `target_name`; takes
// one counter value.
std::string next_temp_name(std::string_view target_name);

// The temporary name for a write of `target_name` outside the projects folder:
// own_temp_name's (lib/temp_names.h), which a later write there can recognise.
std::string outside_temp_name(std::string_view target_name);

struct SysError {
  int error;         // errno
  std::string text;  // the system's text, or ours in Spanish
};
template <class T>
using SysResult = tl::expected<T, SysError>;

// The errno value with the system's text.
[[nodiscard]] tl::unexpected<SysError> sys_error(int error);

// Reads all of an open regular file (a folder or anything else is refused).
[[nodiscard]] SysResult<std::string> read_open_file(const Fd& file);

// The whole file, or why it could not be read. Follows links: for files
// outside the projects folder (see folder.h for those inside).
[[nodiscard]] SysResult<std::string> read_whole_file(const std::filesystem::path& path);

// Flushes a folder's entries (after a rename in it). File systems that cannot
// flush folders (EINVAL) count as success.
[[nodiscard]] Result<void> sync_folder(const std::filesystem::path& folder);

// Receives bytes piece by piece; a failure stops the producer.
using ChunkWriter = std::function<Result<void>(std::string_view)>;
// Hands a file's bytes to its argument, piece by piece.
using Producer = std::function<Result<void>(const ChunkWriter&)>;

// atomic_write with the bytes produced in pieces: `produce` calls its
// argument once per piece, and its own failure abandons the write like a
// failed write does (the target keeps its content, the temporary file goes).
// Its temporary names are outside_temp_name's, and the stale ones that
// killed writes left in the folder are removed first.
// `mode`, when given, is set on the new file before it replaces the target.
// The parent folder is reached following links (see folder.h for writes
// inside the projects folder, which must not).
[[nodiscard]] Result<void> atomic_write_with(const std::filesystem::path& path, const Producer& produce,
                                             std::optional<unsigned> mode = std::nullopt);

// Writes every byte to `fd`, resuming interrupted writes.
[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes);

}  // namespace vireta::storage
