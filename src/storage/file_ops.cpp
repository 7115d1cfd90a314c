/*
 * Shared file helpers behind the storage commands: recognising local file types by extension,
 * viewing a raw request body, replacing a file while keeping its permission bits, and the read,
 * write and delete answers the document commands use. checked_file resolves a root and a file name
 * together. read_file_answer and delete_file_answer open the file's folder without creating it.
 * write_file_answer needs an existing project and creates the file's folder inside it. copy_rest
 * feeds a descriptor's remaining bytes to a chunk writer.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters are folded, so the match does not depend on locale: "PNG" equals "png", while
// non-ASCII bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "json": a project's unsaved changes saved to a file, brought back through "Importar".
constexpr std::string_view kLocalTypes[] = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "bmp", "webp", "raw", "dng",
                                            "cr2", "nef", "nrw", "arw",  "orf", "rw2",  "raf", "pef",  "srw", "json"};

}  // namespace

std::string_view file_extension(std::string_view file_name) {
  // Only the last path component counts, so a dot in a folder name is ignored: "a.b/c" has no
  // extension.
  const size_t slash = file_name.find_last_of('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const size_t dot = file_name.rfind('.');
  // A leading dot alone marks a hidden name, not an extension: ".png" gives empty, "x.tar.png"
  // gives "png", and "x." gives empty.
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot + 1);
}

bool is_readable_local_type(std::string_view file_name) {
  const std::string_view ext = file_extension(file_name);
  if (ext.empty()) return false;
  for (const auto type : kLocalTypes) {
    if (ascii_iequal(ext, type)) return true;
  }
  return false;
}

Result<std::string_view> body_view(const Request& req) {
  // A JSON request yields whatever error raw_body reports for it.
  if (!req.raw) return fail(raw_body(req).error());
  return std::string_view(reinterpret_cast<const char*>(req.body.data()), req.body.size());
}

Result<void> replace_file(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  struct stat st {};
  // An empty parent means the current directory, which must exist and be a directory before
  // anything is written.
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return fail(write_errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return fail(write_errno_text(ENOTDIR));
  // An existing file keeps its permission bits.
  std::optional<unsigned> kept_mode;
  // lstat does not follow a symbolic link, so only a regular file at the path is checked for
  // writability and has its mode kept.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
    if (S_ISREG(st.st_mode)) {
      // The rename needs only the folder's permission: a file the user made read-only is
      // refused here, as writing it in place would be, whoever runs the program.
      if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
        return fail("READ_ONLY: " + errno_text(EACCES));
      // Only the nine permission bits are kept; setuid, setgid and sticky bits are dropped.
      kept_mode = st.st_mode & 0777;
    }
  }
  return atomic_write_with(
      path, [bytes](const ChunkWriter& write) { return write(bytes); }, kept_mode);
}

Result<CheckedFile> checked_file(StorageContext& ctx, std::string_view root, std::string_view project,
                                 std::string_view id, FileNamer name) {
  // The root is checked before the namer runs, so a bad root is reported first even when the id is
  // also bad.
  auto checked = ctx.roots.check(root);
  if (!checked) return fail(checked.error());
  auto file = name(project, id);
  if (!file) return fail(file.error());
  return CheckedFile{std::move(*checked), std::move(*file)};
}

Answer read_file_answer(const CheckedFile& source, std::string_view missing) {
  auto folder = open_file_folder(source.root, source.file, Create::no);
  // A failure to open the folder and a failure to read the file are both reported after the same
  // missing prefix.
  auto bytes = folder ? read_file_at(*folder, source.file.file) : tl::unexpected(folder.error());
  if (!bytes) return Answer::failure(std::string(missing) + bytes.error().text);
  return Answer::raw(Bytes(bytes->begin(), bytes->end()));
}

Result<Folder> open_folder_to_write(const CheckedFile& target, std::string_view outcome) {
  auto project = open_existing_project(target.root, target.file.project, outcome);
  if (!project) return fail(project.error());
  // Only the file's folder inside the existing project is created here.
  auto folder = project->open(target.file.folder, Create::yes);
  if (!folder) return fail(folder.error().text);
  return std::move(*folder);
}

Answer write_file_answer(const CheckedFile& target, std::string_view bytes, std::string_view outcome) {
  auto folder = open_folder_to_write(target, outcome);
  if (!folder) return Answer::failure(folder.error());
  return answer_of(atomic_write_at(*folder, target.file.file, bytes));
}

Answer delete_file_answer(const CheckedFile& target) {
  auto folder = open_file_folder(target.root, target.file, Create::no);
  // A missing folder means there is nothing to delete, and the answer is null; other failures pass
  // their text through.
  if (!folder) return folder.error().error == ENOENT ? Answer::null() : Answer::failure(folder.error().text);
  return answer_of(remove_file_at(*folder, target.file.file));
}

Result<void> copy_rest(const Fd& source, const ChunkWriter& write) {
  // Uses a 64 KiB stack buffer. Reads interrupted by a signal are retried, and end of file ends
  // the copy successfully.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(source.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return {};
    // The writer's first failure stops the copy and is returned unchanged.
    if (auto ok = write(std::string_view(buffer, static_cast<size_t>(n))); !ok) return ok;
  }
}

}  // namespace vireta::storage
