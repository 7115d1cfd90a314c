// The file commands of the storage module: image and document files of a
// project, files the user picked in an open dialog, and exported files
// written to a path the user chose in a save dialog.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "lib/result.h"
#include "storage/internal/context.h"

namespace vireta::storage {

// The text after the last dot of the file name; none when the name has no
// dot or its only dot is its first character. Not lower-cased.
[[nodiscard]] std::string_view file_extension(std::string_view file_name);

// The file types `read_local_file` serves: PDF, the picture formats and the
// camera-RAW formats, compared without case.
[[nodiscard]] bool is_readable_local_type(std::string_view file_name);

// The raw body without copying it, or "Se esperaba un cuerpo binario".
[[nodiscard]] Result<std::string_view> body_view(const Request& req);

// Replaces the file at `path` by `bytes` through a temporary file in its
// folder, renamed over it once whole and flushed: a failed write leaves the
// old file as it was. The folder must exist (it is not created). An existing
// file keeps its permission bits; a link at `path` is replaced, not followed.
[[nodiscard]] Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Copies `from` onto `to` through a temporary file beside `to` (missing
// folders created), so a failed copy leaves an existing `to` untouched.
[[nodiscard]] Result<void> copy_file_safely(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file; a file that is not there (or cannot be examined) is no
// failure. Folders are never removed.
[[nodiscard]] Result<void> remove_file_if_present(const std::filesystem::path& path);

void register_image_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_document_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_local_file_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);

}  // namespace vireta::storage
