// What the storage commands share: the application context, the options
// (clock, folders, disk, limits) and the known projects folders.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

void register_project_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);
void register_archive_commands(CommandTable& table, const std::shared_ptr<StorageContext>& ctx);

}  // namespace vireta::storage
