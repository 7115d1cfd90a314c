// The file commands of the storage module: image and document files of a
// project, files the user picked in an open dialog, and exported files
// written to a path the user chose in a save dialog.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "lib/result.h"
#include "storage/internal/context.h"
#include "storage/internal/project_folder.h"

namespace vireta::storage {

// The text after the last dot of the file name; none when the name has no
// dot or its only dot is its first character. Not lower-cased.
[[nodiscard]] std::string_view file_extension(std::string_view file_name);

// The file types `read_local_file` serves: PDF, the picture formats, the
// camera-RAW formats and JSON (a project record), compared without case.
[[nodiscard]] bool is_readable_local_type(std::string_view file_name);

// The raw body without copying it, or "Se esperaba un cuerpo binario".
[[nodiscard]] Result<std::string_view> body_view(const Request& req);

// Replaces the file at `path` by `bytes` through a temporary file in its
// folder, renamed over it once whole and flushed: a failed write leaves the
// old file as it was. The folder must exist (it is not created). An existing
// file keeps its permission bits; a read-only one is refused ("READ_ONLY: "
// and the system's text for EACCES); a link at `path` is replaced, not followed.
[[nodiscard]] Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// A file of a project named by the command's arguments, all checked: the
// projects folder, then the file id, then the project id.
struct CheckedFile {
  ProjectsRoot root;
  ProjectFile file;
};
using FileNamer = Result<ProjectFile> (*)(std::string_view project, std::string_view id);
[[nodiscard]] Result<CheckedFile> checked_file(StorageContext& ctx, std::string_view root, std::string_view project,
                                               std::string_view id, FileNamer name);

// The folder a checked file is written into: images/ or docs/ is made when
// missing, but only inside a project folder that is there (open_existing_project,
// whose GONE texts end with `outcome`).
[[nodiscard]] Result<Folder> open_folder_to_write(const CheckedFile& target, std::string_view outcome);

// The commands' answers for one checked file: its bytes (a failure is
// `missing` + why), null after writing it (open_folder_to_write), null
// after removing it (a missing file or folder is no failure).
[[nodiscard]] Answer read_file_answer(const CheckedFile& source, std::string_view missing);
[[nodiscard]] Answer write_file_answer(const CheckedFile& target, std::string_view bytes, std::string_view outcome);
[[nodiscard]] Answer delete_file_answer(const CheckedFile& target);

// Hands everything left in `source` to a writer (atomic_write_at's).
[[nodiscard]] Result<void> copy_rest(const Fd& source, const ChunkWriter& write);

void register_image_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_document_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_local_file_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);

}  // namespace vireta::storage
