// Hands addresses and folders to the desktop's handlers. The test build logs
// them to $VIRETA_TEST_OPENER_LOG instead, so tests never start a browser.
#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"

namespace vireta {

// http, https, mailto and tel, compared without case: the only schemes the
// page may hand to the system.
[[nodiscard]] bool opener_allows(std::string_view uri);

[[nodiscard]] Result<void> open_uri(const std::string& uri);

}  // namespace vireta
