// What an update killed part-way (kill -9, a crash, a power cut) leaves: the
// package's private folder in the temporary folder ("vireta-update.<pid>.XXXXXX"
// with its "package" file) and the new executable's temporary copy beside the
// executable (own_temp_name's, lib/temp_names.h). Both can be as large as the
// package. Start-up removes them: only those names, only folders and regular
// files (never through a link), a folder only when it holds nothing but the
// package, and only when the process that made them is gone or started after
// they were written.
//
//   remove_update_leftovers(exe.parent_path(), update_temp_root(), system_started);
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace vireta::updater {

// When the live process with that pid started; nullopt when there is none.
using ProcessStarted = std::function<std::optional<std::chrono::system_clock::time_point>(std::uint64_t pid)>;

// The pid in a private download folder's name, nullopt for any other name.
[[nodiscard]] std::optional<std::uint64_t> download_folder_pid(std::string_view name);

// Removes the stale leftovers of both kinds; how many went. Failures are
// ignored: the next start tries again.
std::size_t remove_update_leftovers(const std::filesystem::path& executable_folder,
                                    const std::filesystem::path& temp_root, const ProcessStarted& started);

}  // namespace vireta::updater
