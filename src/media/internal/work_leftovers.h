// What a RAW import or a Cellpose run killed part-way (kill -9, a crash, a
// power cut) leaves in the temporary folder: the RAW file's copy
// ("vireta-raw-<pid>-XXXXXX.<ext>", up to the import limit) and the private
// working folders of Cellpose ("vireta-cellpose-<pid>-XXXXXX", with the
// picture and its mask) and of the Python check ("vireta-check-<pid>-XXXXXX").
// Start-up removes them: only those names, only files and folders of this
// user (never through a link), only what a folder holds directly, and only
// when the process that made them is gone or started after they were written.
//
//   remove_work_leftovers(std::filesystem::temp_directory_path(), process_started);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/processes.h"

namespace vireta::media {

// The kinds of temporary work a run leaves: a file, or a folder.
inline constexpr std::string_view kRawPrefix = "vireta-raw-";
inline constexpr std::string_view kCellposePrefix = "vireta-cellpose-";
inline constexpr std::string_view kCheckPrefix = "vireta-check-";

// `prefix` + this process's pid + "-": what mkstemps or mkdtemp completes
// with "XXXXXX".
[[nodiscard]] std::string work_temp_stem(std::string_view prefix);

// The pid in a name of our temporary work (one of the prefixes, the pid, "-",
// six letters or digits, and for a RAW copy "." and its extension); nullopt
// for any other name.
[[nodiscard]] std::optional<std::uint64_t> work_temp_pid(std::string_view name);

// Removes the stale leftovers; how many went. Failures are ignored: the next
// start tries again.
std::size_t remove_work_leftovers(const std::filesystem::path& temp_root, const ProcessStartedFn& started);

}  // namespace vireta::media
