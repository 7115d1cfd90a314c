// Temporary files that killed writes left behind, and their removal.
//
// A write that is killed (kill -9, a crash, a power cut) leaves its hidden
// temporary file, ".project.json.<pid>.<n>.tmp", and the very first save of a
// new project leaves a folder holding nothing else. Opening or listing a
// project removes such files: only names of the form our writes make, in the
// folders where they make them, and only when the process named by the pid is
// gone or started after the file was written (the pid was taken again).
//
//   remove_project_leftovers(project_folder, PartsToo::yes);  // on opening
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/internal/folder.h"

namespace vireta::storage {

struct TempName {
  std::string target;  // the file the write was replacing
  std::uint64_t pid = 0;
};

// "." + target + "." + pid + "." + counter + ".tmp" read back; nullopt for
// any other name.
[[nodiscard]] std::optional<TempName> parse_temp_name(std::string_view name);

// Which folder of a project: the project folder itself, images or docs.
enum class ProjectPart { top, images, docs };

// True for the temporary names our writes make in that part: of
// project.json, its backup, the kept damaged copies and CONTEXTO.md at the
// top; of S.png in images and S.pdf in docs.
[[nodiscard]] bool is_own_temp_name(ProjectPart part, std::string_view name);

// When the live process with that pid started; nullopt when there is none.
using ProcessStart = std::function<std::optional<std::chrono::system_clock::time_point>(std::uint64_t pid)>;

// A temporary file last written at `modified` belongs to no running write.
[[nodiscard]] bool is_stale_temp(const TempName& temp, std::chrono::system_clock::time_point modified,
                                 const ProcessStart& started);

// Removes the stale temporary files of one part (regular files only); how
// many went. Failures are ignored: the next opening tries again.
std::size_t remove_stale_temps(const Folder& folder, ProjectPart part, const ProcessStart& started);

enum class PartsToo : bool { no, yes };

// The project folder's own stale temporary files, and with PartsToo::yes
// those of its images and docs folders too; how many went.
std::size_t remove_project_leftovers(const Folder& project, PartsToo parts, const ProcessStart& started);

// Our temporary files (outside_temp_name's) in a folder outside the projects
// folder, an export's or the settings', whose writes are gone: regular files
// only, anything else of that folder untouched; how many went.
std::size_t remove_stale_own_temps(const Folder& folder, const ProcessStart& started);

// The system's answer: process_started of the platform layer.
[[nodiscard]] ProcessStart system_process_start();

}  // namespace vireta::storage
