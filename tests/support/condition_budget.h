// One generous bound for every condition a test waits on: only a hung process
// reaches it, however loaded or small the machine.
#pragma once

#include <chrono>

namespace vireta::testing {

inline constexpr std::chrono::seconds kConditionBudget{300};

}  // namespace vireta::testing
