// The user's own folders, as the freedesktop conventions name them. Every
// module asks here instead of reading HOME or XDG_* itself.
//
//   const auto data = data_home();  // $XDG_DATA_HOME, else ~/.local/share
//   if (data) settings = *data / config.identifier;
//
// Thread rules: callable from any thread; every call reads the environment afresh.
#pragma once

#include <filesystem>
#include <optional>

namespace vireta::platform {

// $HOME when it is an absolute path, else the user's entry in the password
// database; nullopt when neither names one.
[[nodiscard]] std::optional<std::filesystem::path> home_dir();

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME when absolute (relative
// values are ignored, as the convention says), else their defaults under
// home_dir(): .local/share, .config, .cache.
[[nodiscard]] std::optional<std::filesystem::path> data_home();
[[nodiscard]] std::optional<std::filesystem::path> config_home();
[[nodiscard]] std::optional<std::filesystem::path> cache_home();

}  // namespace vireta::platform
