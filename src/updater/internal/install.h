// Installing on Linux: the application is one executable, replaced atomically.
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace vireta::updater {

// Copies the verified package (read through `package_fd` from offset 0) to a
// new file beside `target` (O_CREAT|O_EXCL|O_NOFOLLOW), flushes it, gives it
// mode 0755 and renames it over `target`, then flushes the folder. On failure
// `target` is untouched and no file is left beside it.
[[nodiscard]] Result<void> install_executable(int package_fd, const std::filesystem::path& target);

// The running executable's path as the kernel names it now.
[[nodiscard]] Result<std::filesystem::path> running_executable();

}  // namespace vireta::updater
