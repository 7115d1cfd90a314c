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

// The projects folder a listing reads or a new project goes into. A missing
// one is made only when it is a default folder (a first start, as
// default_projects_dir makes it); a missing folder the user chose answers NO_FOLDER,
// naming it: it may be a disk or a share not connected now, which an empty
// folder made in its place would hide once it is back.
[[nodiscard]] Result<Folder> open_projects_folder_to_fill(StorageContext& ctx, const ProjectsRoot& root);

void register_project_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_archive_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);

}  // namespace vireta::storage
