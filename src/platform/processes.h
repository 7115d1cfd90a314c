// What the system says about other processes, for telling a temporary file
// of a live write apart from one that a killed process left behind.
//
//   if (auto started = same_program_started(pid); !started || *started > written) ...  // left behind
//
// Thread rules: callable from any thread; every call reads the system afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vireta {

// When process `pid` started, if it is alive (not a zombie) and runs this
// same program (the name the system shows for it equals this process's own);
// nullopt otherwise. The time is accurate to about a second.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> same_program_started(std::uint64_t pid);

}  // namespace vireta
