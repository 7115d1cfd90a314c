#include "lib/path_grants.h"

namespace vireta {

namespace {

// Lexical form only: the file may not exist yet (a save destination).
std::string normal_form(const std::filesystem::path& p) {
  return p.lexically_normal().string();
}

}  // namespace

void PathGrants::record(const std::filesystem::path& path) {
  if (!path.is_absolute()) return;
  std::lock_guard lock(mutex_);
  paths_.insert(normal_form(path));
}

bool PathGrants::allows(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return false;
  std::lock_guard lock(mutex_);
  return paths_.count(normal_form(path)) > 0;
}

}  // namespace vireta
