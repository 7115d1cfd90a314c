/*
 * Refuses path text holding a NUL byte; empty text passes.
 */
#include "platform/path_text.h"

#include <string>

namespace vireta {

std::string_view nul_in_path_text() { return "Ruta inválida: contiene un carácter nulo"; }

Result<void> check_path_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(std::string(nul_in_path_text()));
  return {};
}

}  // namespace vireta
