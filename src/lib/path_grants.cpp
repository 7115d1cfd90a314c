#include "lib/path_grants.h"

namespace vireta {

namespace {

// Lexical form only: the file may not exist yet (a save destination).
std::string normal_form(const std::filesystem::path& p) { return p.lexically_normal().string(); }

// The system ends a path at its first NUL, so such a text names another file
// than the one whose name was checked: never grant it, whoever forgot to look.
bool usable(const std::filesystem::path& p) { return p.is_absolute() && p.native().find('\0') == std::string::npos; }

}  // namespace

void PathGrants::record(const std::filesystem::path& path) {
  if (!usable(path)) return;
  std::lock_guard lock(mutex_);
  paths_.insert(normal_form(path));
}

bool PathGrants::allows(const std::filesystem::path& path) const {
  if (!usable(path)) return false;
  std::lock_guard lock(mutex_);
  return paths_.count(normal_form(path)) > 0;
}

}  // namespace vireta
