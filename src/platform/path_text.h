// Paths as the page sends them: text that must name exactly one path of the
// file system. The system ends a path at its first NUL byte, so the text
// ".../secret.txt\0.png" would pass a check of its extension and open
// ".../secret.txt". Every place where a path enters (dialog answers, command
// arguments and headers) checks its text here first.
//
//   if (auto ok = check_path_text(text); !ok) return Answer::failure(ok.error());
//
// Thread rules: pure functions, callable from any thread.
#pragma once

#include <string_view>

#include "lib/result.h"

namespace vireta {

// "Ruta inválida: contiene un carácter nulo".
[[nodiscard]] std::string_view nul_in_path_text();

// Fails with nul_in_path_text() when `text` holds a NUL byte.
[[nodiscard]] Result<void> check_path_text(std::string_view text);

}  // namespace vireta
