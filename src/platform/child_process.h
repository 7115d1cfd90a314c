// Child processes started with an argument vector, never through a shell.
//
//   ChildSpec child{"python3", {"-c", "print(1)"}, work_dir, std::chrono::seconds(60)};
//   Result<ChildOutcome> out = run_child(child);
//   if (out && out->status == ChildOutcome::Status::exited && out->exit_code == 0) ...
//
// `run_child` blocks the calling thread: call it on `Runtime::blocking()`.
// The child runs in its own process group with input from /dev/null, output and
// error captured, no inherited descriptors beyond the three standard ones, and
// its working folder set to `work_dir`. On time-out or a stop request the whole
// group is killed and reaped before `run_child` returns, so no child outlives it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "lib/result.h"

namespace vireta::platform {

struct ChildSpec {
  std::string program;  // looked up in PATH when it has no "/"
  std::vector<std::string> args;
  std::filesystem::path work_dir;
  std::chrono::milliseconds timeout{60000};
  std::stop_token stop;  // a stop request ends the child like a time-out
};

struct ChildOutcome {
  enum class Status { exited, signalled, timed_out, stopped };
  Status status = Status::exited;
  int exit_code = -1;  // valid when exited
  std::string out;
  std::string err;
};

// Fails only when the child cannot be started or waited for; the text is the
// system's error description.
[[nodiscard]] Result<ChildOutcome> run_child(const ChildSpec& child);

}  // namespace vireta::platform
