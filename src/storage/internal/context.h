// What the storage commands share: the application context, the options
// (clock, folders, disk, limits) and the known projects folders.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "storage/internal/folder.h"
#include "storage/storage.h"

namespace vireta::storage {

struct StorageContext {
  StorageContext(AppContext& app, StorageOptions options);

  AppContext& app;
  StorageOptions options;  // every member set
  ProjectRoots roots;
};

// A JSON argument read in place: `data` can be a whole project, too large to
// copy. Failures are the channel's argument-error texts.
[[nodiscard]] Result<const Json*> json_arg_ref(const Request& req, std::string_view key);

// A path as text for the interface: unreadable bytes replaced.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The projects folder a listing reads or a new project goes into, as it is: a
// missing one answers NO_FOLDER, naming it, default or chosen. It may have been
// renamed, or be on a disk or share not connected now, and an empty folder made
// in its place would hide it once it is back. Only default_projects_dir makes
// one, asked on a first start.
[[nodiscard]] Result<Folder> open_projects_folder_to_fill(const ProjectsRoot& root);

void register_project_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_archive_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);

}  // namespace vireta::storage
