// The window's icons, drawn from icons/icon.svg and built into the program so
// the window shows its icon wherever the executable is run from.
//
//   for (const auto& png : window_icon_pngs()) load(png);
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vireta {

// PNG files of 32, 128 and 256 pixels, smallest first.
[[nodiscard]] const std::vector<std::span<const std::uint8_t>>& window_icon_pngs();

}  // namespace vireta
