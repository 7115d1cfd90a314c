// The project archive (a zip file, ".vireta"): writing one from a project
// folder and unpacking one into a new project folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "lib/channel.h"
#include "lib/result.h"
#include "storage/internal/folder.h"
#include "storage/storage.h"

namespace vireta::storage {

// project.json (deflated), then the regular files of images/ (stored), then
// those of docs/ (deflated), each dated 1980-01-01 00:00. Symbolic links are
// skipped, never followed. The archive is written to a temporary file beside
// `dest`, flushed and renamed over it, so a failure leaves `dest` as it was.
[[nodiscard]] Result<void> export_project_archive(const Folder& project, const std::filesystem::path& dest);

using FreeSpace = std::function<Result<std::uint64_t>(const std::filesystem::path&)>;

// Checks the archive at `src` against `limits`, creates the folder `new_id`
// in `root` (which must not exist) and writes into it only images/S.png and
// docs/S.pdf, as regular files. Answers the archive's project.json; on any
// failure the new folder is removed again.
[[nodiscard]] Result<Json> import_project_archive(const std::filesystem::path& src, const Folder& root,
                                                  const std::string& new_id, const ArchiveLimits& limits,
                                                  const FreeSpace& free_space);

}  // namespace vireta::storage
