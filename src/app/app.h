// The native entry: builds the configuration, migrates former data, registers
// the commands, builds the shell (window, or serve mode) and runs it.
//
//   int main(int argc, char** argv) { return vireta::run(argc, argv); }
//
// Arguments: `--serve [--port N]` serves the interface on 127.0.0.1 instead of
// opening the window (N = 0 picks a free port).
#pragma once

namespace vireta {

// Returns only when the process ends: with 0 after the exit handshake, 101
// when the configuration or the shell cannot be built, 2 on bad arguments.
int run(int argc, char** argv);

}  // namespace vireta
