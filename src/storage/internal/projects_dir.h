// Where projects live by default, and the user's Documents folder on Linux.
//
//   auto dir = default_projects_dir(xdg_documents_dir(), app.data_dir);
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace vireta::storage {

// XDG_DOCUMENTS_DIR read from the text of user-dirs.dirs ("$HOME/..." or an
// absolute path, in double quotes, backslash escapes undone, the last valid
// line winning). nullopt: no valid entry. An empty path: the entry names the
// home folder itself, which xdg-user-dirs uses to switch a folder off.
std::optional<std::filesystem::path> documents_from_user_dirs(std::string_view text, const std::filesystem::path& home);

// The Documents folder of $XDG_CONFIG_HOME/user-dirs.dirs; ~/Documents when
// that file or its entry is missing; nullopt when switched off or when the
// home folder is unknown.
std::optional<std::filesystem::path> xdg_documents_dir();

// The folders default_projects_dir may answer: Documents/Vireta,
// Documents/Morvantis (the former product's), data_dir/Proyectos.
std::vector<std::filesystem::path> default_folder_candidates(const std::optional<std::filesystem::path>& documents,
                                                             const std::filesystem::path& data_dir);

// Documents/Vireta, or Documents/Morvantis when Vireta is missing and the
// former folder holds something; created if missing. When Documents is
// missing or the folder cannot be made: data_dir/Proyectos.
Result<std::filesystem::path> default_projects_dir(const std::optional<std::filesystem::path>& documents,
                                                   const std::filesystem::path& data_dir);

}  // namespace vireta::storage
