/*
 * Finds the user's home and freedesktop base folders. absolute_env accepts a variable only when
 * its value starts with '/', so an unset, empty or relative value counts as absent. xdg_home tries
 * its variable first, then joins the default under home_dir(), which itself falls back from $HOME
 * to the password database.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vireta::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> xdg_home(const char* name, const char* under_home) {
  if (auto set = absolute_env(name)) return set;
  if (auto home = home_dir()) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  // getpwuid_r stores the entry's strings in this buffer; when they do not fit, the call returns
  // an error and the function answers nullopt.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A failed lookup, a missing entry or a home that is not absolute all end in nullopt.
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> config_home() { return xdg_home("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> cache_home() { return xdg_home("XDG_CACHE_HOME", ".cache"); }

}  // namespace vireta::platform
